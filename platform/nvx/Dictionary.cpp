#include "nvx/Dictionary.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "com/AutomationError.h"

namespace nvx {

namespace {

enum : com::DispId { kValue = 0, kSetValue = 1, kCount = 2, kClone = 3, kRemoveAll = 4, kExists = 5, kKey = 6 };
constexpr com::Member kMembers[] = {{"Value", kValue},   {"Item", kValue},  {"SetValue", kSetValue},
                                    {"Count", kCount},   {"Clone", kClone}, {"RemoveAll", kRemoveAll},
                                    {"Exists", kExists}, {"Key", kKey}};

using packed::get;

// Keys are short and many share a length: told apart by their first bytes before a
// whole compare.
inline bool sameText(const std::string& k, std::string_view key) noexcept {
    const std::size_t n = key.size();
    if (k.size() != n) return false;
    if (n >= 8 && get<std::uint64_t>(k.data()) != get<std::uint64_t>(key.data())) return false;
    return n == 0 || std::memcmp(k.data(), key.data(), n) == 0;
}
using packed::kFixedBytes;
using packed::kLongText;
using packed::kTypeBits;
// A clone is made with room for what clones of its kind grew to, up to this much more.
constexpr std::uint32_t kMostCloneRoom = 128;
constexpr std::uint32_t kMostBytes = std::numeric_limits<std::uint32_t>::max() / 2;
constexpr std::uint32_t kMostKeys = (1u << 29) - 1;

constexpr bool fitsShort(std::int32_t i) { return i >= INT16_MIN && i <= UINT16_MAX; }
constexpr bool fits24(std::int32_t i) { return i > UINT16_MAX && i <= 0xFFFFFF; }

// The packed form (1 to 9, packed::kScales and kWidths) in which a number is a whole
// number of ones, tenths or hundredths (n) that reads back bit for bit, in as few bytes as
// hold it; 0 for none: -0, NaN, infinities, fractions of a cent and anything past 32 bits
// at its scale keep their 8 bytes.
[[gnu::always_inline]] inline unsigned scaleOf(double x, std::int32_t& n) noexcept {
    for (unsigned k = 1; k <= packed::kMostScaled; k += 3) {
        const double s = x * packed::kScales[k];
        if (!(s >= -2147483648.0 && s <= 2147483647.0)) return 0;
        const auto i = static_cast<std::int32_t>(s < 0 ? s - 0.5 : s + 0.5);
        const double back = static_cast<double>(i) / packed::kScales[k];
        if (std::memcmp(&back, &x, sizeof x) == 0) {
            n = i;
            if (i >= INT16_MIN && i <= INT16_MAX) return k;
            if (i >= -(1 << 23) && i < (1 << 23)) return k + 1;
            return k + 2;
        }
    }
    return 0;
}
constexpr unsigned char tagOf(com::VarType t) { return static_cast<unsigned char>(t); }
com::VarType typeOf(unsigned char tag) { return static_cast<com::VarType>(tag & kTypeBits); }

[[gnu::always_inline]] inline std::uint32_t encodedSize(const com::Variant& v) {
    if (v.isText()) {
        const std::size_t n = v.str().size();
        if (n > kMostBytes) throw std::length_error("NVX.Dictionary: text too long");
        return static_cast<std::uint32_t>(1 + (n < kLongText ? 0 : 4) + n);
    }
    std::int32_t n;
    switch (v.type()) {
    case com::VarType::I4:
        if (fitsShort(v.i4())) return 3;
        if (fits24(v.i4())) return 4;
        break;
    case com::VarType::R8:
        if (const unsigned k = scaleOf(v.r8(), n)) return 1u + packed::kWidths[k];
        break;
    case com::VarType::Date:
        if (const unsigned k = scaleOf(v.dateValue(), n)) return 1u + packed::kWidths[k];
        break;
    default: break;
    }
    return 1u + kFixedBytes[tagOf(v.type())];
}

// The record's own reference of an object value (made before anything is changed).
[[gnu::always_inline]] inline com::ObjectPtr* boxOf(const com::Variant& v) {
    return v.isObject() ? new com::ObjectPtr(v.object()) : nullptr;
}

template <class T>
void put(char* p, T x) noexcept {
    std::memcpy(p, &x, sizeof x);
}

// Writes v at p (encodedSize(v) bytes); `box` is boxOf(v).
[[gnu::always_inline]] inline void encode(char* p, const com::Variant& v, com::ObjectPtr* box) noexcept {
    const com::VarType t = v.type();
    switch (t) {
    case com::VarType::Str: {
        const std::string& s = v.str();
        if (s.size() < kLongText) {
            *p++ = static_cast<char>(tagOf(t) | s.size() << 4);
        } else {
            *p++ = static_cast<char>(tagOf(t) | kLongText << 4);
            put(p, static_cast<std::uint32_t>(s.size()));
            p += 4;
        }
        if (!s.empty()) std::memcpy(p, s.data(), s.size());
        return;
    }
    case com::VarType::I2: put(p + 1, v.i2()); break;
    case com::VarType::I4:
        if (fitsShort(v.i4())) {
            const std::int32_t i = v.i4();
            if (i <= INT16_MAX) {
                *p = static_cast<char>(tagOf(t) | packed::kShortI4 << 4);
                put(p + 1, static_cast<std::int16_t>(i));
            } else {
                *p = static_cast<char>(tagOf(t) | packed::kUShortI4 << 4);
                put(p + 1, static_cast<std::uint16_t>(i));
            }
            return;
        }
        if (fits24(v.i4())) {
            const auto u = static_cast<std::uint32_t>(v.i4());
            *p = static_cast<char>(tagOf(t) | packed::kU24I4 << 4);
            p[1] = static_cast<char>(u & 0xFF);
            p[2] = static_cast<char>(u >> 8 & 0xFF);
            p[3] = static_cast<char>(u >> 16 & 0xFF);
            return;
        }
        put(p + 1, v.i4());
        break;
    case com::VarType::Error: put(p + 1, v.scode()); break;
    case com::VarType::R8:
    case com::VarType::Date: {
        const double x = t == com::VarType::R8 ? v.r8() : v.dateValue();
        std::int32_t n = 0;
        if (const unsigned k = scaleOf(x, n)) {
            *p = static_cast<char>(tagOf(t) | k << 4);
            const auto u = static_cast<std::uint32_t>(n);
            for (unsigned b = 0; b < packed::kWidths[k]; ++b) p[1 + b] = static_cast<char>(u >> (8 * b) & 0xFF);
            return;
        }
        put(p + 1, x);
        break;
    }
    case com::VarType::Bool: p[1] = v.boolValue() ? 1 : 0; break;
    case com::VarType::Object: put(p + 1, box); break;
    case com::VarType::Empty:
    case com::VarType::Null: break;
    }
    *p = static_cast<char>(tagOf(t));
}

[[gnu::always_inline]] inline void destroyAt(char* p) noexcept {
    if (typeOf(static_cast<unsigned char>(*p)) == com::VarType::Object) delete get<com::ObjectPtr*>(p + 1);
}

struct RoomRequest {
    std::size_t bytes;
    char* room = nullptr;
};
thread_local RoomRequest* tRoomRequest = nullptr;

// --- regions
// The records a list holds are many, of a few sizes, and live and die together with the
// list: they are carved one after the other out of regions of a megabyte, without a heap
// block (its header and rounding) each. A region is cut into slabs aligned to their size,
// so a record finds its region from its own address; a region goes back to the heap when
// the last record carved from it is freed and no record is being carved from it.
namespace regions {
constexpr std::size_t kSlabBytes = std::size_t{1} << 16;
constexpr std::size_t kSlabsPerRegion = 16;
constexpr std::align_val_t kRegionAlign{kSlabBytes};  // each slab aligned to its size
constexpr std::size_t kHeadBytes = 16;  // a slab's head: its region
// The most one record may take from a slab; a larger record keeps its values in a block of its own.
constexpr std::size_t kMostBytes = 4096;

struct Region {
    std::atomic<std::size_t> live{1};  // records carved from it, and 1 while it is carved from
    char* block = nullptr;             // as allocated
};

void releaseRegion(Region* r) noexcept {
    if (r->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ::operator delete(r->block, kRegionAlign);
        delete r;
    }
}

struct Cursor {
    std::mutex lock;
    Region* region = nullptr;
    char* next = nullptr;  // in the current slab
    char* slabEnd = nullptr;
    char* regionEnd = nullptr;
};

Cursor& cursor() {
    static auto* c = new Cursor;  // kept to the end: records may be freed after static destruction
    return *c;
}

// Every size carved is rounded to a pointer's size, which keeps every block aligned.
constexpr std::size_t kGrain = sizeof(void*);
void* carve(std::size_t bytes) {
    bytes = (bytes + kGrain - 1) & ~(kGrain - 1);
    Cursor& c = cursor();
    std::lock_guard<std::mutex> g(c.lock);
    if (!c.region || static_cast<std::size_t>(c.slabEnd - c.next) < bytes) {
        if (!c.region || c.slabEnd == c.regionEnd) {
            auto* r = new Region;
            try {
                r->block = static_cast<char*>(::operator new(kSlabBytes * kSlabsPerRegion, kRegionAlign));
            } catch (...) {
                delete r;
                throw;
            }
            if (c.region) releaseRegion(c.region);
            c.region = r;
            char* first = r->block;
            c.slabEnd = first;  // the next slab starts here
            c.regionEnd = first + kSlabBytes * kSlabsPerRegion;
        }
        char* slab = c.slabEnd;
        std::memcpy(slab, &c.region, sizeof c.region);
        c.next = slab + kHeadBytes;
        c.slabEnd = slab + kSlabBytes;
    }
    void* p = c.next;
    c.next += bytes;
    c.region->live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void giveBack(void* p) noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    Region* r;
    std::memcpy(&r, reinterpret_cast<const void*>(at - at % kSlabBytes), sizeof r);
    releaseRegion(r);
}
}  // namespace regions

// Allocates the shared block of a Dictionary (its counts and the object) with the
// requested room behind it, in one allocation: from a region, or (Heap) from the heap.
// Stateless, so that the shared block holds nothing of it: the request is handed over
// in a thread-local for the one allocation it is made for.
template <class T, bool Heap>
struct RoomAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = RoomAllocator<U, Heap>;
    };
    RoomAllocator() = default;
    template <class U>
    RoomAllocator(const RoomAllocator<U, Heap>&) noexcept {}
    T* allocate(std::size_t n) {
        RoomRequest* r = std::exchange(tRoomRequest, nullptr);
        const std::size_t head = n * sizeof(T);
        const std::size_t bytes = head + (r ? r->bytes : 0);
        static_assert(alignof(T) <= regions::kGrain, "blocks are carved a pointer's size apart");
        char* p = static_cast<char*>(Heap ? ::operator new(bytes) : regions::carve(bytes));
        if (r) r->room = p + head;
        return reinterpret_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept {
        if (Heap)
            ::operator delete(static_cast<void*>(p));
        else
            regions::giveBack(p);
    }
    friend bool operator==(const RoomAllocator&, const RoomAllocator&) { return true; }
};

// --- layouts

detail::Layout* newLayout(std::uint32_t capacity) { return new detail::Layout(capacity); }

void place(detail::Layout& l, std::uint32_t at, const Key& key) {
    l.keys[at] = key;
    l.masks[at] = (at ? l.masks[at - 1] : 0) | key.bit();
    l.size.store(at + 1, std::memory_order_release);
}

void retain(detail::Layout* l) noexcept { l->refs.fetch_add(1, std::memory_order_relaxed); }

void release(detail::Layout* l) noexcept {
    while (l && l->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        detail::Layout* next = l->fork;  // the fork cached in it goes with it
        delete l;
        l = next;
    }
}

// The layout that records begun with this key start from: records made one by one in
// the same order share it. Kept for the life of the process, one per first key (the
// keys themselves are kept as long).
detail::Layout* rootFor(const Key& key) {
    static std::mutex lock;
    static auto* roots = new std::unordered_map<const std::string*, detail::Layout*>;
    std::lock_guard<std::mutex> g(lock);
    detail::Layout*& root = (*roots)[&key.text()];
    if (!root) {
        root = newLayout(64);
        place(*root, 0, key);
    }
    retain(root);
    return root;
}

}  // namespace

