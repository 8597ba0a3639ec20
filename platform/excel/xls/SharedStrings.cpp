#include "excel/xls/SharedStrings.h"

#include <algorithm>

#include "excel/cells/CodePage.h"

namespace xls {

bool ContinuedReader::skipAcross(std::uint64_t n) {
    while (n) {
        if (atEnd()) return false;
        std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, segs_[seg_].size() - pos_));
        pos_ += k;
        n -= k;
    }
    return true;
}

bool ContinuedReader::charsAcross(std::size_t count, bool high, std::string& out) {
    // They cross a boundary: gather them as UTF-16 and decode once, so that a pair
    // of surrogates on either side of it stays one character.
    std::vector<std::uint8_t> units;
    units.reserve(2 * std::min<std::size_t>(count, 0x10000));
    bool whole = true;
    while (count) {
        if (seg_ >= segs_.size()) {
            whole = false;
            break;
        }
        if (pos_ >= segs_[seg_].size()) {
            // Each record the characters run on into starts with a flags byte
            // (an empty record has none).
            ++seg_;
            pos_ = 0;
            if (seg_ < segs_.size() && !segs_[seg_].empty()) high = segs_[seg_][pos_++] & 1;
            continue;
        }
        Bytes s = segs_[seg_];
        std::size_t avail = s.size() - pos_;
        std::size_t n = std::min(count, high ? avail / 2 : avail);
        if (n == 0) {  // half a character before the boundary: a writer's leftover byte
            pos_ = s.size();
            continue;
        }
        const std::uint8_t* p = s.data() + pos_;
        if (high) {
            units.insert(units.end(), p, p + 2 * n);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                units.push_back(p[i]);
                units.push_back(0);
            }
        }
        pos_ += high ? 2 * n : n;
        count -= n;
    }
    cells::appendUtf16le(out, units.data(), units.size() / 2);
    return whole;
}

std::size_t ContinuedReader::bytes(std::size_t n, std::vector<std::uint8_t>& out) {
    std::size_t got = 0;
    while (got < n && !atEnd()) {
        Bytes s = segs_[seg_];
        std::size_t k = std::min(n - got, s.size() - pos_);
        out.insert(out.end(), s.data() + pos_, s.data() + pos_ + k);
        pos_ += k;
        got += k;
    }
    return got;
}

// Leaves the reader just after the characters: the run count and extension size are read only to
// get past them, and the data they measure is not skipped.
bool ContinuedReader::biff8String(bool countIs16, std::string& out) {
    std::uint16_t cch = 0;
    std::uint8_t flags, cch8;
    if (countIs16) {
        if (!u16(cch)) return false;
    } else {
        if (!u8(cch8)) return false;
        cch = cch8;
    }
    if (!u8(flags)) return false;
    std::uint16_t runs = 0;
    std::uint32_t ext = 0;
    if ((flags & 0x08) && !u16(runs)) return false;
    if ((flags & 0x04) && !u32(ext)) return false;
    return chars(cch, flags & 1, out);
}

std::uint32_t readSharedStrings(const std::vector<Bytes>& segments, cells::StringPool& pool) {
    if (segments.empty()) return 0;
    ContinuedReader r(segments);
    if (!r.skip(8)) return 0;  // total and unique counts
    std::uint32_t n = 0;
    while (!r.atEnd()) {
        std::uint16_t cch;
        std::uint8_t flags;
        if (!r.u16(cch) || !r.u8(flags)) break;
        std::uint16_t runs = 0;
        std::uint32_t ext = 0;
        if ((flags & 0x08) && !r.u16(runs)) break;
        if ((flags & 0x04) && !r.u32(ext)) break;
        bool ok = r.chars(cch, flags & 1, pool.buffer());
        pool.commit();
        ++n;
        if (!ok || !r.skip(std::uint64_t{runs} * 4) || !r.skip(ext)) break;
    }
    return n;
}

}  // namespace xls
