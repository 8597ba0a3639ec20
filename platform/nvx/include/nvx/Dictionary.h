#pragma once
// Dictionary: text key to variant value, keys kept in insertion order.
// Also reachable late-bound (SetValue, Value, Count, Clone, RemoveAll, Exists, Key).
//
// A record is held compactly: its keys are a prefix of a shared key layout (the interned
// keys in their order, shared by every record filled in the same order: a clone, the
// next record made in the same working Dictionary, or a new one filled key after key in
// the same order), and its values are packed into one block of bytes, numbers at their
// own size and texts in place. A Dictionary is made in one allocation, its values in the
// room behind it; one that outgrows that room moves them to a block of its own, whose
// address the room then holds. Values are handed out as com::Variant by value; forEach hands them
// out as a ValueView (type and bytes, texts as views of the record) without making one.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "com/Object.h"
#include "nvx/Key.h"

namespace nvx {

namespace detail {
// A shared key layout: interned keys in their order, only ever appended to. A record
// uses its first Count() keys; a record that needs another key at a place already taken
// moves to a copy (a fork) of the layout up to that place.
struct Layout {
    explicit Layout(std::uint32_t capacity);
    std::atomic<std::uint32_t> refs{1};
    std::atomic<std::uint32_t> size{0};  // keys placed (read with acquire: the keys below it are written)
    const std::uint32_t capacity;
    std::unique_ptr<Key[]> keys;
    std::unique_ptr<std::uint32_t[]> masks;  // masks[i]: the Key::bit of keys[0..i]
    // rooms[i]: the bytes a clone of a record of i + 1 keys grew to (room for the next clone)
    std::unique_ptr<std::atomic<std::uint32_t>[]> rooms;
    std::mutex lock;         // placing a key, and the fork below
    Layout* fork = nullptr;  // the last fork made of this layout, and at which place
    std::uint32_t forkAt = 0;
};
}  // namespace detail

// One value as a record holds it. A text is a view of the record's own bytes: valid
// while the record is neither changed nor freed.
class ValueView {
public:
    ValueView() noexcept : i4_(0) {}
    // A view of the variant's value (its text stays in the variant).
    explicit ValueView(const com::Variant& v) noexcept;

    com::VarType type() const noexcept { return type_; }
    bool isEmpty() const noexcept { return type_ == com::VarType::Empty; }
    bool isNull() const noexcept { return type_ == com::VarType::Null; }
    bool isText() const noexcept { return type_ == com::VarType::Str; }
    // The text of a Str value; empty for every other type.
    std::string_view text() const noexcept { return text_; }
    com::Variant toVariant() const;

private:
    friend class Dictionary;
    com::VarType type_ = com::VarType::Empty;
    union {
        std::int32_t i4_;  // I2, I4, Error
        double r8_;        // R8, Date
        bool b_;
        const com::ObjectPtr* obj_;
    };
    std::string_view text_;
};

class Dictionary final : public com::Object {
    struct Made {};  // only create() and Clone() make one

public:
    using Entry = std::pair<Key, com::Variant>;
    class Entries;

    static std::shared_ptr<Dictionary> create();
    // Use create(); public for make_shared.
    explicit Dictionary(Made) noexcept {}
    ~Dictionary() override;
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    // Inserts the key or replaces its value; an empty value is stored and counts.
    void SetValue(const Key& key, com::Variant value);
    void SetValue(std::string_view key, com::Variant value) { SetValue(Key(key), std::move(value)); }
    std::int32_t Count() const { return static_cast<std::int32_t>(count_); }
    // A new, independent Dictionary with the same entries.
    std::shared_ptr<Dictionary> Clone() const;
    void RemoveAll() noexcept;
    // Clone followed by RemoveAll, in one step: the values move to the new Dictionary
    // instead of being copied, and this one keeps its room.
    std::shared_ptr<Dictionary> CloneAndRemoveAll();

