#include "excel/xls/SharedStrings.h"

#include "excel/xls/CodePage.h"

namespace xls {

namespace {

class SegmentReader {
public:
    explicit SegmentReader(const std::vector<Bytes>& segs) : segs_(segs) {}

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
        while (n) {
            if (atEnd()) return false;
            std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, segs_[seg_].size() - pos_));
            pos_ += k;
            n -= k;
        }
        return true;
    }
    // Reads `count` characters; at a record boundary a new flags byte gives their width.
    bool chars(std::size_t count, bool high, std::string& out) {
        while (count) {
            if (seg_ >= segs_.size()) return false;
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
            if (high)
                appendUtf16le(out, s.data() + pos_, n);
            else
                appendLatin1(out, s.data() + pos_, n);
            pos_ += high ? 2 * n : n;
            count -= n;
        }
        return true;
    }

private:
    const std::vector<Bytes>& segs_;
    std::size_t seg_ = 0, pos_ = 0;
};

}  // namespace

std::uint32_t readSharedStrings(const std::vector<Bytes>& segments, StringPool& pool) {
    if (segments.empty()) return 0;
    SegmentReader r(segments);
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

bool readBiff8String(Bytes body, std::size_t pos, bool countIs16, std::string& out, std::size_t* end) {
    std::size_t need = pos + (countIs16 ? 3 : 2);
    if (body.size() < need) return false;
    std::size_t cch = countIs16 ? le16(body.data() + pos) : body[pos];
    pos += countIs16 ? 2 : 1;
    std::uint8_t flags = body[pos++];
    std::size_t runs = 0, ext = 0;
    if (flags & 0x08) {
        if (body.size() < pos + 2) return false;
        runs = le16(body.data() + pos);
        pos += 2;
    }
    if (flags & 0x04) {
        if (body.size() < pos + 4) return false;
        ext = le32(body.data() + pos);
        pos += 4;
    }
    std::size_t bytes = (flags & 1) ? 2 * cch : cch;
    bool whole = body.size() - pos >= bytes;
    if (!whole) {  // keep what is there, as far as whole characters go
        bytes = body.size() - pos;
        cch = (flags & 1) ? bytes / 2 : bytes;
    }
    if (flags & 1)
        appendUtf16le(out, body.data() + pos, cch);
    else
        appendLatin1(out, body.data() + pos, cch);
    if (end) *end = pos + bytes + 4 * runs + ext;
    return whole;
}

}  // namespace xls

namespace xls {
void readContinuedString(const std::vector<Bytes>& segments, std::string& out) {
    if (segments.empty()) return;
    SegmentReader r(segments);
    std::uint16_t cch;
    std::uint8_t flags;
    if (!r.u16(cch) || !r.u8(flags)) return;
    std::uint16_t runs;
    std::uint32_t ext;
    if ((flags & 0x08) && !r.u16(runs)) return;
    if ((flags & 0x04) && !r.u32(ext)) return;
    r.chars(cch, flags & 1, out);
}
}  // namespace xls
