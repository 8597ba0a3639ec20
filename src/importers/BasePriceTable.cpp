/*
 * Checks and reads a price worksheet of variable width: six fixed columns, three price columns for
 * each price type, then a remark. CheckData measures the header row and stores the number of price
 * types and the remark column; ReadData depends on both, so the check has to come first. Reading
 * turns one worksheet row into one record per price type, all sharing the row's fixed cells and
 * remark. Header mismatches and cells that are not numeric are gathered as text for the caller.
 */
#include "importers/BasePriceTable.h"

#include <vector>

#include "bindings/Worksheet.h"
#include "com/AutomationError.h"
#include "importers/HeaderTexts.h"
#include "importers/ImportSupport.h"
#include "importers/ValueTests.h"
#include "nvx/Dictionary.h"

namespace qelimport {

namespace {
constexpr const char* kSource = "QelImport.BasePriceTable";
constexpr std::int32_t kFixedColumns = 6;
// "RowNo" and the twelve entries of the header table; a price record is added to the list only at
// exactly this count.
constexpr std::int32_t kRecordKeys = 13;
constexpr std::string_view kHeaderClosing = "”。";
inline const std::string kLastColumnLineStart = "工作薄第1行最后一列不是“";
inline const std::string kGroupLine =
    "在“币别名称”列之后每一个价格类型应该对应有连续的三列：基本价、最低价和最高价。\r\n";
inline const std::string kNoPriceTypes = "表头中没有价格类型，无法读取价格。";

// Positions in the header table, which HeaderKeys must fill in the same order. The first six equal
// their worksheet column numbers, so position 0 is only a placeholder.
enum Entry : std::size_t {
    kGoodsNo = 1,
    kGoodsName,
    kAuxNo,
    kAuxName,
    kCurrencyNo,
    kCurrencyName,
    kPriceTypeNo,
    kPriceTypeName,
    kBasePrice,
    kLowestPrice,
    kHighestPrice,
    kRemark
};

const std::array<nvx::Key, 13>& HeaderKeys() {
    static const std::array<nvx::Key, 13> keys = {nvx::Key(),
                                                  nvx::Key(title::kGoodsNo),
                                                  nvx::Key(title::kGoodsName),
                                                  nvx::Key(title::kAuxNo),
                                                  nvx::Key(title::kAuxName),
                                                  nvx::Key(title::kCurrencyNo),
                                                  nvx::Key(title::kCurrencyName),
                                                  nvx::Key(title::kPriceTypeNo),
                                                  nvx::Key(title::kPriceTypeName),
                                                  nvx::Key(title::kBasePrice),
                                                  nvx::Key(title::kLowestPrice),
                                                  nvx::Key(title::kHighestPrice),
                                                  nvx::Key(title::kRemark)};
    return keys;
}

}  // namespace

BasePriceTable::BasePriceTable() : m_arrHeader(HeaderKeys()) {}

bool BasePriceTable::CheckData(com::ObjectPtr& wsheet, std::string& strReturn) {
    return TrapAndReport(kSource, [&] {
        Worksheet sheet(wsheet);
        std::string strMsg;
        AppendHeaderMismatches(strMsg, sheet, m_arrHeader, kFixedColumns, kHeaderClosing);
        // The header run: every cell after column 6 up to the first empty one.
        std::int32_t n = 0;
        while (!TestCell(1, kFixedColumns + 1 + n, sheet.Cells(1, kFixedColumns + 1 + n), EqualsEmptyText)) ++n;
        const std::string& remark = m_arrHeader[kRemark].text();
        // Column 6 + n is the last filled cell of the run. With n = 0 it is column 6 itself, the
        // last fixed column.
        const bool remarkLast = TestCell(1, kFixedColumns + n, sheet.Cells(1, kFixedColumns + n),
                                         [&](const com::Variant& v) { return TrimmedEquals(v, remark); });
        if (!remarkLast) {
            strMsg += kLastColumnLineStart;
            strMsg += remark;
            strMsg += kHeaderClosing;
            strMsg += kLineEnd;
        }
        // Groups of three, then the remark. A run of "备注" alone holds no price type
        // and could never be read, so it is rejected here rather than at reading.
        const bool groupsOk = n >= 4 && (n - 1) % 3 == 0;
        if (!groupsOk) strMsg += kGroupLine;
        // The check replaces the caller's text, whereas ReadData appends its lines to whatever is
        // already there.
        strReturn = std::move(strMsg);
        if (groupsOk) {
            // n counts the price columns and the remark. For n = 7 this gives 2 price types and
            // remark column 13, the groups starting at columns 7 and 10.
            m_lngPriceTypes = (n - 1) / 3;
            m_lngRemarkCol = 3 * m_lngPriceTypes + 7;
        }
    });
}

bool BasePriceTable::ReadData(com::ObjectPtr& wsheet, nvx::VectorPtr& vecReturn, std::string& strReturn) {
    return TrapAndReport(kSource, [&] {
        m_vecRecords = nvx::Vector::create();
        auto base = nvx::Dictionary::create();
        Worksheet sheet(wsheet);
        // Every group column and the remark column derive from this count, so a value below 1 is
        // refused before any cell is read.
        if (m_lngPriceTypes < 1) throw com::AutomationError(com::err::SubscriptOutOfRange, kSource, kNoPriceTypes);

        // The price type names: the first header cell of each group, as text, untrimmed.
        std::vector<com::Variant> names(static_cast<std::size_t>(m_lngPriceTypes) + 1);
        // Group g starts at column 3 * g + 4: 7 for the first, 10 for the second. The names are
        // the same for every row, so they are read once; element 0 stays unused.
        for (std::int32_t g = 1; g <= m_lngPriceTypes; ++g)
            names[static_cast<std::size_t>(g)] = com::Variant(TestCell(
                1, 3 * g + 4, sheet.Cells(1, 3 * g + 4), [](const com::Variant& v) { return com::toText(v); }));

        // Listed in the order of the columns within a group, so k selects both the cell and its
        // key. The pointers stay valid because they point into a static table.
        static const nvx::Key* const kPriceKeys[3] = {&HeaderKeys()[kBasePrice], &HeaderKeys()[kLowestPrice],
                                                      &HeaderKeys()[kHighestPrice]};
        const com::Variant emptyText{std::string()};
        // All thirteen keys are placed in the base record ahead, in the record's order,
        // so that every price record is cloned at its full size and only overwritten.
        base->SetValue(RowNoKey(), com::Variant());
        for (std::size_t e : {kGoodsNo, kGoodsName, kAuxNo, kAuxName, kCurrencyNo, kCurrencyName, kBasePrice,
                              kLowestPrice, kHighestPrice, kPriceTypeNo, kPriceTypeName, kRemark})
            base->SetValue(m_arrHeader[e], com::Variant());
        RowCells cells(sheet, m_lngRemarkCol);
        const std::int32_t n = sheet.RowsCount();
        for (std::int32_t r = 2; r <= n; ++r) {
            cells.Start(r);
            const bool blank1 = cells.Apply(1, IsBlank);
            const bool blank2 = cells.Apply(2, IsBlank);
            // Reading ends at the first row whose goods number and goods name are both blank; rows
            // below it are not looked at. One blank cell of the two does not end it.
            if (blank1 && blank2) break;
            cells.ReadAhead(3, m_lngRemarkCol);

            // The base record is kept from row to row: these keys are overwritten.
            base->SetValue(RowNoKey(), com::Variant(r));
            TakeColumns(*base, cells, m_arrHeader, kFixedColumns);
            const com::Variant remark = cells.Take(m_lngRemarkCol);

            // Each price type gets its own clone, taken after the row's fixed cells are in the
            // base record. With two price types, row 2 yields two records, both carrying row
            // number 2.
            for (std::int32_t g = 1; g <= m_lngPriceTypes; ++g) {
                auto price = base->Clone();
                const std::int32_t first = 3 * g + 4;
                for (std::int32_t k = 0; k < 3; ++k) {
                    com::Variant v = cells.Take(first + k);
                    // A price that is not numeric costs only its field, not the record: the key is
                    // kept with an empty value, and a line names the cell. For g = 2 and k = 1
                    // that is column 11.
                    if (IsNumeric(v)) {
                        price->SetValue(*kPriceKeys[k], std::move(v));
                    } else {
                        AppendRowLine(strReturn, r, first + k, kNotNumericFieldDropped);
                        price->SetValue(*kPriceKeys[k], com::Variant());
                    }
                }
                // No worksheet column supplies a price type number, so every record gets this same
                // text.
                price->SetValue(m_arrHeader[kPriceTypeNo], emptyText);
                price->SetValue(m_arrHeader[kPriceTypeName], names[static_cast<std::size_t>(g)]);
                price->SetValue(m_arrHeader[kRemark], remark);
                if (price->Count() == kRecordKeys) m_vecRecords->Add(com::Variant(std::move(price)));
            }
        }
        // Assigned as the last step, so an error on the way leaves the caller's list as it was.
        vecReturn = m_vecRecords->Clone();
    });
}

}  // namespace qelimport
