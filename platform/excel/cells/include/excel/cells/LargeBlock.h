#pragma once
// Memory for a large array that is written end to end: a block of its own in whole
// huge pages where the system gives them (a page fault per 2 MB instead of per 4 KB),
// handed back to the system when it is freed rather than kept in the heap, where its
// room would be taken up piecemeal by smaller things. For blocks of kLargeBlock bytes
// or more. mapLargeBlock throws std::bad_alloc.
#include <cstddef>

namespace cells {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
inline constexpr std::size_t kLargeBlock = 2 * kHugePage;
void* mapLargeBlock(std::size_t bytes);
void unmapLargeBlock(void* p, std::size_t bytes);

}  // namespace cells
