#pragma once
// Texts from a workbook or the database written where a character the eye cannot see
// would mislead (a message, a terminal's table).
#include <string>
#include <string_view>

namespace com {

// Control characters (C0, DEL and, in UTF-8, C1) as escapes: \t \n \r, else \xNN, and
// \u0085 for a C1; with `backslashes`, a backslash doubled so that the escapes read back
// one way. Everything else unchanged.
std::string controlsEscaped(std::string_view text, bool backslashes);

}  // namespace com
