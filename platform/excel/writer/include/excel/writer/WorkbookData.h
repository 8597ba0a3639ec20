#pragma once
// A small workbook to be written: sheets of typed cells, column widths and a frozen
// header row. The host writes its templates and rejected rows through it, as .xls (our
// own BIFF8 writer) or .xlsx (libxlsxwriter), chosen by the file's extension.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace excel::writer {

// Why a workbook was not written, followed by the file's path or the sheet's name.
inline constexpr std::string_view kCannotWriteFile = "无法写入文件：";
inline constexpr std::string_view kBadSheetName = "工作表名称无效：";

struct DateCell {
    double serial;  // days since 1899-12-30, as the spreadsheet counts them
};
// Empty, text, number, boolean or date.
using Cell = std::variant<std::monostate, std::string, double, bool, DateCell>;

struct SheetData {
    std::string name;
    std::vector<std::vector<Cell>> rows;  // rows[0] is row 1
    std::vector<double> widths;           // in characters, per column from 1; 0: default
    bool boldHeader = false;
    bool freezeHeader = false;  // row 1 stays in view
};

struct WorkbookData {
    std::vector<SheetData> sheets;
};

// The width in characters a text needs: two for a character of the East Asian wide
// ranges, one for others, plus a margin.
double fittingWidth(const std::string& utf8);

// A cell of either format holds at most this many characters (UTF-16 units).
inline constexpr std::size_t kCellTextUnits = 32767;

// Cuts a longer text to kCellTextUnits, on a character's boundary; true when it did.
bool cutToCell(std::string& utf8);
// The same for an .xlsx cell, which keeps less of a text holding _xHHHH_ sequences: the
// format writes each with its underscore escaped, and the escapes count against the cell.
bool cutToXlsxCell(std::string& utf8);

// A text cell that was written cut to what a cell holds (indexes from 0).
struct CutText {
    std::size_t sheet, row, column;
};

// Writes by extension (.xls or .xlsx, either case). A text longer than a cell holds is
// written cut (never left out), and returned among the cells cut, in sheet, row and
// column order; none for a workbook whose texts all fit. Raises std::runtime_error on
// any other extension and when the file cannot be written.
std::vector<CutText> writeWorkbook(const WorkbookData& book, const std::string& path);
std::vector<CutText> writeXls(const WorkbookData& book, const std::string& path);
std::vector<CutText> writeXlsx(const WorkbookData& book, const std::string& path);

}  // namespace excel::writer
