/*
 * Checks and reads a stock count worksheet that comes in a standard and a pharmaceutical layout,
 * picked by the host's edition flag. The flag is fetched at construction, at the header check and
 * again for each row that passes the quantity test, and the table of record keys is switched along
 * with it. ReadData starts with the flag left by the last fetch and uses it to choose which cells
 * to read and test. Both layouts end in records of the same size, handed to the caller as a clone
 * of the collected list.
 */
#include "importers/CheckData.h"

#include "bindings/Worksheet.h"
#include "common/MMTS.h"
#include "importers/HeaderTexts.h"
#include "importers/ImportSupport.h"
#include "importers/ValueTests.h"
#include "nvx/Dictionary.h"

namespace qelimport {

namespace {
constexpr const char* kSource = "QelImport.CheckData";
constexpr std::int32_t kRecordKeys = 15;  // "RowNo" and fourteen entries
constexpr std::string_view kHeaderClosing = "”";

using Table = std::array<nvx::Key, 15>;

// Entry n is the title of worksheet column n, so this layout can be compared and copied by a plain
// run over columns 1 to 14.
const Table& StandardTable() {
    static const Table t = {nvx::Key(),
                            nvx::Key(title::kBarcode),
                            nvx::Key(title::kGoodsNo),
                            nvx::Key(title::kGoodsName),
                            nvx::Key(title::kSpecModel),
                            nvx::Key(title::kAuxNo),
                            nvx::Key(title::kAuxName),
                            nvx::Key(title::kWarehouseNo),
                            nvx::Key(title::kWarehouseName),
                            nvx::Key(title::kUnitNo),
                            nvx::Key(title::kUnitName),
                            nvx::Key(title::kBatchNo),
                            nvx::Key(title::kCountedQty),
                            nvx::Key(title::kAdjustQty),
                            nvx::Key(title::kBookQty)};
    return t;
}

// Entries keep the meaning they have in the standard table, but 2, 6 and 10 carry other titles.
// Here an entry number is not a column number; kGspHeader and the assignments in ReadData hold the
// mapping.
const Table& GspTable() {
    static const Table t = {nvx::Key(),
                            nvx::Key(title::kBarcode),
                            nvx::Key(title::kGoodsCode),
                            nvx::Key(title::kGoodsName),
                            nvx::Key(title::kSpecModel),
                            nvx::Key(title::kAuxNo),
                            nvx::Key(title::kAux),
                            nvx::Key(title::kWarehouseNo),
                            nvx::Key(title::kWarehouseName),
                            nvx::Key(title::kUnitNo),
                            nvx::Key(title::kBaseUnit),
                            nvx::Key(title::kBatchNo),
                            nvx::Key(title::kCountedQty),
                            nvx::Key(title::kAdjustQty),
                            nvx::Key(title::kBookQty)};
    return t;
}

// Pharmaceutical layout: worksheet column compared with table entry, in this order.
struct Compared {
    std::int32_t column;
    std::size_t entry;
};
// The pair {4, 6} means that column 4 must carry the title in entry 6. Columns 5, 6 and 8 are read
// later without a header comparison. Mismatch lines appear in this order, so one for column 12
// comes last.
constexpr Compared kGspHeader[] = {{1, 2}, {2, 3}, {3, 4}, {4, 6}, {7, 10}, {9, 12}, {10, 13}, {12, 11}};

// The quantities a row must carry as numbers: counted, then adjustment. They sit in
// columns 12 and 13 of the standard layout and in 9 and 10 of the pharmaceutical one,
// whose column 12 is the batch number.
constexpr std::int32_t kStandardQuantities[] = {12, 13};
// Must stay the same length as kStandardQuantities: ReadData picks one of the two in a conditional
// expression, and arrays of different lengths would decay to pointers that its loop cannot walk.
constexpr std::int32_t kGspQuantities[] = {9, 10};
constexpr std::int32_t kLastColumn = 14;
}  // namespace

CheckDataTable::CheckDataTable() { Initialize(); }

// The qualifier is needed: unqualified, the name would find this member instead of the shared
// function that queries the host.
bool CheckDataTable::isGspVersion() const { return com::toBool(qelimport::isGspVersion()); }

void CheckDataTable::SetGspColumns() { m_arrHeader = GspTable(); }
void CheckDataTable::SetStandardColumns() { m_arrHeader = StandardTable(); }

// Nothing is trapped here, so a flag that cannot be read makes the constructor throw, and no
// importer comes into being. Import::DoImport catches that error and reports it.
void CheckDataTable::Initialize() {
    m_blnGsp = isGspVersion();
    if (m_blnGsp)
        SetGspColumns();
    else
        SetStandardColumns();
}

bool CheckDataTable::CheckData(com::ObjectPtr& wsheet, std::string& strReturn) {
    return TrapAndReport(kSource, [&] {
        // Fetched again because the flag may have changed since construction; the header is judged
        // by the layout valid now.
        m_blnGsp = isGspVersion();
        std::string strMsg;
        Worksheet sheet(wsheet);
        if (m_blnGsp) {
            SetGspColumns();
            for (const Compared& k : kGspHeader) {
                const std::string& expected = m_arrHeader[k.entry].text();
                const bool same = TestCell(1, k.column, sheet.Cells(1, k.column),
                                           [&](const com::Variant& v) { return TrimmedEquals(v, expected); });
                if (!same) AppendHeaderLine(strMsg, k.column, expected, kHeaderClosing);
            }
        } else {
            // The standard table itself: the one left by an earlier read may be the
            // pharmaceutical one when the flag has changed since.
            SetStandardColumns();
            AppendHeaderMismatches(strMsg, sheet, m_arrHeader, kLastColumn, kHeaderClosing);
        }
        strReturn = std::move(strMsg);
    });
}

bool CheckDataTable::ReadData(com::ObjectPtr& wsheet, nvx::VectorPtr& vecReturn, std::string& strReturn) {
    return TrapAndReport(kSource, [&] {
        m_vecRecords = nvx::Vector::create();
        Worksheet sheet(wsheet);
        RowCells cells(sheet, kLastColumn);
        // One record serves all rows, so each accepted row has to overwrite all fifteen keys; a
        // key left out would carry the previous row's value.
        auto record = nvx::Dictionary::create();  // the working record
        // Stands in for the barcode and the auxiliary attribute number, which have no column in
        // the pharmaceutical layout.
        const com::Variant zero(std::int16_t{0});
        const std::int32_t n = sheet.RowsCount();
        for (std::int32_t r = 2; r <= n; ++r) {
            cells.Start(r);
            cells.ReadAhead(1, 3);
            const bool blank1 = cells.Apply(1, IsBlank);
            const bool blank3 = cells.Apply(3, IsBlank);
            const bool blank2 = cells.Apply(2, IsBlank);
            // Reading ends at the first row with columns 1, 2 and 3 all blank. A row with any one
            // of them filled goes on to the quantity test.
            if (blank1 && blank3 && blank2) break;
            // Columns 11 and 13 are not part of the pharmaceutical layout: never read.
            if (m_blnGsp)
                cells.ReadAhead(4, 12, 11);
            else
                cells.ReadAhead(4, kLastColumn);

            // The quantities of the layout known so far; the flag is read again only
            // for a row that passes, so a rejected row costs no query.
            bool rejected = false;
            // Only the first failing quantity is reported. In the standard layout, a row with text
            // in both 12 and 13 gets one line, for column 12.
            for (std::int32_t c : m_blnGsp ? kGspQuantities : kStandardQuantities) {
                if (!IsNumeric(cells(c))) {
                    AppendRowLine(strReturn, r, c, kNotNumericRowDropped);
                    rejected = true;
                    break;
                }
            }
            // A bad quantity drops the whole row, unlike a bad price in the price table, but
            // reading goes on with the next row.
            if (rejected) continue;

            record->SetValue(RowNoKey(), com::Variant(r));
            Initialize();
            m_blnGsp = isGspVersion();
            if (m_blnGsp) {
                SetGspColumns();
                const Table& h = m_arrHeader;
                record->SetValue(h[1], zero);           // 商品条码
                record->SetValue(h[2], cells.Take(1));  // 商品代码
                record->SetValue(h[3], cells.Take(2));  // 商品名称
                record->SetValue(h[4], cells.Take(3));  // 规格型号
                record->SetValue(h[5], zero);           // 辅助属性编号
                record->SetValue(h[6], cells.Take(4));  // 辅助属性
                record->SetValue(h[7], cells.Take(5));  // 仓库编号
                record->SetValue(h[8], cells.Take(6));  // 仓库名称
                // Column 7 fills two entries, so it is taken once, copied into the first and moved
                // into the second. Moving it first would leave nothing dependable to copy.
                com::Variant unit = cells.Take(7);
                record->SetValue(h[9], unit);              // 单位编号
                record->SetValue(h[10], std::move(unit));  // 基本单位
                // From here entries and columns run in different orders: entry 12, the counted
                // quantity, comes from column 9, and entry 14, the book quantity, from column 8.
                // Entries 12 and 13 use the columns tested through kGspQuantities.
                record->SetValue(h[11], cells.Take(12));   // 批号
                record->SetValue(h[12], cells.Take(9));    // 盘点数量
                record->SetValue(h[13], cells.Take(10));   // 调整数量
                record->SetValue(h[14], cells.Take(8));    // 帐存数量
            } else {
                TakeColumns(*record, cells, m_arrHeader, kLastColumn);
            }
            AddWholeRecord(*m_vecRecords, *record, kRecordKeys);
        }
        // The caller's list is replaced only once all rows are through; an error before this point
        // leaves it unchanged.
        vecReturn = m_vecRecords->Clone();
    });
}

}  // namespace qelimport
