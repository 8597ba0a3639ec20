#pragma once
// Text that may run on across CONTINUE records: the shared-string table (SST) of a
// BIFF8 workbook above all, but any record longer than a record can be (a long label,
// a formula's string result) continues the same way. A BIFF8 string's characters may
// break at a record boundary, and the next record then starts with a new flags byte
// saying whether they are 8 or 16 bit; BIFF5 text simply goes on in the code page.
// The pieces of one string are joined before they are decoded, so a character cut in
// two (a surrogate pair, a double-byte character) comes out whole.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "excel/xls/Bytes.h"
#include "excel/cells/CodePage.h"
#include "excel/cells/StringPool.h"

namespace xls {

// Reads a record body and the bodies of the CONTINUE records after it as one run of
// bytes. Reads report false where the bytes end, and never throw.
class ContinuedReader {
public:
    explicit ContinuedReader(std::span<const Bytes> segments, std::size_t pos = 0) : segs_(segments), pos_(pos) {}

    // Small and called per field: kept inline.
    bool atEnd() {
        while (seg_ < segs_.size() && pos_ >= segs_[seg_].size()) {
            ++seg_;
            pos_ = 0;
        }
        return seg_ >= segs_.size();
    }
    bool u8(std::uint8_t& v) {
        if (atEnd()) return false;
        v = segs_[seg_][pos_++];
        return true;
    }
    bool u16(std::uint16_t& v) {
        if (seg_ < segs_.size() && pos_ + 2 <= segs_[seg_].size()) {  // not across a boundary
            v = le16(segs_[seg_].data() + pos_);
            pos_ += 2;
            return true;
        }
        std::uint8_t a, b;
        if (!u8(a) || !u8(b)) return false;
        v = static_cast<std::uint16_t>(a | (b << 8));
        return true;
    }
    bool u32(std::uint32_t& v) {
        std::uint16_t a, b;
        if (!u16(a) || !u16(b)) return false;
        v = a | (std::uint32_t{b} << 16);
        return true;
    }
    // Skips bytes that may cross record boundaries without a flags byte.
    bool skip(std::uint64_t n) {
        if (seg_ < segs_.size() && n <= segs_[seg_].size() - pos_) {
            pos_ += static_cast<std::size_t>(n);
            return true;
        }
        return skipAcross(n);
    }
    // BIFF8: `count` characters, 16-bit when `high`; each record they run on into
    // starts with a flags byte that gives the width from there. Appends UTF-8 to
    // `out` (the characters that are there when the bytes end first).
    bool chars(std::size_t count, bool high, std::string& out) {
        // Nearly always the characters are all in this record: decode them in place.
        if (seg_ < segs_.size() && pos_ < segs_[seg_].size()) {
            const Bytes s = segs_[seg_];
            const std::size_t bytes = high ? 2 * count : count;
            if (bytes <= s.size() - pos_) {
                if (high)
                    cells::appendUtf16le(out, s.data() + pos_, count);
                else
                    cells::appendLatin1(out, s.data() + pos_, count);
                pos_ += bytes;
                return true;
            }
        }
        return charsAcross(count, high, out);
    }
    // BIFF5 and older: up to `n` bytes of 8-bit text, boundaries and all, appended to
    // `out`; returns how many there were.
    std::size_t bytes(std::size_t n, std::vector<std::uint8_t>& out);
    // One BIFF8 unicode string: 8- or 16-bit count, flags, optional rich-text and
    // phonetic sizes, characters; the runs and phonetic data after it are skipped.
    // False when the bytes end first (what was there is kept).
    bool biff8String(bool countIs16, std::string& out);

private:
    bool skipAcross(std::uint64_t n);
    // The characters cross a record boundary.
    bool charsAcross(std::size_t count, bool high, std::string& out);

    std::span<const Bytes> segs_;
    std::size_t seg_ = 0, pos_ = 0;
};

// Reads the strings of the SST body and its CONTINUE bodies into `pool`, and returns
// how many it read. The count in the record is only a hint: reading stops where the
// data ends, and a string cut short keeps the characters that are there.
std::uint32_t readSharedStrings(const std::vector<Bytes>& segments, cells::StringPool& pool);

}  // namespace xls
