#pragma once
// An open workbook of any format the spreadsheet reads: its worksheets in workbook
// order, their texts, and the grid of its format. The .xls reader keeps its own
// workbook; the other readers build their sheets here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "excel/cells/Sheet.h"
#include "excel/cells/StringPool.h"
#include "excel/xls/BiffWorkbook.h"

namespace book {

enum class Format { Xls, Xlsx, Xlsb, Ods, Text };

class Book {
public:
    explicit Book(Format format);
    static std::unique_ptr<Book> fromXls(std::unique_ptr<const xls::BiffWorkbook> workbook);

    Format format() const { return format_; }
    // The grid of the format: 65,536 rows by 256 columns for .xls, 1,048,576 by 16,384 otherwise.
    std::uint32_t maxRows() const { return format_ == Format::Xls ? 65536u : 1048576u; }
    std::uint32_t maxColumns() const { return format_ == Format::Xls ? 256u : 16384u; }

    std::size_t sheetCount() const { return sheets_.size(); }
    const cells::Sheet& sheet(std::size_t index) const { return *sheets_[index]; }
    // Index of the sheet of that name (without regard to ASCII case), or -1.
    long findSheet(const std::string& name) const;

    // Building, by a reader.
    cells::StringPool& strings() { return *pool_; }
    cells::Sheet& addSheet(std::string name);

private:
    Format format_;
    std::unique_ptr<cells::StringPool> pool_;
    std::vector<std::unique_ptr<cells::Sheet>> own_;
    std::unique_ptr<const xls::BiffWorkbook> xls_;
    std::vector<const cells::Sheet*> sheets_;
};

// Excel's error values by their text (#DIV/0! -> 2007), or 0 for another text.
int errorCodeOfText(std::string_view text);

// An ISO 8601 date, date and time, or time of day ("2005-06-30", "2005-06-30T08:15:00",
// "08:15:00") as an OLE date; false for anything else.
bool isoToOleDate(std::string_view text, double& ole);

}  // namespace book
