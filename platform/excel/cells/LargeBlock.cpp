#include "excel/cells/LargeBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace cells {

namespace {
std::size_t wholePages(std::size_t bytes) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) & ~(page - 1);
}
}  // namespace

void* mapLargeBlock(std::size_t bytes) {
    // Mapped a huge page longer than needed, then cut to start on a huge page's boundary.
    // The huge pages are the whole ones inside the block: the part past the last of them
    // takes small pages, so that the block holds no more memory than it is written.
    const std::size_t size = wholePages(bytes);
    void* p = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t begin = (at + kHugePage - 1) & ~(kHugePage - 1);
    if (begin > at) ::munmap(p, begin - at);
    ::munmap(reinterpret_cast<void*>(begin + size), at + kHugePage - begin);
    ::madvise(reinterpret_cast<void*>(begin), size & ~(kHugePage - 1), MADV_HUGEPAGE);
    return reinterpret_cast<void*>(begin);
}

void unmapLargeBlock(void* p, std::size_t bytes) {
    if (p) ::munmap(p, wholePages(bytes));
}

}  // namespace cells
