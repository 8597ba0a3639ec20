#pragma once
// A batch import from start to end: the host's description of the batch for the save
// service, the wizard driven headless, then what the host makes of it: a summary line,
// the report and rejects files, the header hint and the exit status.
#include <functional>
#include <iosfwd>

#include "Options.h"
#include "com/Object.h"

namespace app {

// runImport creates the component, calls Import and returns the object still held.
int runBatch(const Options& o, const std::string& context, const std::function<com::ObjectPtr()>& runImport,
             std::ostream& out, std::ostream& err);

}  // namespace app
