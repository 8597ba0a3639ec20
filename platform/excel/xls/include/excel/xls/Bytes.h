#pragma once
// Little-endian reads from byte buffers. Callers check bounds before reading;
// the Cursor does it itself and reports a short buffer as damage.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "excel/cells/ReadError.h"

namespace xls {

inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t le64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}
inline double leDouble(const std::uint8_t* p) {
    std::uint64_t bits = le64(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline void put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

using Bytes = std::span<const std::uint8_t>;

// Fixed-size fields whose bytes a Cursor has checked at once (Cursor::fields): read in
// order without a check each.
class Fields {
public:
    explicit Fields(const std::uint8_t* p) : p_(p) {}
    std::uint8_t u8() { return *p_++; }
    std::uint16_t u16() {
        auto v = le16(p_);
        p_ += 2;
        return v;
    }
    std::uint32_t u32() {
        auto v = le32(p_);
        p_ += 4;
        return v;
    }
    double f64() {
        auto v = leDouble(p_);
        p_ += 8;
        return v;
    }

private:
    const std::uint8_t* p_;
};

// Sequential reader over one record body; every read is checked. A parser that skips
// a record too short for its fields asks fits() first; a read past the end is damage.
class Cursor {
public:
    explicit Cursor(Bytes data, const char* what = "record") : data_(data), what_(what) {}
    std::size_t pos() const { return pos_; }
    std::size_t size() const { return data_.size(); }
    std::size_t left() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ >= data_.size(); }
    bool fits(std::size_t n) const { return n <= left(); }
    void need(std::size_t n) const {
        if (n > left()) [[unlikely]]
            tooShort();
    }
    // Moves to an offset from the start of the data.
    void seek(std::size_t pos) {
        if (pos > data_.size()) [[unlikely]]
            tooShort();
        pos_ = pos;
    }
    // What is left, without moving.
    Bytes rest() const { return data_.subspan(pos_); }
    std::uint8_t u8() {
        need(1);
        return data_[pos_++];
    }
    std::uint16_t u16() {
        need(2);
        auto v = le16(&data_[pos_]);
        pos_ += 2;
        return v;
    }
    std::uint32_t u32() {
        need(4);
        auto v = le32(&data_[pos_]);
        pos_ += 4;
        return v;
    }
    double f64() {
        need(8);
        auto v = leDouble(&data_[pos_]);
        pos_ += 8;
        return v;
    }
    // The next `n` bytes as fields, checked once: for a record part of fixed layout.
    // A Fields reads no more than the `n` bytes it was given.
    Fields fields(std::size_t n) {
        need(n);
        Fields f(data_.data() + pos_);
        pos_ += n;
        return f;
    }
    // The `n` bytes at `offset` from the start as fields, the cursor after them; nothing
    // when the data ends first. For a record part of fixed layout that may be missing
    // (offsets and sizes of fields, far from overflowing).
    std::optional<Fields> fieldsAt(std::size_t offset, std::size_t n) {
        if (offset + n > size()) return std::nullopt;
        pos_ = offset + n;
        return Fields(data_.data() + offset);
    }
    // Up to `n` bytes, as many as there are.
    Bytes takeUpTo(std::size_t n) {
        n = std::min(n, left());
        Bytes b = data_.subspan(pos_, n);
        pos_ += n;
        return b;
    }
    Bytes take(std::size_t n) {
        need(n);
        Bytes b = data_.subspan(pos_, n);
        pos_ += n;
        return b;
    }
    void skip(std::size_t n) {
        need(n);
        pos_ += n;
    }

private:
    // Kept out of line: the reads stay small enough to inline.
    [[noreturn, gnu::noinline, gnu::cold]] void tooShort() const {
        cells::damaged(std::string(what_) + " is shorter than its fields");
    }

    Bytes data_;
    std::size_t pos_ = 0;
    const char* what_;
};

}  // namespace xls
