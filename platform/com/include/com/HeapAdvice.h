#pragma once
// Large in-memory work in huge pages: an import holds a record per row, tens of megabytes
// taken from the heap a few dozen bytes at a time, and faulting that in 4 KiB pages costs
// as much as building the records. Once asked, the heap grows in large steps, and every
// part it has grown by is advised for transparent huge pages, so the kernel faults it in
// 2 MiB at a time. Only advice: where the C library or the kernel does not take it (another
// allocator, huge pages switched off), nothing changes but a comparison per call.
#include <atomic>
#include <cstdint>

namespace com {

namespace detail {
extern std::atomic<std::uintptr_t> g_heapAdvisedTo;  // the heap's end when last advised; 0: not asked
std::uintptr_t heapEnd() noexcept;
void adviseHeapGrowth() noexcept;
}  // namespace detail

// Asks for the above, for the rest of the process; later calls do nothing.
void adviseHugeHeap() noexcept;

// Advises what the heap grew by since the last call. Call it where the heap grows, such
// as once per row of an import; it costs a comparison when the heap has not grown.
inline void noteHeapGrowth() noexcept {
    const std::uintptr_t advised = detail::g_heapAdvisedTo.load(std::memory_order_relaxed);
    if (advised != 0 && detail::heapEnd() > advised) detail::adviseHeapGrowth();
}

}  // namespace com