namespace detail {
Layout::Layout(std::uint32_t c)
    : capacity(c), keys(new Key[c]), masks(new std::uint32_t[c]), rooms(new std::atomic<std::uint32_t>[c]) {
    for (std::uint32_t i = 0; i < c; ++i) rooms[i].store(0, std::memory_order_relaxed);
}
}  // namespace detail

// --- values

ValueView::ValueView(const com::Variant& v) noexcept : type_(v.type()), i4_(0) {
    switch (type_) {
    case com::VarType::I2: i4_ = v.i2(); break;
    case com::VarType::I4: i4_ = v.i4(); break;
    case com::VarType::Error: i4_ = v.scode(); break;
    case com::VarType::R8: r8_ = v.r8(); break;
    case com::VarType::Date: r8_ = v.dateValue(); break;
    case com::VarType::Bool: b_ = v.boolValue(); break;
    case com::VarType::Str: text_ = v.str(); break;
    case com::VarType::Object: obj_ = &v.object(); break;
    case com::VarType::Empty:
    case com::VarType::Null: break;
    }
}

com::Variant ValueView::toVariant() const {
    switch (type_) {
    case com::VarType::Empty: return {};
    case com::VarType::Null: return com::Variant::null();
    case com::VarType::I2: return com::Variant(static_cast<std::int16_t>(i4_));
    case com::VarType::I4: return com::Variant(i4_);
    case com::VarType::Error: return com::Variant::error(i4_);
    case com::VarType::R8: return com::Variant(r8_);
    case com::VarType::Date: return com::Variant::date(r8_);
    case com::VarType::Bool: return com::Variant::boolean(b_);
    case com::VarType::Str: return com::Variant(text_);
    case com::VarType::Object: return com::Variant(*obj_);
    }
    return {};
}

