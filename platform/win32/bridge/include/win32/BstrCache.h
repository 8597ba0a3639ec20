#pragma once
// Texts a caller passes again and again (a record's field names, a sheet's name) as
// BSTRs made once. A BSTR passed by value is only read by the callee, and only during
// the call (COM's rule for [in] arguments), so one BSTR serves every call that passes
// the same text. A call takes the entry out of its slot for as long as it runs, so
// nested calls and other threads never share one; they make their own BSTR as before.
#include <windows.h>

#include <oleauto.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace win32 {

class BstrCache {
    struct Entry;

public:
    // One argument's BSTR for the length of a call: the cache's own when it holds the
    // text, else one of the caller's, freed with the lease.
    class Lease {
    public:
        Lease() = default;
        ~Lease() { giveBack(); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        BSTR get() const { return bstr_; }
        void giveBack();

    private:
        friend class BstrCache;
        BstrCache* cache_ = nullptr;
        Entry* entry_ = nullptr;  // the cache's, when the BSTR is
        std::size_t slot_ = 0;
        BSTR bstr_ = nullptr;
    };

    BstrCache() = default;
    ~BstrCache();
    BstrCache(const BstrCache&) = delete;
    BstrCache& operator=(const BstrCache&) = delete;

    // The BSTR of `utf8` into `lease`. Throws std::bad_alloc when none can be had.
    void lend(std::string_view utf8, Lease& lease);

    // The cache of this module's calls.
    static BstrCache& instance();

private:
    static constexpr std::size_t kSlots = 64;
    static constexpr std::size_t kLongest = 64;  // longer texts are not kept
    struct Slot {
        std::atomic<Entry*> entry{nullptr};
        // A text is kept once it has missed twice in a row in its slot, so that a stream
        // of texts each passed once costs no more than without the cache.
        std::atomic<std::uint32_t> lastMiss{0};
    };
    static void destroy(Entry* e);
    Slot slots_[kSlots];
};

}  // namespace win32
