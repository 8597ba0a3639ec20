/*
 * Swaps the process-wide progress sink and returns the previous one for later restoring.
 */
#include "com/Progress.h"

namespace com {

namespace detail {
ProgressSink* g_progressSink = nullptr;
}

ProgressSink* setProgressSink(ProgressSink* sink) {
    ProgressSink* old = detail::g_progressSink;
    detail::g_progressSink = sink;
    return old;
}

}  // namespace com
