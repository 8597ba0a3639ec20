#include "excel/zipxml/ZipArchive.h"

#include <zip.h>

#include <memory>
#include <vector>

#include "com/AsciiText.h"
#include "excel/xls/XlsError.h"

namespace zipxml {

using xls::ErrorKind;
using xls::XlsError;

namespace {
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
    if (!zip_) throw XlsError(ErrorKind::Damaged, "not a readable zip archive: " + why);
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

void ZipArchive::stream(std::string_view name, const std::function<void(const char*, std::size_t)>& sink) const {
    long index = locate(name);
    if (index < 0) throw XlsError(ErrorKind::Damaged, "the package has no part " + std::string(name));
    zip_stat_t st;
    zip_stat_init(&st);
    std::uint64_t compressed = 0;
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_SIZE))
        compressed = st.comp_size;
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> f(zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0),
                                                         &zip_fclose);
    if (!f) throw XlsError(ErrorKind::Damaged, "cannot read part " + std::string(name) + ": " + zip_strerror(zip_));
    std::vector<char> buf(1 << 16);
    std::uint64_t total = 0;
    for (;;) {
        zip_int64_t n = zip_fread(f.get(), buf.data(), buf.size());
        if (n < 0)
            throw XlsError(ErrorKind::Damaged,
                           "part " + std::string(name) + " is damaged: " + zip_file_strerror(f.get()));
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        // The sizes in the archive's headers are only claims: count what comes out.
        if (total > bounds_.maxPartBytes)
            throw XlsError(ErrorKind::TooLarge, "part " + std::string(name) + " expands beyond its bound");
        if (total > bounds_.ratioFreeBytes && total > bounds_.maxRatio * compressed)
            throw XlsError(ErrorKind::Damaged,
                           "part " + std::string(name) + " expands more than any real document does (a zip bomb)");
        sink(buf.data(), static_cast<std::size_t>(n));
    }
}

std::string ZipArchive::read(std::string_view name, std::size_t limit) const {
    std::string out;
    stream(name, [&](const char* p, std::size_t n) {
        if (out.size() + n > limit) throw XlsError(ErrorKind::TooLarge, "part " + std::string(name) + " is too large");
        out.append(p, n);
    });
    return out;
}

}  // namespace zipxml