// --- the Dictionary

std::shared_ptr<Dictionary> Dictionary::create() { return createWithRoom(0); }

std::shared_ptr<Dictionary> Dictionary::createWithRoom(std::uint32_t bytes) {
    // Room for the address of a block of its own, should the values outgrow it.
    bytes = std::max<std::uint32_t>(bytes, sizeof(char*));
    RoomRequest request{bytes};
    tRoomRequest = &request;
    std::shared_ptr<Dictionary> d;
    try {
        if (bytes <= regions::kMostBytes)
            d = std::allocate_shared<Dictionary>(RoomAllocator<Dictionary, false>(), Made{});
        else
            d = std::allocate_shared<Dictionary>(RoomAllocator<Dictionary, true>(), Made{});
    } catch (...) {
        tRoomRequest = nullptr;
        throw;
    }
    // The room is found from the record's own address: right behind it, as the shared
    // block ends with the record.
    if (request.room != d->room()) std::abort();
    d->cap_ = bytes;
    return d;
}

Dictionary::~Dictionary() {
    destroyValues();
    if (heap_) ::operator delete(data());
    release(layout_);
}

void Dictionary::destroyValues() noexcept {
    if (!objects_) return;
    char* p = data();
    for (std::uint32_t i = 0; i < count_; ++i) {
        destroyAt(p);
        p += sizeAt(p);
    }
}

