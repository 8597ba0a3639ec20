#pragma once
// The header titles of the three sheet layouts, each written once: a title is both the
// row-1 text an importer expects and the record key its column's values are stored under.
#include <string_view>

namespace qelimport::title {

inline constexpr std::string_view kGoodsNo = "商品编号";
inline constexpr std::string_view kGoodsCode = "商品代码";  // pharmaceutical stock count
inline constexpr std::string_view kGoodsName = "商品名称";
inline constexpr std::string_view kBarcode = "商品条码";
inline constexpr std::string_view kSpecModel = "规格型号";
inline constexpr std::string_view kAuxNo = "辅助属性编号";
inline constexpr std::string_view kAuxName = "辅助属性名称";
inline constexpr std::string_view kAux = "辅助属性";  // pharmaceutical stock count
inline constexpr std::string_view kWarehouseNo = "仓库编号";
inline constexpr std::string_view kWarehouseName = "仓库名称";
inline constexpr std::string_view kUnitNo = "单位编号";
inline constexpr std::string_view kUnitName = "单位名称";
inline constexpr std::string_view kBaseUnit = "基本单位";  // pharmaceutical stock count
inline constexpr std::string_view kBatchNo = "批号";
inline constexpr std::string_view kCountedQty = "盘点数量";
inline constexpr std::string_view kAdjustQty = "调整数量";
inline constexpr std::string_view kBookQty = "帐存数量";
inline constexpr std::string_view kReceiptDate = "收入日期";
inline constexpr std::string_view kExpiryDate = "到期日";
inline constexpr std::string_view kBalanceQty = "结存数量";
inline constexpr std::string_view kBalanceAmount = "结存金额";
inline constexpr std::string_view kSettlementAmount = "结算金额/进销差额";
inline constexpr std::string_view kCurrencyNo = "币别编号";
inline constexpr std::string_view kCurrencyName = "币别名称";
inline constexpr std::string_view kPriceTypeNo = "价格类型编号";
inline constexpr std::string_view kPriceTypeName = "价格类型名称";
inline constexpr std::string_view kBasePrice = "基本价格";
inline constexpr std::string_view kLowestPrice = "最低价格";
inline constexpr std::string_view kHighestPrice = "最高价格";
inline constexpr std::string_view kRemark = "备注";

}  // namespace qelimport::title
