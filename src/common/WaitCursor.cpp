#include "common/WaitCursor.h"

#include "common/QELPublic.h"

namespace qelimport {

WaitCursor::WaitCursor() { BeginWait(); }

WaitCursor::~WaitCursor() {
    // Only a count already at -32768 could fail here, which BeginWait never leaves.
    try {
        EndWait();
    } catch (...) {}
}

}  // namespace qelimport
