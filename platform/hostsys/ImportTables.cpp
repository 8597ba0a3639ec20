#include "hostsys/ImportTables.h"

#include "hostsys/BatchSchema.h"

namespace hostsys {

namespace {
using CT = sql::ColumnType;

// The order of entries is the order of columns in the INSERT text, so values must be bound in this
// order, after batch_id, record_no and row_no.
constexpr ImportColumn kBasePrice[] = {
    {"goods_code", CT::Text, {"商品编号"}},          {"goods_name", CT::Text, {"商品名称"}},
    {"aux_attr_code", CT::Text, {"辅助属性编号"}},   {"aux_attr_name", CT::Text, {"辅助属性名称"}},
    {"currency_code", CT::Text, {"币别编号"}},       {"currency_name", CT::Text, {"币别名称"}},
    {"price_type_code", CT::Text, {"价格类型编号"}}, {"price_type_name", CT::Text, {"价格类型名称"}},
    {"base_price", CT::Numeric, {"基本价格"}},       {"lowest_price", CT::Numeric, {"最低价格"}},
    {"highest_price", CT::Numeric, {"最高价格"}},    {"remark", CT::Text, {"备注"}},
};

constexpr ImportColumn kOpeningStock[] = {
    {"goods_code", CT::Text, {"商品编号"}},        {"goods_name", CT::Text, {"商品名称"}},
    {"aux_attr_code", CT::Text, {"辅助属性编号"}}, {"aux_attr_name", CT::Text, {"辅助属性名称"}},
    {"warehouse_code", CT::Text, {"仓库编号"}},    {"warehouse_name", CT::Text, {"仓库名称"}},
    {"receipt_date", CT::Timestamp, {"收入日期"}}, {"batch_no", CT::Text, {"批号"}},
    {"expiry_date", CT::Timestamp, {"到期日"}},    {"balance_qty", CT::Numeric, {"结存数量"}},
    {"balance_amount", CT::Numeric, {"结存金额"}}, {"settlement_amount", CT::Numeric, {"结算金额/进销差额"}},
};

// Some columns list two keys, tried in turn: goods_code is looked up under "商品编号" first and then
// under "商品代码".
constexpr ImportColumn kStockCount[] = {
    {"barcode", CT::Text, {"商品条码"}},
    {"goods_code", CT::Text, {"商品编号", "商品代码"}},
    {"goods_name", CT::Text, {"商品名称"}},
    {"spec_model", CT::Text, {"规格型号"}},
    {"aux_attr_code", CT::Text, {"辅助属性编号"}},
    {"aux_attr_name", CT::Text, {"辅助属性名称", "辅助属性"}},
    {"warehouse_code", CT::Text, {"仓库编号"}},
    {"warehouse_name", CT::Text, {"仓库名称"}},
    {"unit_code", CT::Text, {"单位编号"}},
    {"unit_name", CT::Text, {"单位名称", "基本单位"}},
    {"batch_no", CT::Text, {"批号"}},
    {"counted_qty", CT::Numeric, {"盘点数量"}},
    {"adjust_qty", CT::Numeric, {"调整数量"}},
    {"book_qty", CT::Numeric, {"帐存数量"}},
};

// The accessors below pick tables by position while import types count from 1, so type 1 must stay
// at index 0, and so on.
constexpr ImportTable kTables[] = {
    {1, "qel_base_price", kBasePrice},
    {2, "qel_opening_stock", kOpeningStock},
    {3, "qel_stock_count", kStockCount},
};

// An existing table is left as it stands, so a column added to the arrays does not reach it
// through this statement. The primary key requires record_no to be unique within its batch.
std::string createRecordTableSql(const sql::Database& db, const ImportTable& t) {
    std::string sql = "CREATE TABLE IF NOT EXISTS ";
    sql += t.name;
    sql += " (batch_id ";
    sql += db.typeName(CT::BigInteger);
    sql += " NOT NULL REFERENCES ";
    sql += kBatchTable;
    sql += " (id), record_no ";
    sql += db.typeName(CT::Integer);
    sql += " NOT NULL, row_no ";
    sql += db.typeName(CT::Integer);
    sql += " NOT NULL";
    for (const ImportColumn& c : t.columns) {
        sql += ", ";
        sql += c.name;
        sql += ' ';
        sql += db.typeName(c.type);
    }
    sql += ", PRIMARY KEY (batch_id, record_no))";
    return sql;
}
}  // namespace

const ImportTable& basePriceTable() { return kTables[0]; }
const ImportTable& openingStockTable() { return kTables[1]; }
const ImportTable& stockCountTable() { return kTables[2]; }

// The order matters: record tables have a foreign key to the batch table, so that one is created
// first, and addBatchSchema runs once all of them exist.
void createImportSchema(sql::Database& db) {
    std::string batch = "CREATE TABLE IF NOT EXISTS ";
    batch += kBatchTable;
    batch += " (" + db.identityColumn();
    batch += ", import_type " + db.typeName(CT::Integer) + " NOT NULL";
    batch += ", imported_at " + db.typeName(CT::Timestamp) + " NOT NULL";
    batch += ", record_count " + db.typeName(CT::Integer) + " NOT NULL";
    batch += ", gsp_edition " + db.typeName(CT::Integer);  // 1/0 for stock counts, NULL otherwise
    batch += ", extension " + db.typeName(CT::Text);       // the caller's entries, a JSON object
    batch += ")";
    db.execute(batch);
    for (const ImportTable& t : kTables) db.execute(createRecordTableSql(db, t));
    addBatchSchema(db);
}

}  // namespace hostsys
