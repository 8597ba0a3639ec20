#pragma once
// The records the worked examples give, the same whether the sheet is a fake one
// (InitialTableTest, BasePriceTableTest) or a workbook read by the spreadsheet
// (FixtureTest: initial_worked.xls, baseprice_worked.xls).
#include "ImporterFakes.h"

namespace importer_tests {

// The opening stock example's one kept row (row 2).
inline Entries openingStockWorkedRecord() {
    return {{"RowNo", Variant(std::int32_t{2})},
            {"商品编号", "G01"},
            {"商品名称", "Pen"},
            {"辅助属性编号", {}},
            {"辅助属性名称", {}},
            {"仓库编号", "W1"},
            {"仓库名称", "Store"},
            {"收入日期", Date(2004, 1, 5)},
            {"批号", "B7"},
            {"到期日", Date(2005, 6, 30)},
            {"结存数量", 120.0},
            {"结存金额", 360.0},
            {"结算金额/进销差额", 360.0}};
}

// The base price example's row 2, one record per price type.
inline Entries basePriceWorkedRecord(Variant base, Variant low, Variant high, const char* priceType) {
    return {{"RowNo", Variant(std::int32_t{2})},
            {"商品编号", "A001"},
            {"商品名称", "螺钉"},
            {"辅助属性编号", {}},
            {"辅助属性名称", {}},
            {"币别编号", "RMB"},
            {"币别名称", "人民币"},
            {"基本价格", std::move(base)},
            {"最低价格", std::move(low)},
            {"最高价格", std::move(high)},
            {"价格类型编号", Variant("")},
            {"价格类型名称", Variant(priceType)},
            {"备注", "新价"}};
}

}  // namespace importer_tests