    bool Exists(std::string_view key) const { return indexOf(key) >= 0; }
    bool Exists(const Key& key) const { return indexOf(key) >= 0; }
    // The value of a key; nothing when absent.
    std::optional<com::Variant> find(std::string_view key) const;
    std::optional<com::Variant> find(const Key& key) const;
    // The value of a key as the record holds it; nothing when absent. Valid while this
    // Dictionary is unchanged.
    std::optional<ValueView> view(std::string_view key) const noexcept;
    // The i-th key and value (from 0, in insertion order); i < Count().
    const Key& keyAt(std::size_t i) const { return layout_->keys[i]; }
    com::Variant valueAt(std::size_t i) const;
    // Entries in insertion order, each a (Key, Variant) pair made on the way.
    Entries entries() const;
    // f(const Key&, const ValueView&) for every entry in insertion order, without making
    // a Variant. The views are valid while this Dictionary is unchanged.
    template <class F>
    void forEach(F&& f) const {
        const char* p = data();
        for (std::uint32_t i = 0; i < count_; ++i) {
            ValueView v;
            const std::size_t n = decode(p, v);
            f(keyAt(i), static_cast<const ValueView&>(v));
            p += n;
        }
    }

    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return "NVX.Dictionary"; }

protected:
    std::span<const com::Member> members() const override;

private:
    static std::shared_ptr<Dictionary> createWithRoom(std::uint32_t bytes);
    // Reads the value at p into v; returns its size in bytes.
    static std::size_t decode(const char* p, ValueView& v) noexcept;
    static std::size_t sizeAt(const char* p) noexcept;
    // The room a copy of this record is made with: its size, or what copies of records of
    // its kind grew to.
    std::uint32_t cloneRoom() const noexcept;
    // A new record made with cloneRoom(), holding this one's bytes, keys and counts as a
    // clone; object values still point at this record's references.
    std::shared_ptr<Dictionary> copyOfBlock() const;
    std::ptrdiff_t indexOf(const Key& key) const noexcept;
    std::ptrdiff_t indexOf(std::string_view key) const noexcept;
    std::uint32_t offsetOf(std::size_t i) const noexcept;
    // Makes room for `bytes` more bytes; keeps what is held.
    void reserveMore(std::uint32_t bytes) {
        if (bytes > cap_ - used_) grow(bytes);
    }
    void grow(std::uint32_t bytes);
    void appendKey(const Key& key);
    void destroyValues() noexcept;

    // The room made behind this record (at least a pointer's size).
    char* room() const noexcept { return const_cast<char*>(reinterpret_cast<const char*>(this + 1)); }
    // The values, packed; used_ of cap_ bytes.
    char* data() const noexcept {
        if (!heap_) return room();
        char* block;
        std::memcpy(&block, room(), sizeof block);
        return block;
    }

    detail::Layout* layout_ = nullptr;  // its first count_ keys are this record's
    std::uint32_t used_ = 0;
    std::uint32_t cap_ = 0;
    std::uint32_t count_ : 29 = 0;
    std::uint32_t heap_ : 1 = 0;     // the values are in a block of their own (else in the room)
    std::uint32_t cloned_ : 1 = 0;   // made by Clone: tells the layout when its room fell short
    std::uint32_t objects_ : 1 = 0;  // may hold an object value (else no value needs more than its bytes)
    // The place after the one set last, and where its value starts (kNoHint: not kept, for
    // records beyond its reach): records are filled and refilled key after key in their
    // own order, so that is where SetValue looks first.
    static constexpr std::uint16_t kNoHint = 0xFFFF;
    std::uint16_t hintIndex_ = 0;
    std::uint16_t hintOffset_ = 0;
    void setHint(std::uint32_t index, std::uint32_t offset) noexcept {
        const bool kept = index < kNoHint && offset <= 0xFFFF;
        hintIndex_ = kept ? static_cast<std::uint16_t>(index) : kNoHint;
        hintOffset_ = kept ? static_cast<std::uint16_t>(offset) : 0;
    }
};

