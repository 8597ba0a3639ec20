#pragma once
// The records of one BIFF12 part, streamed from the package: each record's type (one or
// two bytes of seven bits) and size (one to four bytes of seven bits), then its body. A
// record the caller wants is handed over whole; any other is passed over without being
// kept. The buffer grows only as far as the bytes that have come, so a size the part
// does not hold costs nothing before it is found out: a header or a body that runs past
// the end of the part is damage.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/xls/Bytes.h"
#include "excel/zipxml/ZipArchive.h"

namespace xlsb {

struct Record {
    std::uint16_t id = 0;
    xls::Bytes body;  // valid until the next call of next()
};

class RecordStream {
public:
    // Throws cells::ReadError (Damaged) for a part that is missing or cannot be read.
    RecordStream(const zipxml::ZipArchive& archive, std::string_view part);
    // Records of a part already in memory (tests, the fuzz target).
    explicit RecordStream(xls::Bytes bytes, std::string_view part = "a part");

    // The next record whose type `wanted(id)` accepts, skipping the others; false at the
    // end of the part. Throws cells::ReadError: Damaged for a record that runs past the
    // part, TooLarge past the archive's bounds.
    template <typename Wanted>
    bool next(Record& r, Wanted&& wanted) {
        for (;;) {
            std::uint32_t size;
            if (!header(r.id, size)) return false;
            if (wanted(r.id)) {
                r.body = body(size);
                return true;
            }
            skip(size);
        }
    }
private:
    bool header(std::uint16_t& id, std::uint32_t& size);
    xls::Bytes body(std::uint32_t size);
    void skip(std::uint32_t size);
    // At least `n` bytes from pos_ in the buffer, unless the part ends first (then false).
    bool fill(std::size_t n);
    [[noreturn]] void damaged(const std::string& why) const;

    std::unique_ptr<zipxml::PartReader> reader_;  // none over bytes in memory
    std::string part_;
    std::vector<std::uint8_t> own_;
    const std::uint8_t* data_ = nullptr;
    std::size_t pos_ = 0, end_ = 0;
    std::uint64_t offset_ = 0;  // of data_[0] in the part, for messages
    bool ended_ = false;
};

}  // namespace xlsb
