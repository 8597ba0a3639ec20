#pragma once
// A batch import from start to end: the host's description of the batch for the save
// service, the wizard driven headless, then what the host makes of it: a summary line,
// the report and rejects files, the header hint and the exit status.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "Options.h"
#include "com/Object.h"

namespace app {

// Before the host database is opened: refuses a --report or --rejects file that names the
// workbook, the database or the other output (kExitUsage), and creates the missing ones so
// that a path that cannot be written stops the run (kExitFailed) before anything is made;
// 0 when they are fine. `made` gets the files it created (removeUnwritten takes them away
// when the run ends before writing them).
int prepareBatchOutputs(const Options& o, const std::string& context, std::vector<std::string>& made,
                        std::ostream& err);
void removeUnwritten(const std::vector<std::string>& made);
// The same when the run is stopped by a signal (Ctrl-C, a terminal closed, a job's
// timeout): the files are taken away if still empty, then the signal ends the process as
// it would have.
void removeUnwrittenOnSignal(const std::vector<std::string>& made);

// runImport creates the component, calls Import and returns the object still held.
int runBatch(const Options& o, const std::string& context, const std::function<com::ObjectPtr()>& runImport,
             std::ostream& out, std::ostream& err);

}  // namespace app
