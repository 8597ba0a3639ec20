#include "excel/xls/CompoundFile.h"

#include <algorithm>

#include "com/AsciiText.h"

namespace xls {

namespace {
constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kMaxRegular = 0xFFFFFFFA;  // ids above are markers, not sectors
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kHeaderDifat = 109;

}  // namespace

bool CompoundFile::hasSignature(Bytes file) {
    return file.size() >= 8 && std::equal(kSignature, kSignature + 8, file.begin());
}

// The header fills the first sector's space, hence id + 1: with 512-byte sectors, id 2 starts at
// byte 1536. The result promises only that the sector begins inside the file. The last one may be
// short, so callers limit their reads to the bytes left.
const std::uint8_t* CompoundFile::sector(std::uint32_t id) const {
    if (id >= sectorCount_) return nullptr;
    return file_.data() + ((static_cast<std::size_t>(id) + 1) << sectorShift_);
}

CompoundFile::CompoundFile(Bytes file) : file_(file) {
    if (file.size() < 512) cells::damaged("the compound file header is incomplete");
    const std::uint8_t* h = file.data();
    sectorShift_ = le16(h + 30);
    miniShift_ = le16(h + 32);
    // Versions 3 and 4 use 512 and 4096 byte sectors; tolerate other sane sizes as
    // other readers do, but nothing that would make the arithmetic absurd.
    if (sectorShift_ < 7 || sectorShift_ > 16 || miniShift_ < 2 || miniShift_ >= sectorShift_)
        cells::damaged("the compound file header names impossible sector sizes");
    sectorSize_ = std::size_t{1} << sectorShift_;
    miniSize_ = std::size_t{1} << miniShift_;
    // A last sector cut short still counts: its missing tail reads as zeros below.
    std::size_t body = file.size() > sectorSize_ ? file.size() - sectorSize_ : 0;
    std::size_t count = (body + sectorSize_ - 1) >> sectorShift_;
    sectorCount_ = static_cast<std::uint32_t>(std::min<std::size_t>(count, kMaxRegular));
    miniCutoff_ = le32(h + 56);

    // FAT sector ids: 109 in the header, the rest in the DIFAT chain.
    std::uint32_t fatCount = le32(h + 44);
    std::vector<std::uint32_t> fatSectors;
    for (std::size_t i = 0; i < kHeaderDifat && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(le32(h + 76 + 4 * i));
    std::uint32_t difat = le32(h + 68);
    std::vector<bool> seen(sectorCount_, false);
    const std::size_t perDifat = sectorSize_ / 4 - 1;
    while (fatSectors.size() < fatCount && difat <= kMaxRegular) {
        const std::uint8_t* s = sector(difat);
        if (!s) break;  // truncated: use the FAT sectors found so far
        if (seen[difat]) cells::damaged("the DIFAT chain loops");
        seen[difat] = true;
        // The last sector of a truncated file may be partly there.
        const std::size_t avail = std::min(sectorSize_, static_cast<std::size_t>(file_.data() + file_.size() - s));
        for (std::size_t i = 0; i < perDifat && 4 * i + 4 <= avail && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(le32(s + 4 * i));
        if (4 * perDifat + 4 > avail) break;
        difat = le32(s + 4 * perDifat);
    }
    const std::size_t perSector = sectorSize_ / 4;
    for (std::uint32_t id : fatSectors) {
        const std::uint8_t* s = sector(id);
        std::size_t base = fat_.size();
        fat_.resize(base + perSector, kNoStream);
        if (!s) continue;
        std::size_t avail = std::min(sectorSize_, static_cast<std::size_t>(file_.data() + file_.size() - s));
        for (std::size_t i = 0; i < avail / 4; ++i) fat_[base + i] = le32(s + 4 * i);
        // No point in a FAT longer than the file has sectors.
        if (fat_.size() > std::size_t{sectorCount_} + perSector) break;
    }
    if (fat_.empty()) cells::damaged("the compound file has no allocation table");

    // Directory.
    std::vector<std::uint8_t> dir = readRegular(le32(h + 48), std::uint64_t{sectorCount_} << sectorShift_);
    for (std::size_t off = 0; off + 128 <= dir.size(); off += 128) {
        const std::uint8_t* e = dir.data() + off;
        Entry en;
        std::size_t nameBytes = std::min<std::size_t>(le16(e + 64), 64);
        for (std::size_t i = 0; i + 1 < nameBytes; i += 2) {
            char16_t c = static_cast<char16_t>(le16(e + i));
            if (c == 0) break;
            en.name.push_back(c);
        }
        en.type = e[66];
        en.left = le32(e + 68);
        en.right = le32(e + 72);
        en.child = le32(e + 76);
        en.start = le32(e + 116);
        // Version 3 files may carry junk in the high half of the size.
        en.size = sectorShift_ == 9 ? le32(e + 120) : le64(e + 120);
        entries_.push_back(std::move(en));
    }
    if (entries_.empty() || entries_[0].type != 5) cells::damaged("the compound file has no root storage");

    std::uint32_t miniFatStart = le32(h + 60);
    if (miniFatStart <= kMaxRegular) {
        std::vector<std::uint8_t> mf = readRegular(miniFatStart, std::uint64_t{sectorCount_} << sectorShift_);
        miniFat_.resize(mf.size() / 4);
        for (std::size_t i = 0; i < miniFat_.size(); ++i) miniFat_[i] = le32(mf.data() + 4 * i);
        miniStream_ = readRegular(entries_[0].start, entries_[0].size);
    }
}

std::vector<std::uint32_t> CompoundFile::chain(const std::vector<std::uint32_t>& fat, std::uint32_t start,
                                               std::size_t maxLength, const char* what) const {
    std::vector<std::uint32_t> out;
    std::vector<bool> seen(fat.size(), false);
    std::uint32_t id = start;
    while (id != kEndOfChain && out.size() < maxLength) {
        if (id >= fat.size()) {
            if (id <= kMaxRegular && out.empty()) cells::damaged(std::string("the ") + what + " starts outside the file");
            break;  // a chain that runs off the table ends there, as it does for other readers
        }
        if (seen[id]) cells::damaged(std::string("the allocation chain of the ") + what + " loops");
        seen[id] = true;
        out.push_back(id);
        id = fat[id];
    }
    return out;
}

std::vector<std::uint8_t> CompoundFile::readRegular(std::uint32_t start, std::uint64_t size) const {
    std::vector<std::uint8_t> out;
    if (size == 0) return out;
    // A stream with a size but a marker as its start has no data to return.
    if (start > kMaxRegular) {
        truncated_ = true;
        return out;
    }
    // For 1000 bytes and 512-byte sectors, wanted is 2 and the second sector supplies the
    // remaining 488 bytes.
    std::uint64_t wanted = (size + sectorSize_ - 1) >> sectorShift_;
    auto ids = chain(fat_, start, static_cast<std::size_t>(std::min<std::uint64_t>(wanted, fat_.size())), "stream");
    // Limited by the chain actually found, so a nonsense size in the directory cannot cause a huge
    // reservation.
    std::uint64_t have = std::min<std::uint64_t>(size, std::uint64_t{ids.size()} << sectorShift_);
    out.reserve(static_cast<std::size_t>(have));
    for (std::uint32_t id : ids) {
        const std::uint8_t* s = sector(id);
        if (!s) break;  // the file ends before the stream does
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sectorSize_, have - out.size()));
        std::size_t avail = static_cast<std::size_t>(file_.data() + file_.size() - s);
        out.insert(out.end(), s, s + std::min(n, avail));
        // Appending another sector after a short one would put its bytes at the wrong offset.
        if (avail < n) break;
        if (out.size() >= have) break;
    }
    if (out.size() < size) truncated_ = true;
    return out;
}

// Works like readRegular, but ids count mini sectors inside miniStream_, which has no header to
// step over: with 64-byte mini sectors, id 3 starts at byte 192.
std::vector<std::uint8_t> CompoundFile::readMini(std::uint32_t start, std::uint64_t size) const {
    std::vector<std::uint8_t> out;
    if (size == 0) return out;
    if (start > kMaxRegular) {
        truncated_ = true;
        return out;
    }
    std::uint64_t wanted = (size + miniSize_ - 1) >> miniShift_;
    auto ids = chain(miniFat_, start, static_cast<std::size_t>(std::min<std::uint64_t>(wanted, miniFat_.size())),
                     "mini stream");
    std::uint64_t have = std::min<std::uint64_t>(size, std::uint64_t{ids.size()} << miniShift_);
    out.reserve(static_cast<std::size_t>(have));
    for (std::uint32_t id : ids) {
        std::size_t off = static_cast<std::size_t>(id) << miniShift_;
        if (off >= miniStream_.size()) break;
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(miniSize_, have - out.size()));
        n = std::min(n, miniStream_.size() - off);
        out.insert(out.end(), miniStream_.begin() + off, miniStream_.begin() + off + n);
        if (out.size() >= have) break;
    }
    if (out.size() < size) truncated_ = true;
    return out;
}

