#include "excel/zipxml/ZipArchive.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "com/AsciiText.h"
#include "excel/cells/ReadError.h"

namespace zipxml {

using cells::ErrorKind;
using cells::ReadError;

namespace {
// Index keys and lookups both pass through here, so that they agree on one form: "\Xl\Sheet1.xml"
// becomes "xl/sheet1.xml". Only one leading slash is dropped.
std::string normalized(std::string_view name) {
    std::string n;
    n.reserve(name.size());
    for (char c : name) n += c == '\\' ? '/' : com::asciiLower(c);
    if (!n.empty() && n.front() == '/') n.erase(0, 1);
    return n;
}
}  // namespace

bool ZipArchive::hasSignature(std::span<const std::uint8_t> b) {
    // A local file header, or the end record of an archive with nothing in it.
    return b.size() >= 4 && b[0] == 'P' && b[1] == 'K' &&
        ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6) || (b[2] == 7 && b[3] == 8));
}

ZipArchive::ZipArchive(std::span<const std::uint8_t> bytes, ExpansionBounds bounds) : bytes_(bytes), bounds_(bounds) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (src) {
        zip_ = zip_open_from_source(src, ZIP_RDONLY, &error);
        if (!zip_) zip_source_free(src);
    }
    std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    if (!zip_) throw ReadError(ErrorKind::Damaged, "not a readable zip archive: " + why);
    zip_int64_t n = zip_get_num_entries(zip_, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name) names_.emplace(normalized(name), static_cast<long>(i));  // the first of two equal names wins
    }
}

ZipArchive::~ZipArchive() {
    if (zip_) zip_discard(zip_);
}

long ZipArchive::locate(std::string_view name) const {
    auto it = names_.find(normalized(name));
    return it == names_.end() ? -1 : it->second;
}

bool ZipArchive::has(std::string_view name) const { return locate(name) >= 0; }

struct PartReader::State {
    std::string name;
    ExpansionBounds bounds;
    // The sizes stay 0 when the archive gives none. With compressed at 0 the ratio limit is 0 too,
    // so such a part may not pass ratioFreeBytes.
    std::uint64_t compressed = 0, declared = 0, total = 0;
    std::uint32_t crc = 0, crcSoFar = 0;
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file{nullptr, &zip_fclose};
    // Inflating here (a deflated, unencrypted part): the compressed bytes come from libzip
    // piece by piece into `in`.
    bool inflating = false, inputEnded = false, finished = false;
    std::unique_ptr<inflate_state> inflater;
    std::vector<std::uint8_t> in;

    [[noreturn]] void damaged(const std::string& why) const {
        throw ReadError(ErrorKind::Damaged, "part " + name + " is damaged: " + why);
    }
    void count(std::size_t n) {
        total += n;
        // The sizes in the archive's headers are only claims: count what comes out.
        if (total > bounds.maxPartBytes)
            throw ReadError(ErrorKind::TooLarge, "part " + name + " expands beyond its bound");
        if (total > bounds.ratioFreeBytes && total > bounds.maxRatio * compressed)
            throw ReadError(ErrorKind::Damaged,
                           "part " + name + " expands more than any real document does (a zip bomb)");
    }
    std::size_t inflate(char* dst, std::size_t room) {
        inflate_state& st = *inflater;
        st.next_out = reinterpret_cast<std::uint8_t*>(dst);
        st.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(room, std::uint32_t{1} << 30));
        const std::uint32_t wanted = st.avail_out;
        while (st.avail_out == wanted && !finished) {
            if (st.avail_in == 0 && !inputEnded) {
                zip_int64_t n = zip_fread(file.get(), in.data(), in.size());
                if (n < 0) damaged(zip_file_strerror(file.get()));
                if (n == 0) inputEnded = true;
                st.next_in = in.data();
                st.avail_in = static_cast<std::uint32_t>(n);
            }
            if (isal_inflate(&st) != ISAL_DECOMP_OK) damaged("the compressed data is invalid");
            if (st.block_state == ISAL_BLOCK_FINISH) {
                finished = true;
            } else if (inputEnded && st.avail_in == 0 && st.avail_out == wanted) {
                // The data stops before the stream's last block. As libzip (and the common
                // readers) do, that is accepted when what came out has the size and checksum
                // the archive gives: those are checked below.
                finished = true;
            }
        }
        const std::size_t n = wanted - st.avail_out;
        crcSoFar = crc32_gzip_refl(crcSoFar, reinterpret_cast<const std::uint8_t*>(dst), n);
        if (finished) {
            if (st.block_state != ISAL_BLOCK_FINISH && (declared == 0 || st.total_out != declared))
                damaged("the compressed data ends early");
            if (crcSoFar != crc) damaged("CRC error");
        }
        return n;
    }
};

PartReader::PartReader(const ZipArchive& archive, std::string_view name) : s_(std::make_unique<State>()) {
    s_->name = std::string(name);
    s_->bounds = archive.bounds_;
    long index = archive.locate(name);
    if (index < 0) throw ReadError(ErrorKind::Damaged, "the package has no part " + std::string(name));
    zip_stat_t st;
    zip_stat_init(&st);
    bool stat = zip_stat_index(archive.zip_, static_cast<zip_uint64_t>(index), 0, &st) == 0;
    if (stat && (st.valid & ZIP_STAT_COMP_SIZE)) s_->compressed = st.comp_size;
    if (stat && (st.valid & ZIP_STAT_SIZE)) s_->declared = st.size;
    constexpr zip_uint64_t kInflatable = ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_CRC;
    s_->inflating = stat && (st.valid & kInflatable) == kInflatable && st.comp_method == ZIP_CM_DEFLATE &&
        st.encryption_method == ZIP_EM_NONE;
    s_->file.reset(
        zip_fopen_index(archive.zip_, static_cast<zip_uint64_t>(index), s_->inflating ? ZIP_FL_COMPRESSED : 0));
    if (!s_->file)
        throw ReadError(ErrorKind::Damaged, "cannot read part " + std::string(name) + ": " + zip_strerror(archive.zip_));
    if (s_->inflating) {
        s_->crc = st.crc;
        s_->inflater = std::make_unique<inflate_state>();
        isal_inflate_init(s_->inflater.get());
        s_->in.resize(std::size_t{1} << 17);
    }
}

PartReader::~PartReader() = default;

std::uint64_t PartReader::declaredSize() const { return s_->declared; }

std::size_t PartReader::read(char* dst, std::size_t room) {
    std::size_t n;
    if (s_->inflating) {
        n = s_->inflate(dst, room);
    } else {
        zip_int64_t got = zip_fread(s_->file.get(), dst, room);
        if (got < 0) s_->damaged(zip_file_strerror(s_->file.get()));
        n = static_cast<std::size_t>(got);
    }
    s_->count(n);
    return n;
}

// The buffer is reused, so the sink must copy what it wants to keep. The checksum is known only at
// the end, so a sink may already have taken chunks when Damaged is thrown.
void ZipArchive::stream(std::string_view name, const std::function<void(const char*, std::size_t)>& sink) const {
    PartReader part(*this, name);
    std::vector<char> buf(1 << 16);
    while (std::size_t n = part.read(buf.data(), buf.size())) sink(buf.data(), n);
}

std::string ZipArchive::read(std::string_view name, std::size_t limit) const {
    std::string out;
    stream(name, [&](const char* p, std::size_t n) {
        if (out.size() + n > limit) throw ReadError(ErrorKind::TooLarge, "part " + std::string(name) + " is too large");
        out.append(p, n);
    });
    return out;
}

}  // namespace zipxml
