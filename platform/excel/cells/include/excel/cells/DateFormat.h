#pragma once
// Which number formats show a date or time. A number cell is a date exactly when its
// XF's format is one of these, which is how the spreadsheet decides what its value is.
#include <cstdint>
#include <string_view>

namespace cells {

// Built-in format ids that are dates or times, the Chinese-locale ones included.
bool isBuiltinDateFormat(std::uint16_t id);

// A custom format string is a date format when, outside quoted text, escaped
// characters and bracketed switches (colours, conditions, locales), it has date or
// time codes and they outnumber digit placeholders. [h], [mm], [ss] (elapsed time)
// count as time codes.
bool isDateFormatString(std::string_view format);

}  // namespace cells