void Dictionary::RemoveAll() noexcept {
    // The layout stays: the same keys added again in the same order share it still.
    destroyValues();
    used_ = 0;
    count_ = 0;
    setHint(0, 0);
    objects_ = 0;
}

std::ptrdiff_t Dictionary::indexOf(const Key& key) const noexcept {
    for (std::uint32_t i = 0; i < count_; ++i)
        if (layout_->keys[i] == key) return i;
    return -1;
}

std::ptrdiff_t Dictionary::indexOf(std::string_view key) const noexcept {
    for (std::uint32_t i = 0; i < count_; ++i)
        if (sameText(layout_->keys[i].text(), key)) return i;
    return -1;
}

std::uint32_t Dictionary::offsetOf(std::size_t i) const noexcept {
    std::size_t at = 0;
    const char* const values = data();
    const char* p = values;
    if (hintIndex_ != kNoHint && i >= hintIndex_) {
        at = hintIndex_;
        p += hintOffset_;
    }
    for (; at < i; ++at) p += sizeAt(p);
    return static_cast<std::uint32_t>(p - values);
}

void Dictionary::grow(std::uint32_t bytes) {
    if (bytes > kMostBytes - used_) throw std::length_error("NVX.Dictionary: too large");
    const std::uint32_t need = used_ + bytes;
    std::uint32_t cap;
    if (cloned_) {
        // A clone made too small: the next clone of a record of this many keys gets as
        // much room; this one grows to what it needs and no more.
        if (count_) {
            std::atomic<std::uint32_t>& room = layout_->rooms[count_ - 1];
            std::uint32_t seen = room.load(std::memory_order_relaxed);
            while (seen < need && !room.compare_exchange_weak(seen, need, std::memory_order_relaxed)) {}
        }
        cap = need;
    } else {
        // A working record: grows as a vector does.
        cap = std::max({need, std::min(cap_, kMostBytes / 2) * 2, 32u});
    }
    char* block = static_cast<char*>(::operator new(cap));
    char* const old = data();
    if (used_) std::memcpy(block, old, used_);  // the object values' boxes move with their pointers
    if (heap_) ::operator delete(old);
    std::memcpy(room(), &block, sizeof block);
    cap_ = cap;
    heap_ = 1;
}

