/*
 * Reads cell values and the row count from a late-bound worksheet. The constructor resolves two
 * dispids, each read invokes by id, and a range answer is replaced by its value.
 */
#include "bindings/Worksheet.h"

#include <utility>

namespace qelimport {

// Members initialise in declaration order, so requireObject rejects a missing worksheet before
// m_idRows dereferences it.
Worksheet::Worksheet(com::ObjectPtr wsheet)
    : m_wsheet(std::move(wsheet)),
      m_idCells(com::requireObject(m_wsheet)->getIdsOfNames("Cells")),
      m_idRows(m_wsheet->getIdsOfNames("Rows")) {}

namespace {
// A spreadsheet that answers Cells with a range object: its default member is the value.
void RangeToValue(com::Variant& v) {
    if (v.isObject()) {
        // This reference keeps the range alive while v, which held it, is overwritten.
        const com::ObjectPtr range = com::requireObject(v.object());
        v = range->invoke(com::kDispIdValue, com::InvokeKind::PropertyGet, {});
    }
}
}  // namespace

com::Variant Worksheet::Cells(std::int32_t row, std::int32_t column) const {
    com::Arg args[2] = {com::Variant(row), com::Variant(column)};
    com::Variant v = m_wsheet->invoke(m_idCells, com::InvokeKind::PropertyGet, args);
    RangeToValue(v);
    return v;
}

void Worksheet::ReadCell(std::int32_t row, std::int32_t column, com::Variant& value) const {
    if (m_wsheet->getByIndexes(m_idCells, row, column, value)) {
        RangeToValue(value);
        return;
    }
    // Reached when getByIndexes declines; Cells then builds the argument list.
    value = Cells(row, column);
}

std::int32_t Worksheet::RowsCount() const {
    com::Variant rows = m_wsheet->invoke(m_idRows, com::InvokeKind::PropertyGet, {});
    return com::toInt32(com::getProperty(com::requireObject(rows.objectOrNull()), "Count"));
}

}  // namespace qelimport
