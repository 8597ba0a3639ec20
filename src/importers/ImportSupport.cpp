/*
 * Words the message lines, moves a tested row into records and turns raised errors into readable
 * ones. AppendHeaderMismatches serves the header check; for data rows a caller either appends a
 * row line or lets TakeColumns fill a working record, which AddWholeRecord then hands over or
 * empties. An error raised while testing an error value is reworded by ErrorValueInCell, and what
 * reaches an operation's boundary ends in ReportCurrentError.
 */
#include "importers/ImportSupport.h"

#include "com/AutomationError.h"
#include "common/QELPublic.h"
#include "importers/ValueTests.h"

namespace qelimport {

void AppendHeaderLine(std::string& text, std::int32_t column, std::string_view expected, std::string_view closing) {
    text += kHeaderLineStart;
    text += std::to_string(column);
    text += kHeaderLineMiddle;
    text += expected;
    text += closing;
    text += kLineEnd;
}

namespace {
// "第" + row + "行第" + column: the cell a row line or an error speaks of.
void AppendCellPlace(std::string& text, std::int32_t row, std::int32_t column) {
    text += kRowLineStart;
    text += std::to_string(row);
    text += kRowLineMiddle;
    text += std::to_string(column);
}
}  // namespace

void AppendRowLine(std::string& text, std::int32_t row, std::int32_t column, std::string_view problem) {
    AppendCellPlace(text, row, column);
    text += problem;
    text += kLineEnd;
}

void TakeColumns(nvx::Dictionary& record, RowCells& cells, std::span<const nvx::Key> header, std::int32_t lastColumn) {
    // Entry 0 of the header is passed over, so key c belongs to sheet column c. Take moves the
    // value out, so the row's tests must be finished first; a later test would read the sheet
    // again.
    for (std::int32_t c = 1; c <= lastColumn; ++c) record.SetValue(header[static_cast<std::size_t>(c)], cells.Take(c));
}

void AddWholeRecord(nvx::Vector& records, nvx::Dictionary& record, std::int32_t keys) {
    if (record.Count() == keys)
        records.Add(com::Variant(record.CloneAndRemoveAll()));
    else
        record.RemoveAll();
}

namespace {
struct ErrorValueName {
    std::int32_t number;
    const char* text;
};
constexpr ErrorValueName kErrorValueNames[] = {{2000, "#NULL!"}, {2007, "#DIV/0!"}, {2015, "#VALUE!"}, {2023, "#REF!"},
                                               {2029, "#NAME?"}, {2036, "#NUM!"},   {2042, "#N/A"}};
}  // namespace

std::string ErrorValueText(const com::Variant& value) {
    // A cell error travels as the automation error of its number (0x800A07D7: 2007).
    const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(value.scode()) & 0xFFFFu);
    // A number missing from the table falls through: 0x800A0802 leaves 0x0802, so the text is
    // "Error 2050".
    for (const ErrorValueName& e : kErrorValueNames)
        if (e.number == number) return e.text;
    return "Error " + std::to_string(number);  // as an unknown error value shows as text
}

com::AutomationError ErrorValueInCell(const com::AutomationError& raised, std::int32_t row, std::int32_t column,
                                      const com::Variant& value) {
    std::string text;
    AppendCellPlace(text, row, column);
    text += kErrorValueMiddle;
    text += ErrorValueText(value);
    text += kErrorValueEnd;
    return com::AutomationError(raised.number(), raised.source(), std::move(text));
}

void ReportCurrentError(const char* source) noexcept {
    // The function is noexcept, so an exception leaving it would end the process; the trap covers
    // both currentError and the reporter.
    try {
        ReportError(com::currentError(source));
    } catch (...) {
        // A reporter that cannot be reached leaves nobody to tell; the operation
        // still ends with False.
    }
}

void AppendHeaderMismatches(std::string& text, const Worksheet& sheet, std::span<const nvx::Key> header,
                            std::int32_t lastColumn, std::string_view closing) {
    for (std::int32_t c = 1; c <= lastColumn; ++c) {
        const std::string& expected = header[static_cast<std::size_t>(c)].text();
        // Row 1 is passed along so that an error value in a header cell is reported with its
        // place. Such a raise leaves the loop at once, with the lines of earlier columns already
        // in text.
        const bool same =
            TestCell(1, c, sheet.Cells(1, c), [&](const com::Variant& v) { return TrimmedEquals(v, expected); });
        if (!same) AppendHeaderLine(text, c, expected, closing);
    }
}

const nvx::Key& RowNoKey() {
    static const nvx::Key key("RowNo");
    return key;
}

}  // namespace qelimport
