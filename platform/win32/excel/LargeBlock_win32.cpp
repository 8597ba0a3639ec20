// Large cell blocks on Windows (the Linux ones are mapped in huge pages).
#include <new>

#include "excel/cells/LargeBlock.h"

namespace cells {

// Windows gives large pages only to privileged processes; its heap maps large blocks
// on their own already.
void* mapLargeBlock(std::size_t bytes) { return ::operator new(bytes); }
void unmapLargeBlock(void* p, std::size_t) { ::operator delete(p); }

}  // namespace cells