void Dictionary::appendKey(const Key& key) {
    const std::uint32_t at = count_;
    detail::Layout* l = layout_;
    if (at == 0 && !(l && l->keys[0] == key)) {
        // A first key: the layout every record begun with it shares.
        detail::Layout* root = rootFor(key);
        release(l);
        layout_ = root;
        count_ = 1;
        return;
    }
    const std::uint32_t size = l->size.load(std::memory_order_acquire);
    if (at < size) {
        if (l->keys[at] == key) {
            ++count_;
            return;
        }
    } else if (at < l->capacity) {
        std::lock_guard<std::mutex> g(l->lock);
        if (l->size.load(std::memory_order_relaxed) == at) {
            place(*l, at, key);
            ++count_;
            return;
        }
        if (l->keys[at] == key) {
            ++count_;
            return;
        }
    }
    // The place is taken by another key, or the layout is full: a fork, the same one for
    // every record that takes the same turn there.
    detail::Layout* fork;
    {
        std::lock_guard<std::mutex> g(l->lock);
        if (l->fork && l->forkAt == at && l->fork->keys[at] == key) {
            fork = l->fork;
        } else {
            fork = newLayout(std::max<std::uint32_t>(16, at < kMostBytes ? 2 * (at + 1) : at + 1));
            std::copy(l->keys.get(), l->keys.get() + at, fork->keys.get());
            std::copy(l->masks.get(), l->masks.get() + at, fork->masks.get());
            place(*fork, at, key);
            release(l->fork);
            l->fork = fork;  // the cache's reference
            l->forkAt = at;
        }
        retain(fork);  // this record's reference
    }
    release(l);
    layout_ = fork;
    ++count_;
}

void Dictionary::SetValue(const Key& key, com::Variant value) {
    const std::uint32_t size = encodedSize(value);
    const detail::Layout* l = layout_;
    // The next key of the layout is not held yet: refilling a record in its own order
    // looks nothing up. Otherwise a key whose bit is not among those of the keys held is
    // not held either.
    const bool next = l && count_ < l->size.load(std::memory_order_acquire) && l->keys[count_] == key;
    if (!next && count_ && (l->masks[count_ - 1] & key.bit())) {
        std::uint32_t i = 0, offset = 0;
        if (hintIndex_ != kNoHint && hintIndex_ < count_ && l->keys[hintIndex_] == key) {
            i = hintIndex_;
            offset = hintOffset_;
        } else {
            const char* const values = data();
            for (; i < count_ && !(l->keys[i] == key); ++i)
                offset += static_cast<std::uint32_t>(sizeAt(values + offset));
        }
        if (i < count_) {
            const std::size_t old = sizeAt(data() + offset);
            if (size > old) reserveMore(static_cast<std::uint32_t>(size - old));
            com::ObjectPtr* box = boxOf(value);
            objects_ |= box != nullptr;
            char* p = data() + offset;  // after reserveMore, which may have moved the values
            destroyAt(p);
            if (size != old) std::memmove(p + size, p + old, used_ - offset - old);
            encode(p, value, box);
            used_ = static_cast<std::uint32_t>(used_ + size - old);
            setHint(i + 1, offset + size);
            return;
        }
    }
    if (count_ == kMostKeys) throw std::length_error("NVX.Dictionary: too many keys");
    reserveMore(size);
    com::ObjectPtr* box = boxOf(value);
    objects_ |= box != nullptr;
    char* const at = data() + used_;
    encode(at, value, box);
    if (next) {
        ++count_;  // the layout's next key: this record's now
    } else {
        try {
            appendKey(key);
        } catch (...) {
            destroyAt(at);
            throw;
        }
    }
    used_ += size;
    setHint(count_, used_);
}

std::uint32_t Dictionary::cloneRoom() const noexcept {
    std::uint32_t bytes = used_;
    if (count_) {
        const std::uint32_t grew = layout_->rooms[count_ - 1].load(std::memory_order_relaxed);
        if (grew > bytes) bytes = std::min(grew, used_ + std::min(kMostCloneRoom, kMostBytes - used_));
    }
    return bytes;
}

