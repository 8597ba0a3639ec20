#pragma once
// Progress of long work done on behalf of the component, reported by the servers that
// do it (the spreadsheet: rows opened, rows visited; the save services: records written) to one
// sink per process, which the window's services install to draw it. Reporting costs a
// load and a test when no sink is installed, and a virtual call when one is, so it may
// sit on a path that runs once per cell.
#include <cstdint>

namespace com {

enum class ProgressKind {
    RowsLoaded,    // done: rows of a workbook being opened so far; total: 0 (not known yet)
    RowsRead,      // done: the row last visited; total: the sheet's last used row
    RecordsSaved,  // done: records written so far; total: records to write
    WaitingForImport,  // the save waits for another import's save of the same table; done, total: 0
};

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // Called often and with repeated values; the sink decides what to draw and when.
    virtual void progress(ProgressKind kind, std::int64_t done, std::int64_t total) = 0;
};

namespace detail {
extern ProgressSink* g_progressSink;
}

// Installs the process's sink (nullptr: none); returns the previous one.
ProgressSink* setProgressSink(ProgressSink* sink);

inline void reportProgress(ProgressKind kind, std::int64_t done, std::int64_t total) {
    if (ProgressSink* s = detail::g_progressSink) s->progress(kind, done, total);
}

}  // namespace com