// Names are tried in order of preference: the first one that matches wins, wherever its stream
// sits in the directory. The pointer refers into entries_.
const CompoundFile::Entry* CompoundFile::findRootStream(const std::vector<std::string>& names) const {
    // Walk the root's children (a binary tree of siblings), guarding against cycles.
    std::vector<std::uint32_t> streams;
    std::vector<bool> seen(entries_.size(), false);
    std::vector<std::uint32_t> stack{entries_[0].child};
    while (!stack.empty()) {
        std::uint32_t id = stack.back();
        stack.pop_back();
        // The range test also drops kNoStream, which marks an absent sibling.
        if (id >= entries_.size() || seen[id]) continue;
        seen[id] = true;
        const Entry& e = entries_[id];
        // Type 2 is a stream. The children of nested storages are not pushed, so only streams
        // directly under the root are found.
        if (e.type == 2) streams.push_back(id);
        stack.push_back(e.left);
        stack.push_back(e.right);
    }
    for (const std::string& wanted : names)
        for (std::uint32_t id : streams)
            if (com::equalsAsciiNoCase(entries_[id].name, wanted)) return &entries_[id];
    return nullptr;
}

std::optional<std::vector<std::uint8_t>> CompoundFile::readRootStream(const std::vector<std::string>& names) const {
    const Entry* e = findRootStream(names);
    if (!e) return std::nullopt;
    // Makes the flag describe this read alone.
    truncated_ = false;
    if (e->size < miniCutoff_ && !miniFat_.empty()) return readMini(e->start, e->size);
    return readRegular(e->start, e->size);
}

