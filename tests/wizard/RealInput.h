#pragma once
// What the real-input tests' main() set up: the display, or why there is none, and the
// files the tests import.
#include <string>

namespace wiztest {

class XServer;

// The display the tests run on; nullptr when none could be started.
XServer* realInputDisplay();
const std::string& realInputSkipReason();
// The folder of the sheets make_full_sheet.py wrote: opening_stock.xls (65,535 rows),
// small.xls (40 rows of the same layout) and price.xls (40 rows of base prices).
const std::string& sheetFolder();
std::string fullSheet();
// The host client, run as the other clerks' processes.
const std::string& qelimportProgram();

}  // namespace wiztest
