#include "com/HeapAdvice.h"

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
// How much further than asked the heap grows each time: a step holds whole huge pages,
// and costs address space only until it is used.
constexpr int kGrowthStep = 64 << 20;
// Blocks up to this size come from the heap, which is advised, rather than from a
// mapping of their own (the C library's default 128 KiB, which it raises as it goes,
// is fixed once a threshold is set).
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

void adviseHugeHeap() noexcept {
#if defined(__GLIBC__)
    if (detail::g_heapAdvisedTo.load(std::memory_order_relaxed) != 0) return;
    ::mallopt(M_TOP_PAD, detail::kGrowthStep);
    ::mallopt(M_MMAP_THRESHOLD, detail::kOwnMappingFrom);
    // What the heap holds already stays as it is; from the next huge page boundary on,
    // every growth is advised.
    const std::uintptr_t end = detail::heapEnd();
    detail::g_heapAdvisedTo.store((end + detail::kHugePage - 1) & ~(detail::kHugePage - 1), std::memory_order_relaxed);
#endif
}

}  // namespace com
