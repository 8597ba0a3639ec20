/*
 * Checks and reads the opening stock sheet: CheckData compares row 1 with the twelve titles, and
 * ReadData turns the rows from 2 on into records keyed by those titles. For each row ReadData
 * first looks for the end of the data, then runs the test chain, then moves the cells into one
 * reused working record. It does not check the header itself.
 */
#include "importers/InitialTable.h"

#include "bindings/Worksheet.h"
#include "importers/HeaderTexts.h"
#include "importers/ImportSupport.h"
#include "importers/ValueTests.h"
#include "nvx/Dictionary.h"

namespace qelimport {

namespace {
constexpr const char* kSource = "QelImport.InitialTable";
constexpr std::int32_t kColumns = 12;
constexpr std::int32_t kRecordKeys = 13;  // "RowNo" and the twelve titles
constexpr std::string_view kHeaderClosing = "”";

// Interned once for the process: every record shares these key texts.
const std::array<nvx::Key, 13>& HeaderKeys() {
    // Entry 0 is a filler that makes the index equal to the sheet column: keys[7] is the receipt
    // date, column 7. The order must agree with the sheet and with the column numbers in
    // kRowTests.
    static const std::array<nvx::Key, 13> keys = {nvx::Key(),
                                                  nvx::Key(title::kGoodsNo),
                                                  nvx::Key(title::kGoodsName),
                                                  nvx::Key(title::kAuxNo),
                                                  nvx::Key(title::kAuxName),
                                                  nvx::Key(title::kWarehouseNo),
                                                  nvx::Key(title::kWarehouseName),
                                                  nvx::Key(title::kReceiptDate),
                                                  nvx::Key(title::kBatchNo),
                                                  nvx::Key(title::kExpiryDate),
                                                  nvx::Key(title::kBalanceQty),
                                                  nvx::Key(title::kBalanceAmount),
                                                  nvx::Key(title::kSettlementAmount)};
    return keys;
}

// The validation chain of a data row, in its order: the first failure rejects the row.
struct RowTest {
    std::int32_t column;
    bool date;  // date or empty; otherwise numeric
};
// A row that fails in both columns 9 and 7 gets a line for column 9 alone, since the chain stops
// at its first failure.
constexpr RowTest kRowTests[] = {{9, true}, {7, true}, {10, false}, {11, false}, {12, false}};
}  // namespace

InitialTable::InitialTable() : m_arrHeader(HeaderKeys()) {}

bool InitialTable::CheckData(com::ObjectPtr& wsheet, std::string& strReturn) {
    return TrapAndReport(kSource, [&] {
        Worksheet sheet(wsheet);
        // Filled aside and moved over at the end, so an error raised midway cannot leave half a
        // message in strReturn.
        std::string strMsg;
        AppendHeaderMismatches(strMsg, sheet, m_arrHeader, kColumns, kHeaderClosing);
        strReturn = std::move(strMsg);
    });
}

bool InitialTable::ReadData(com::ObjectPtr& wsheet, nvx::VectorPtr& vecReturn, std::string& strReturn) {
    return TrapAndReport(kSource, [&] {
        m_vecRecords = nvx::Vector::create();
        Worksheet sheet(wsheet);
        RowCells cells(sheet, kColumns);
        auto record = nvx::Dictionary::create();  // the working record
        const std::int32_t n = sheet.RowsCount();
        for (std::int32_t r = 2; r <= n; ++r) {
            cells.Start(r);
            // Both key cells are read, whatever the first one holds.
            cells.ReadAhead(1, 2);
            // Both results are taken before the && so that an error value in either key cell
            // raises; a short circuit would pass over column 1 whenever column 2 is filled.
            const bool blank2 = cells.Apply(2, IsBlank);
            const bool blank1 = cells.Apply(1, IsBlank);
            // The first row with both key cells blank ends the reading, even if filled rows
            // follow. One filled key cell is enough to go on.
            if (blank2 && blank1) break;
            cells.ReadAhead(3, kColumns);

            bool rejected = false;
            for (const RowTest& t : kRowTests) {
                // An error value fares differently by kind of test: IsNumeric answers false and
                // the row is dropped, while EqualsEmptyText raises and the whole reading stops.
                const bool ok = cells.Apply(t.column, [&](const com::Variant& v) {
                    return t.date ? (IsDate(v) || EqualsEmptyText(v)) : IsNumeric(v);
                });
                if (!ok) {
                    AppendRowLine(strReturn, r, t.column, t.date ? kNotDateRowDropped : kNotNumericRowDropped);
                    rejected = true;
                    break;
                }
            }
            if (rejected) continue;

            record->SetValue(RowNoKey(), com::Variant(r));
            TakeColumns(*record, cells, m_arrHeader, kColumns);
            AddWholeRecord(*m_vecRecords, *record, kRecordKeys);
        }
        vecReturn = m_vecRecords->Clone();
    });
}

}  // namespace qelimport
