// Fuzz target: a workbook from arbitrary bytes, then every cell of every sheet.
// Any input must give a workbook or a ReadError: no crash, hang or runaway allocation.
#include <cstddef>
#include <cstdint>

#include "excel/xls/BiffWorkbook.h"
#include "excel/cells/ReadError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto wb = xls::BiffWorkbook::fromBytes({data, size}, "Sheet1");
        std::size_t sum = 0;
        for (std::size_t s = 0; s < wb->sheetCount(); ++s) {
            const cells::Sheet& sheet = wb->sheet(s);
            wb->findSheet(sheet.name());
            for (const cells::StoredCell& c : sheet.cells()) {
                std::uint32_t row = c.row() + 1, col = c.column() + 1;
                cells::CellValue v = sheet.cell(row, col);
                sum += v.text.size() + static_cast<std::size_t>(v.kind);
                sheet.cell(row, col + 1);  // a neighbour, often a miss
            }
            sheet.cell(sheet.lastRow(), sheet.lastColumn());
        }
        return sum == static_cast<std::size_t>(-1);
    } catch (const cells::ReadError&) {
        return 0;
    }
}
