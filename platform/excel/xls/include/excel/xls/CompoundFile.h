#pragma once
// The compound file (structured storage) container: header, FAT, DIFAT, mini
// stream and directory, just enough to take one stream out of the root storage.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "excel/xls/Bytes.h"

namespace xls {

class CompoundFile {
public:
    static bool hasSignature(Bytes file);

    // Parses the container; throws ReadError when its structure is unusable.
    explicit CompoundFile(Bytes file);

    // The contents of the first stream in the root storage whose name matches one of
    // `names` (in order of preference, compared without ASCII case), or nullopt.
    std::optional<std::vector<std::uint8_t>> readRootStream(const std::vector<std::string>& names) const;
    // Whether the root storage has a stream of one of those names.
    bool hasRootStream(const std::vector<std::string>& names) const { return findRootStream(names) != nullptr; }
    // Where a root stream lies in the file when its sectors follow one another and
    // it is all there: (offset, size). Lets a caller use the bytes in place.
    std::optional<std::pair<std::size_t, std::size_t>> contiguousRootStream(
        const std::vector<std::string>& names) const;
    // Whether the stream last read was shorter than its directory entry says (its
    // chain ended early or ran past the end of the file).
    bool lastReadTruncated() const { return truncated_; }

private:
    struct Entry {
        std::u16string name;
        std::uint8_t type = 0;
        std::uint32_t left = 0, right = 0, child = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    const Entry* findRootStream(const std::vector<std::string>& names) const;
    std::vector<std::uint32_t> chain(const std::vector<std::uint32_t>& fat, std::uint32_t start, std::size_t maxLength,
                                     const char* what) const;
    std::vector<std::uint8_t> readRegular(std::uint32_t start, std::uint64_t size) const;
    std::vector<std::uint8_t> readMini(std::uint32_t start, std::uint64_t size) const;
    const std::uint8_t* sector(std::uint32_t id) const;  // nullptr when past the end

    Bytes file_;
    unsigned sectorShift_ = 9, miniShift_ = 6;
    std::size_t sectorSize_ = 512, miniSize_ = 64;
    std::uint32_t sectorCount_ = 0;  // sectors that begin inside the file
    std::uint32_t miniCutoff_ = 4096;
    std::vector<std::uint32_t> fat_, miniFat_;
    std::vector<Entry> entries_;
    std::vector<std::uint8_t> miniStream_;
    mutable bool truncated_ = false;
};

}  // namespace xls