class Dictionary::Entries {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Entry;
        iterator(const Dictionary* d, std::size_t i, std::uint32_t offset) : d_(d), i_(i), offset_(offset) {}
        Entry operator*() const;
        iterator& operator++() {
            offset_ += static_cast<std::uint32_t>(sizeAt(d_->data() + offset_));
            ++i_;
            return *this;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }

    private:
        const Dictionary* d_;
        std::size_t i_;
        std::uint32_t offset_;
    };

    explicit Entries(const Dictionary& d) : d_(&d) {}
    iterator begin() const { return {d_, 0, 0}; }
    iterator end() const { return {d_, d_->count_, d_->used_}; }
    std::size_t size() const { return d_->count_; }
    bool empty() const { return d_->count_ == 0; }
    Entry operator[](std::size_t i) const { return {d_->keyAt(i), d_->valueAt(i)}; }
    Entry at(std::size_t i) const;  // raises std::out_of_range beyond the end

private:
    const Dictionary* d_;
};

inline Dictionary::Entries Dictionary::entries() const { return Entries(*this); }

// How a value is packed: one tag byte, then its bytes.
//   tag bits 0-3: the VarType; for a text, bits 4-7 its length when under 15, else 15 and
//   the length follows in 4 bytes; for an I4, 1 there when it is held in 2 bytes (it fits
//   them), 2 when in 2 unsigned bytes (32,768 to 65,535: the rows of a sheet), 3 when in 3
//   unsigned bytes (to 16,777,215: the rows of the largest sheet), else 0; for an R8 or a
//   Date, 1 to 9 when it is held as a signed whole number of ones, tenths or hundredths
//   (quantities, prices and whole-day dates) in 2, 3 or 4 bytes, which reads back bit for
//   bit (1-3: ones, 4-6: tenths, 7-9: hundredths, each in 2, 3, 4 bytes), else 0. Then:
//   I2 2 bytes, I4 4 (or 2 or 3) and Error 4, R8 and Date 8 (or 2 to 4), Bool 1, Object a
//   pointer to a com::ObjectPtr of the record's own, Str its bytes.
// Multi-byte fields are unaligned and read and written with memcpy.
namespace packed {
inline constexpr unsigned kTypeBits = 15;
inline constexpr unsigned kLongText = 15;
inline constexpr unsigned kShortI4 = 1;   // an I4 tag's bits 4-7: the value is held in 2 bytes
inline constexpr unsigned kUShortI4 = 2;  // ... in 2 bytes, unsigned
inline constexpr unsigned kU24I4 = 3;     // ... in 3 bytes, unsigned
// An R8 or Date tag's bits 4-7, 1 to 9: the value is a whole number of kWidths bytes over
// kScales.
inline constexpr double kScales[16] = {0, 1, 1, 1, 10, 10, 10, 100, 100, 100, 0, 0, 0, 0, 0, 0};
inline constexpr std::uint8_t kWidths[16] = {0, 2, 3, 4, 2, 3, 4, 2, 3, 4, 0, 0, 0, 0, 0, 0};
inline constexpr unsigned kMostScaled = 9;
// The signed whole number of `width` (2 to 4) bytes at p.
inline std::int32_t getSigned(const char* p, unsigned width) noexcept {
    std::uint32_t u = 0;
    for (unsigned b = 0; b < width; ++b) u |= std::uint32_t{static_cast<unsigned char>(p[b])} << (8 * b);
    const unsigned shift = 32 - 8 * width;
    return static_cast<std::int32_t>(u << shift) >> shift;
}
// Bytes after the tag, for every type but Str.
inline constexpr std::uint8_t kFixedBytes[16] = {0, 0, 2, 4, 8, 8, 0, 1, 4, sizeof(com::ObjectPtr*)};
static_assert(static_cast<int>(com::VarType::Object) == 9 && static_cast<int>(com::VarType::Str) == 6);
template <class T>
T get(const char* p) noexcept {
    T x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
}  // namespace packed

namespace packed {
// The size of a value by its tag; 0 for a long text, whose length follows the tag.
struct SizeTable {
    std::uint8_t bytes[256];
    constexpr SizeTable() : bytes{} {
        for (unsigned tag = 0; tag < 256; ++tag) {
            const unsigned type = tag & kTypeBits, n = tag >> 4;
            if (type == static_cast<unsigned>(com::VarType::Str))
                bytes[tag] = static_cast<std::uint8_t>(n < kLongText ? 1 + n : 0);
            else if (type == static_cast<unsigned>(com::VarType::I4) && (n == kShortI4 || n == kUShortI4))
                bytes[tag] = 3;
            else if (type == static_cast<unsigned>(com::VarType::I4) && n == kU24I4)
                bytes[tag] = 4;
            else if ((type == static_cast<unsigned>(com::VarType::R8) ||
                      type == static_cast<unsigned>(com::VarType::Date)) && n >= 1 && n <= kMostScaled)
                bytes[tag] = static_cast<std::uint8_t>(1 + kWidths[n]);
            else
                bytes[tag] = static_cast<std::uint8_t>(1 + kFixedBytes[type]);
        }
    }
};
inline constexpr SizeTable kSizes{};
}  // namespace packed

inline std::size_t Dictionary::sizeAt(const char* p) noexcept {
    const unsigned n = packed::kSizes.bytes[static_cast<unsigned char>(*p)];
    return n ? n : 5u + packed::get<std::uint32_t>(p + 1);
}

inline std::size_t Dictionary::decode(const char* p, ValueView& v) noexcept {
    const auto tag = static_cast<unsigned char>(*p);
    v.type_ = static_cast<com::VarType>(tag & packed::kTypeBits);
    switch (v.type_) {
    case com::VarType::Str: {
        std::size_t n = tag >> 4, head = 1;
        if (n == packed::kLongText) {
            n = packed::get<std::uint32_t>(p + 1);
            head = 5;
        }
        v.text_ = std::string_view(p + head, n);
        return head + n;
    }
    case com::VarType::I2: v.i4_ = packed::get<std::int16_t>(p + 1); break;
    case com::VarType::I4:
        if ((tag >> 4) == packed::kShortI4) {
            v.i4_ = packed::get<std::int16_t>(p + 1);
            return 3;
        }
        if ((tag >> 4) == packed::kUShortI4) {
            v.i4_ = packed::get<std::uint16_t>(p + 1);
            return 3;
        }
        if ((tag >> 4) == packed::kU24I4) {
            v.i4_ = static_cast<std::int32_t>(static_cast<unsigned char>(p[1]) |
                                              static_cast<unsigned char>(p[2]) << 8 |
                                              static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 16);
            return 4;
        }
        v.i4_ = packed::get<std::int32_t>(p + 1);
        break;
    case com::VarType::Error: v.i4_ = packed::get<std::int32_t>(p + 1); break;
    case com::VarType::R8:
    case com::VarType::Date:
        if (const unsigned n = tag >> 4; n && n <= packed::kMostScaled) {
            const unsigned width = packed::kWidths[n];
            v.r8_ = static_cast<double>(packed::getSigned(p + 1, width)) / packed::kScales[n];
            return 1u + width;
        }
        v.r8_ = packed::get<double>(p + 1);
        break;
    case com::VarType::Bool: v.b_ = p[1] != 0; break;
    case com::VarType::Object: v.obj_ = packed::get<com::ObjectPtr*>(p + 1); break;
    case com::VarType::Empty:
    case com::VarType::Null: break;
    }
    return 1u + packed::kFixedBytes[tag & packed::kTypeBits];
}

using DictionaryPtr = std::shared_ptr<Dictionary>;

}  // namespace nvx
