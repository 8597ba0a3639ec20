#include "win32/BstrCache.h"

#include <new>

#include "win32/Text.h"

namespace win32 {

struct BstrCache::Entry {
    std::string text;
    BSTR bstr;
};

namespace {

std::uint32_t hashOf(std::string_view s) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h | 1;  // never 0, which marks "no miss yet"
}

}  // namespace

void BstrCache::destroy(Entry* e) {
    SysFreeString(e->bstr);
    delete e;
}

BstrCache& BstrCache::instance() {
    static BstrCache cache;
    return cache;
}

BstrCache::~BstrCache() {
    for (Slot& s : slots_)
        if (Entry* e = s.entry.exchange(nullptr)) destroy(e);
}

void BstrCache::lend(std::string_view utf8, Lease& lease) {
    lease.giveBack();
    if (utf8.size() > kLongest) {
        lease.bstr_ = allocBstr(utf8);
        return;
    }
    const std::uint32_t h = hashOf(utf8);
    const std::size_t i = h % kSlots;
    Slot& slot = slots_[i];
    Entry* e = slot.entry.exchange(nullptr, std::memory_order_acquire);
    if (e && e->text == utf8) {
        lease.cache_ = this, lease.entry_ = e, lease.slot_ = i, lease.bstr_ = e->bstr;
        return;
    }
    if (slot.lastMiss.exchange(h, std::memory_order_relaxed) != h) {
        // Not asked for twice in a row: the slot keeps what it held.
        if (e) {
            Entry* empty = nullptr;
            if (!slot.entry.compare_exchange_strong(empty, e, std::memory_order_release)) destroy(e);
        }
        lease.bstr_ = allocBstr(utf8);
        return;
    }
    if (e) destroy(e);
    auto* fresh = new Entry{std::string(utf8), nullptr};
    try {
        fresh->bstr = allocBstr(utf8);
    } catch (...) {
        delete fresh;
        throw;
    }
    lease.cache_ = this, lease.entry_ = fresh, lease.slot_ = i, lease.bstr_ = fresh->bstr;
}

void BstrCache::Lease::giveBack() {
    if (entry_) {
        Entry* empty = nullptr;
        // Another call may have filled the slot meanwhile; then this entry goes.
        if (!cache_->slots_[slot_].entry.compare_exchange_strong(empty, entry_, std::memory_order_release))
            destroy(entry_);
    } else if (bstr_) {
        SysFreeString(bstr_);
    }
    cache_ = nullptr, entry_ = nullptr, bstr_ = nullptr;
}

}  // namespace win32
