#pragma once
// What the three importers share beside the value tests: the message composites, the
// error trap at the operation boundary, and a row's cells read at most once each.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/Worksheet.h"
#include "com/AutomationError.h"
#include "com/HeapAdvice.h"
#include "com/Variant.h"
#include "nvx/Dictionary.h"
#include "nvx/Key.h"
#include "nvx/Vector.h"

namespace qelimport {

// Header lines: "工作薄第1行第" + column + "列不是“" + expected + closing + CR LF.
inline constexpr std::string_view kHeaderLineStart = "工作薄第1行第";
inline constexpr std::string_view kHeaderLineMiddle = "列不是“";
inline constexpr std::string_view kLineEnd = "\r\n";
// Row lines: "第" + row + "行第" + column + problem + CR LF.
inline constexpr std::string_view kRowLineStart = "第";
inline constexpr std::string_view kRowLineMiddle = "行第";
// What becomes of the field or the row a line speaks of; whoever reads the lines back
// looks for these.
inline constexpr std::string_view kFieldDropped = "该字段将被舍弃";
inline constexpr std::string_view kRowDropped = "该行将被舍弃";
inline const std::string kNotNumericFieldDropped = "列应该为数值。如果继续导入," + std::string(kFieldDropped) + "。";
inline const std::string kNotNumericRowDropped = "列应该为数值，如果继续导入," + std::string(kRowDropped) + "。";
inline const std::string kNotDateRowDropped = "列应该为日期值，如果继续导入," + std::string(kRowDropped) + "。";

// An error value where a value test needs the cell's text: "第3行第7列的值是错误值（#DIV/0!），无法读取。"
inline constexpr std::string_view kErrorValueMiddle = "列的值是错误值（";
inline constexpr std::string_view kErrorValueEnd = "），无法读取。";

void AppendHeaderLine(std::string& text, std::int32_t column, std::string_view expected, std::string_view closing);
// Compares the trimmed row-1 cells of columns 1..lastColumn with header entries 1..lastColumn
// and appends a header line for every mismatch, in column order.
void AppendHeaderMismatches(std::string& text, const Worksheet& sheet, std::span<const nvx::Key> header,
                            std::int32_t lastColumn, std::string_view closing);

// The first key of every record.
const nvx::Key& RowNoKey();
void AppendRowLine(std::string& text, std::int32_t row, std::int32_t column, std::string_view problem);

// Hands the error being handled to the host's error reporter. For use in a catch block;
// never throws, since its callers are already on their way out.
void ReportCurrentError(const char* source) noexcept;

// What the worksheet shows for an error value: "#DIV/0!", "#N/A" ...
std::string ErrorValueText(const com::Variant& value);

// The error `raised` by a value test, described by the cell it could not read: the
// cell's place and the error value it shows. Number and source stay those of `raised`.
com::AutomationError ErrorValueInCell(const com::AutomationError& raised, std::int32_t row, std::int32_t column,
                                      const com::Variant& value);

// Applies a value test (IsBlank, TrimmedEquals ...) to the cell (row, column). An error
// value has no text form, so a test that needs one raises; the import still stops there,
// but the error names the cell and what it shows instead of a bare "type mismatch".
template <class Test>
auto TestCell(std::int32_t row, std::int32_t column, const com::Variant& value, Test&& test) {
    try {
        return test(value);
    } catch (const com::AutomationError& e) {
        if (value.type() != com::VarType::Error) throw;
        throw ErrorValueInCell(e, row, column, value);
    }
}

// The boundary of every importer operation: runs `body` and answers True, or, when
// anything is raised, hands the error to the host's error reporter and answers False.
// Nothing escapes to the caller.
template <class Body>
bool TrapAndReport(const char* source, Body&& body) noexcept {
    try {
        body();
        return true;
    } catch (...) {
        ReportCurrentError(source);
        return false;
    }
}

// The cells of one row, each read from the worksheet at most once.
class RowCells {
public:
    RowCells(const Worksheet& sheet, std::int32_t lastColumn)
        : m_sheet(sheet),
          m_values(static_cast<std::size_t>(lastColumn) + 1),
          m_read(static_cast<std::size_t>(lastColumn) + 1, 0) {}

    void Start(std::int32_t row) {
        m_row = row;
        com::noteHeapGrowth();
        std::fill(m_read.begin(), m_read.end(), std::uint8_t{0});
    }
    std::int32_t Row() const { return m_row; }
    const com::Variant& operator()(std::int32_t column) {
        auto i = static_cast<std::size_t>(column);
        // Columns 1..lastColumn: anything else is a layout fault of the caller, and
        // would read and write past the cache.
        assert(column >= 1 && i < m_values.size());
        if (!m_read[i]) {
            m_sheet.ReadCell(m_row, column, m_values[i]);
            m_read[i] = 1;
        }
        return m_values[i];
    }
    // Reads columns first..last that are not read yet, in column order: the sheet's
    // own lookup is cheapest for the cell after the one it found last.
    void ReadAhead(std::int32_t first, std::int32_t last, std::int32_t skipA = 0, std::int32_t skipB = 0) {
        for (std::int32_t c = first; c <= last; ++c)
            if (c != skipA && c != skipB) (*this)(c);
    }
    // A value test of the row's cell in `column` (TestCell).
    template <class Test>
    auto Apply(std::int32_t column, Test&& test) {
        return TestCell(m_row, column, (*this)(column), std::forward<Test>(test));
    }
    // The value, moved out; a later use of the column reads the cell again.
    com::Variant Take(std::int32_t column) {
        (*this)(column);
        auto i = static_cast<std::size_t>(column);
        m_read[i] = 0;
        return std::move(m_values[i]);
    }

private:
    // The rows read become records held in memory: while they are read, the heap they
    // grow is taken in huge pages (com/HeapAdvice.h), checked once per row.
    com::HugeHeapScope m_hugeHeap;
    const Worksheet& m_sheet;
    std::int32_t m_row = 0;
    std::vector<com::Variant> m_values;
    std::vector<std::uint8_t> m_read;  // bytes, not bits: tested for every cell
};

// Sets the record's header entries 1..lastColumn to the row's cells of the same columns,
// moved out of the row.
void TakeColumns(nvx::Dictionary& record, RowCells& cells, std::span<const nvx::Key> header, std::int32_t lastColumn);

// Adds the working record to `records` when it holds all `keys` keys (a title named
// twice in the layout leaves it short) and leaves it empty either way: the entries
// move to the added record, nothing is copied.
void AddWholeRecord(nvx::Vector& records, nvx::Dictionary& record, std::int32_t keys);

}  // namespace qelimport
