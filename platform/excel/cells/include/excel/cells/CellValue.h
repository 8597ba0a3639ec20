#pragma once
// One cell as the reader hands it out, before it becomes an automation value.
#include <cstdint>
#include <string_view>

namespace cells {

enum class CellKind : std::uint8_t { Empty, Text, Number, Boolean, Date, Error };

struct CellValue {
    CellKind kind = CellKind::Empty;
    double number = 0;      // Number; Date as an OLE date (days since 1899-12-30)
    bool boolean = false;   // Boolean
    int error = 0;          // Error: 2000, 2007, 2015, 2023, 2029, 2036 or 2042
    std::string_view text;  // Text: UTF-8, valid as long as the workbook lives
};

}  // namespace cells
