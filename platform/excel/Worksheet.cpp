#include "excel/Worksheet.h"

#include "com/Progress.h"

#include "excel/ExcelErrors.h"
#include "excel/Rows.h"

namespace excel {

namespace {
const com::Member kMembers[] = {{"Cells", Worksheet::idCells},
                                {"Name", Worksheet::idName},
                                {"Rows", Worksheet::idRows},
                                {"Index", Worksheet::idIndex}};

// Cell errors travel as the SCODE of the automation error with that number (2042: #N/A).
constexpr std::uint32_t kCellErrorBase = 0x800A0000u;
}  // namespace

com::Variant toVariant(const cells::CellValue& cell) {
    switch (cell.kind) {
    case cells::CellKind::Empty: return {};
    case cells::CellKind::Text: return com::Variant(std::string(cell.text));
    case cells::CellKind::Number: return com::Variant(cell.number);
    case cells::CellKind::Boolean: return com::Variant::boolean(cell.boolean);
    case cells::CellKind::Date: return com::Variant::date(cell.number);
    case cells::CellKind::Error:
        return com::Variant::error(static_cast<std::int32_t>(kCellErrorBase | static_cast<std::uint32_t>(cell.error)));
    }
    return {};
}

// Members are initialised in declaration order, so book_ has to be declared before the fields that
// read it. It also keeps alive the sheet that sheet_ points to.
Worksheet::Worksheet(InstanceStatePtr state, std::shared_ptr<const book::Book> book, std::size_t index)
    : state_(std::move(state)),
      book_(std::move(book)),
      index_(index),
      rowCount_(static_cast<std::int32_t>(book_->maxRows())),
      columnCount_(static_cast<std::int32_t>(book_->maxColumns())),
      sheet_(&book_->sheet(index)) {}

std::span<const com::Member> Worksheet::members() const { return kMembers; }

com::Variant Worksheet::cellValue(std::int32_t row, std::int32_t column) const {
    com::Variant v;
    readCell(row, column, v);
    return v;
}

void Worksheet::readCell(std::int32_t row, std::int32_t column, com::Variant& result) const {
    if (row < 1 || row > rowCount_ || column < 1 || column > columnCount_)
        throw com::AutomationError(kApplicationDefined, kErrorSource);
    // Once per row visited, not per cell: the importers read a row's cells together.
    if (row != reportedRow_) {
        reportedRow_ = row;
        com::reportProgress(com::ProgressKind::RowsRead, row, sheet_->lastRow());
    }
    // Straight from the stored cell: this runs once per cell of every import.
    cells::StoredCell c;
    if (!sheet_->find(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column), c)) {
        result = com::Variant();
        return;
    }
    switch (c.kind()) {
    case cells::CellKind::Text: result.assignText(sheet_->strings().at(c.lo)); return;
    case cells::CellKind::Number: result = com::Variant(c.number()); return;
    case cells::CellKind::Date: result = com::Variant::date(c.number()); return;
    case cells::CellKind::Boolean: result = com::Variant::boolean(c.lo != 0); return;
    case cells::CellKind::Error: result = com::Variant::error(static_cast<std::int32_t>(kCellErrorBase | c.lo)); return;
    case cells::CellKind::Empty: break;
    }
    result = com::Variant();
}

// False tells the caller that this shortcut does not serve the member, and result is left
// untouched; a bad position throws instead.
bool Worksheet::getByIndexes(com::DispId id, std::int32_t row, std::int32_t column, com::Variant& result) {
    if (id != idCells) return false;
    requireRunning(*state_);
    readCell(row, column, result);
    return true;
}

com::Variant Worksheet::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    requireRunning(*state_);
    // The importers call Cells once per cell with two integers: keep that path short.
    if (id == idCells && args.size() == 2 && kind != com::InvokeKind::PropertyPut) {
        const com::Variant& r = args[0].get();
        const com::Variant& c = args[1].get();
        if (r.type() == com::VarType::I4 && c.type() == com::VarType::I4) return cellValue(r.i4(), c.i4());
    }
    if (kind == com::InvokeKind::PropertyPut || kind == com::InvokeKind::PropertyPutRef)
        throw com::AutomationError(com::err::MemberNotFound, std::string(className()));
    switch (id) {
    case idCells: expectArgs(args, 2, 2); return cellValue(com::toInt32(args[0].get()), com::toInt32(args[1].get()));
    case idName: expectArgs(args, 0, 0); return com::Variant(sheet().name());
    // The count is the height of the format's grid, not the number of filled rows: 65536 for .xls,
    // 1048576 otherwise.
    case idRows: expectArgs(args, 0, 0); return com::Variant(std::make_shared<Rows>(state_, rowCount_));
    case idIndex: expectArgs(args, 0, 0); return com::Variant(static_cast<std::int32_t>(index_ + 1));
    default: raiseMemberNotFound();
    }
}

}  // namespace excel
