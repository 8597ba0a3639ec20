#pragma once
// The host reading a worksheet of its own, through the spreadsheet application as the
// component does: for the texts of a report and the original cells of rejected rows.
#include <string>
#include <vector>

#include "com/Object.h"

namespace app {

class SheetReader {
public:
    // Raises std::runtime_error when the workbook or the sheet cannot be opened.
    SheetReader(const std::string& path, const std::string& sheet);
    ~SheetReader();
    SheetReader(const SheetReader&) = delete;
    SheetReader& operator=(const SheetReader&) = delete;

    com::Variant cell(int row, int column) const;
    // The cell as text: what a clerk sees ("#N/A" for an error value).
    std::string text(int row, int column) const;
    // Row 1's trimmed texts up to its last non-empty cell.
    std::vector<std::string> headerRow() const;
    // The number of columns in row 1 up to its last non-empty cell.
    int headerWidth() const;

private:
    com::ObjectPtr app_;
    com::ObjectPtr sheet_;
};

// A cell value as text.
std::string cellText(const com::Variant& v);

}  // namespace app
