#pragma once
// A typed binding over the late-bound worksheet the controller hands to an importer:
// the dispids of "Cells" and "Rows" are looked up once, so a cell read is one call.
#include <cstdint>

#include "com/Object.h"

namespace qelimport {

class Worksheet {
public:
    // Raises 91 when the worksheet is none and 438 when it lacks "Cells" or "Rows".
    explicit Worksheet(com::ObjectPtr wsheet);

    // The value of cell (row, column), both counted from 1, as Range.Value gives it.
    com::Variant Cells(std::int32_t row, std::int32_t column) const;
    // The same call, the value stored into `value`: where the worksheet answers Cells
    // without an argument list (com::Object::getByIndexes), no argument is built and the
    // value is not moved on its way.
    void ReadCell(std::int32_t row, std::int32_t column, com::Variant& value) const;
    // Rows.Count: the last addressable row.
    std::int32_t RowsCount() const;

private:
    com::ObjectPtr m_wsheet;
    com::DispId m_idCells;
    com::DispId m_idRows;
};

}  // namespace qelimport