std::shared_ptr<Dictionary> Dictionary::copyOfBlock() const {
    auto d = createWithRoom(cloneRoom());
    if (used_) std::memcpy(d->data(), data(), used_);
    d->used_ = used_;
    d->count_ = count_;
    d->hintIndex_ = hintIndex_;
    d->hintOffset_ = hintOffset_;
    d->objects_ = objects_;
    d->layout_ = layout_;
    if (layout_) retain(layout_);
    d->cloned_ = 1;
    return d;
}

std::shared_ptr<Dictionary> Dictionary::Clone() const {
    auto d = copyOfBlock();
    // Object values: each record holds its own reference.
    char* p = d->data();
    for (std::uint32_t i = 0; objects_ && i < count_; ++i) {
        if (typeOf(static_cast<unsigned char>(*p)) == com::VarType::Object) {
            try {
                put(p + 1, new com::ObjectPtr(*get<com::ObjectPtr*>(p + 1)));
            } catch (...) {
                d->count_ = i;  // the copies made so far go with it; the rest are not its own
                throw;
            }
        }
        p += sizeAt(p);
    }
    return d;
}

std::shared_ptr<Dictionary> Dictionary::CloneAndRemoveAll() {
    // Made with room like a clone, and learning like one: a record taken this way and
    // then changed grows as its clones would. The values move, object references included.
    auto d = copyOfBlock();
    used_ = 0;
    count_ = 0;
    setHint(0, 0);
    objects_ = 0;
    return d;
}

std::optional<com::Variant> Dictionary::find(const Key& key) const {
    const std::ptrdiff_t i = indexOf(key);
    if (i < 0) return std::nullopt;
    return valueAt(static_cast<std::size_t>(i));
}

std::optional<ValueView> Dictionary::view(std::string_view key) const noexcept {
    // One walk over keys and values together.
    const char* p = data();
    for (std::uint32_t i = 0; i < count_; ++i) {
        if (sameText(layout_->keys[i].text(), key)) {
            ValueView v;
            decode(p, v);
            return v;
        }
        p += sizeAt(p);
    }
    return std::nullopt;
}

std::optional<com::Variant> Dictionary::find(std::string_view key) const {
    const std::optional<ValueView> v = view(key);
    if (!v) return std::nullopt;
    return v->toVariant();
}

com::Variant Dictionary::valueAt(std::size_t i) const {
    ValueView v;
    decode(data() + offsetOf(i), v);
    return v.toVariant();
}

Dictionary::Entry Dictionary::Entries::iterator::operator*() const {
    ValueView v;
    decode(d_->data() + offset_, v);
    return {d_->keyAt(i_), v.toVariant()};
}

Dictionary::Entry Dictionary::Entries::at(std::size_t i) const {
    if (i >= d_->count_) throw std::out_of_range("NVX.Dictionary: no such entry");
    return (*this)[i];
}

std::span<const com::Member> Dictionary::members() const { return kMembers; }

com::Variant Dictionary::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    switch (id) {
    case kValue:
        if (kind == com::InvokeKind::PropertyPut || kind == com::InvokeKind::PropertyPutRef) {
            expectArgs(args, 2, 2);
            SetValue(com::toText(args[0].get()), args[1].get());
            return {};
        } else {
            expectArgs(args, 1, 1);
            std::string scratch;  // a text key is looked up where it is, without a copy
            std::optional<com::Variant> v = find(com::textOf(args[0].get(), scratch));
            if (!v) throw com::AutomationError(com::err::SubscriptOutOfRange, std::string(className()));
            return std::move(*v);
        }
    case kSetValue:
        expectArgs(args, 2, 2);
        SetValue(com::toText(args[0].get()), args[1].get());
        return {};
    case kCount: expectArgs(args, 0, 0); return Count();
    case kClone: expectArgs(args, 0, 0); return com::Variant(Clone());
    case kRemoveAll:
        expectArgs(args, 0, 0);
        RemoveAll();
        return {};
    case kExists: {
        expectArgs(args, 1, 1);
        std::string scratch;
        return com::Variant::boolean(Exists(com::textOf(args[0].get(), scratch)));
    }
    case kKey: {  // Key(i): the i-th key, from 1, in insertion order
        expectArgs(args, 1, 1);
        auto i = com::toInt32(args[0].get());
        if (i < 1 || i > Count()) throw com::AutomationError(com::err::SubscriptOutOfRange, std::string(className()));
        return keyAt(static_cast<std::size_t>(i - 1)).text();
    }
    }
    raiseMemberNotFound();
}

}  // namespace nvx
