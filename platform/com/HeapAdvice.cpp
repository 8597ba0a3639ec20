#include "com/HeapAdvice.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace com {

namespace detail {
std::atomic<std::uintptr_t> g_heapAdvisedTo{0};

#if defined(__GLIBC__)
namespace {
constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// How much further than asked the heap grows each time inside a scope: a step holds
// whole huge pages, and costs address space only until it is used.
constexpr int kGrowthStep = 64 << 20;
// The C library's own step (M_TOP_PAD's documented default), for outside scopes.
constexpr int kOrdinaryStep = 128 << 10;
// Blocks up to this size come from the heap, which is advised, rather than from a
// mapping of their own. The C library starts at 128 KiB and raises it up to this as
// mapped blocks are freed; setting a threshold fixes it, so it is set to that top.
constexpr int kOwnMappingFrom = 32 << 20;
}  // namespace

// The main heap's end (the program break); the C library answers without a system call.
std::uintptr_t heapEnd() noexcept { return reinterpret_cast<std::uintptr_t>(::sbrk(0)); }

void adviseHeapGrowth() noexcept {
    const std::uintptr_t end = heapEnd();
    std::uintptr_t from = g_heapAdvisedTo.load(std::memory_order_relaxed);
    if (from == 0 || end <= from) return;
    from &= ~(kPage - 1);
    // A kernel without huge pages refuses (EINVAL): that is all the advice amounts to.
    ::madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
    g_heapAdvisedTo.store(end, std::memory_order_relaxed);
}
#else
std::uintptr_t heapEnd() noexcept { return 0; }
void adviseHeapGrowth() noexcept {}
#endif
}  // namespace detail

namespace {
std::mutex g_scopeLock;
[[maybe_unused]] int g_scopes = 0;  // only glibc heaps are advised
}  // namespace

HugeHeapScope::HugeHeapScope() noexcept {
#if defined(__GLIBC__)
    std::lock_guard<std::mutex> guard(g_scopeLock);
    if (g_scopes++ > 0) return;
    ::mallopt(M_TOP_PAD, detail::kGrowthStep);
    ::mallopt(M_MMAP_THRESHOLD, detail::kOwnMappingFrom);
    // What the heap holds already stays as it is; from the next huge page boundary on,
    // every growth is advised.
    const std::uintptr_t end = detail::heapEnd();
    detail::g_heapAdvisedTo.store((end + detail::kHugePage - 1) & ~(detail::kHugePage - 1), std::memory_order_relaxed);
#endif
}

HugeHeapScope::~HugeHeapScope() {
#if defined(__GLIBC__)
    std::lock_guard<std::mutex> guard(g_scopeLock);
    if (--g_scopes > 0) return;
    detail::g_heapAdvisedTo.store(0, std::memory_order_relaxed);
    ::mallopt(M_TOP_PAD, detail::kOrdinaryStep);
#endif
}

}  // namespace com
