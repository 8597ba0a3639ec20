#pragma once
// Large in-memory work in huge pages: an import holds a record per row, tens of megabytes
// taken from the heap a few dozen bytes at a time, and faulting that in 4 KiB pages costs
// as much as building the records. While a HugeHeapScope is alive, the heap grows in large
// steps, and every part it has grown by is advised for transparent huge pages, so the
// kernel faults it in 2 MiB at a time. Only advice: where the C library or the kernel does
// not take it (another allocator, huge pages switched off), nothing changes but a
// comparison per call.
#include <atomic>
#include <cstdint>

namespace com {

namespace detail {
extern std::atomic<std::uintptr_t> g_heapAdvisedTo;  // the heap's end when last advised; 0: no scope
std::uintptr_t heapEnd() noexcept;
void adviseHeapGrowth() noexcept;
}  // namespace detail

// For the time of reading a sheet's rows into records. Scopes may nest, also across
// threads; the heap grows in its ordinary small steps again when the last one ends, so
// what the records free later goes back to the system as it always did.
class HugeHeapScope {
public:
    HugeHeapScope() noexcept;
    ~HugeHeapScope();
    HugeHeapScope(const HugeHeapScope&) = delete;
    HugeHeapScope& operator=(const HugeHeapScope&) = delete;
};

// Advises what the heap grew by since the last call, inside a scope. Call it where the
// heap grows, such as once per row of an import; it costs a comparison when it has not.
inline void noteHeapGrowth() noexcept {
    const std::uintptr_t advised = detail::g_heapAdvisedTo.load(std::memory_order_relaxed);
    if (advised != 0 && detail::heapEnd() > advised) detail::adviseHeapGrowth();
}

}  // namespace com
