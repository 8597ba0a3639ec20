#pragma once
// The field separator of a text file, found as the spreadsheet finds it: a comma, a tab
// (Excel's "Text (tab delimited)" and "Unicode text") or a semicolon (the CSV of locales
// whose decimal mark is a comma), whichever stands outside quotes on most of the first
// lines, and on most of them the same number of times. One separator holds for every
// line of the file.
#include <string_view>

namespace text {

// The separator of `text` (UTF-8); a comma when none of the three appears.
char sniffSeparator(std::string_view text);

}  // namespace text
