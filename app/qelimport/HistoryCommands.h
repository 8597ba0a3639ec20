#pragma once
// qelimport history, show and undo: the host database's batches for the clerk.
#include <iosfwd>
#include <string>

#include "Options.h"

namespace app {

int historyCommand(const Options& o, const std::string& context, std::ostream& out, std::ostream& err);
int showCommand(const Options& o, const std::string& context, std::ostream& out, std::ostream& err);
int undoCommand(const Options& o, const std::string& context, std::ostream& out, std::ostream& err);

}  // namespace app