// Gives the offset and size of a stream whose sectors follow one another and lie wholly inside the
// file, so its bytes can be addressed in place. Streams below the cutoff are refused, since they
// normally live inside the mini stream.
std::optional<std::pair<std::size_t, std::size_t>> CompoundFile::contiguousRootStream(
    const std::vector<std::string>& names) const {
    const Entry* e = findRootStream(names);
    if (!e || e->size == 0 || e->size < miniCutoff_ || e->start > kMaxRegular) return std::nullopt;
    std::uint64_t wanted = (e->size + sectorSize_ - 1) >> sectorShift_;
    if (wanted > sectorCount_) return std::nullopt;
    std::uint32_t id = e->start;
    // Checks only the links between needed sectors: a 3-sector stream from sector 4 requires
    // fat_[4] == 5 and fat_[5] == 6.
    for (std::uint64_t i = 1; i < wanted; ++i) {
        if (id >= fat_.size() || fat_[id] != id + 1) return std::nullopt;
        ++id;
    }
    std::size_t offset = (static_cast<std::size_t>(e->start) + 1) << sectorShift_;
    // The first test keeps the subtraction from wrapping around.
    if (offset > file_.size() || file_.size() - offset < e->size) return std::nullopt;
    return std::make_pair(offset, static_cast<std::size_t>(e->size));
}

}  // namespace xls
