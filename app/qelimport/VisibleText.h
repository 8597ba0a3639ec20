#pragma once
// Texts from a workbook or the database shown where a character the eye cannot see would
// mislead: a file name in the history's tab-separated table, a key in a question.
#include <string>
#include <string_view>

namespace app {

// Control characters (C0, DEL, C1) as escapes: \t \n \r, else \xNN (\u0085 for C1); a
// backslash doubled, so that the escapes read back one way. Everything else unchanged.
std::string controlsEscaped(std::string_view text);

// A key part for a message: in “quotes”, each space shown as ␣ and controls escaped;
// an empty part as （空）.
std::string visibleKeyPart(std::string_view part);

}  // namespace app
