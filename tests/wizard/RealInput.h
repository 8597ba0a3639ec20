#pragma once
// What the real-input tests' main() set up: the display, or why there is none, and the
// files the tests import.
#include <string>

namespace wiztest {

class XServer;

// The display the tests run on; nullptr when none could be started.
XServer* realInputDisplay();
const std::string& realInputSkipReason();
// The opening-stock sheet of 65,535 rows (make_full_sheet.py).
const std::string& fullSheet();

}  // namespace wiztest
