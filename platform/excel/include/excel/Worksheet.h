#pragma once
// A worksheet: Name, Cells(row, column) as its default member, Rows.Count.
#include <memory>

#include "com/Object.h"
#include "excel/InstanceState.h"
#include "excel/book/Book.h"

namespace excel {

class Worksheet : public com::Object {
public:
    enum : com::DispId { idCells = com::kDispIdValue, idName = 1, idRows = 2, idIndex = 3 };

    Worksheet(InstanceStatePtr state, std::shared_ptr<const book::Book> book, std::size_t index);

    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    // Cells(row, column) without an argument list.
    bool getByIndexes(com::DispId id, std::int32_t row, std::int32_t column, com::Variant& result) override;
    std::string_view className() const override { return "Worksheet"; }

    // The value Range.Value gives for a cell (1-based row and column).
    com::Variant cellValue(std::int32_t row, std::int32_t column) const;
    // The same, stored into `result`: a text reuses the room `result` has for one.
    void readCell(std::int32_t row, std::int32_t column, com::Variant& result) const;
    const cells::Sheet& sheet() const { return *sheet_; }
    // Rows of a worksheet in the workbook's file format: 65,536 for .xls, 1,048,576 otherwise.
    std::int32_t rowCount() const { return rowCount_; }

protected:
    std::span<const com::Member> members() const override;

private:
    InstanceStatePtr state_;
    std::shared_ptr<const book::Book> book_;
    std::size_t index_;
    std::int32_t rowCount_, columnCount_;
    const cells::Sheet* sheet_;               // owned by book_
    mutable std::int32_t reportedRow_ = 0;  // the row last reported as read
};

// Converts a reader cell to the automation value the spreadsheet returns for it.
com::Variant toVariant(const cells::CellValue& cell);

}  // namespace excel
