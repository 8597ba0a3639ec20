#pragma once
// The hint after a header check of a text file that the spreadsheet read in the locale's
// legacy code page (its bytes not being UTF-8): a GBK file on a machine whose locale is
// not Chinese reads as Windows-1252 and fails on every title. The reading itself stays
// as the spreadsheet's rule has it; the hint tells the clerk why and what to do.
#include <string>

namespace app {

// When the text file at `path` was read in the legacy code page and its row 1 fits a
// layout when the same bytes are read as GB18030, the line that says so, naming the code
// page it was read in and the layout; empty otherwise (another format, UTF-8 or UTF-16,
// a Chinese locale, a header that fits under neither reading).
std::string encodingHint(const std::string& path, int importType, bool gsp);

}  // namespace app
