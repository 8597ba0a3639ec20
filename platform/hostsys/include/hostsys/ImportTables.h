#pragma once
// The tables the save services write: one row per save in qel_import_batch, and one row
// per record in the table of the import type. Every record row carries the batch it
// belongs to, its position in the batch (record_no, from 1), the worksheet row it came
// from (row_no, the record's "RowNo") and one typed column per record key.
#include <array>
#include <span>
#include <string_view>

#include "hostsys/sql/Database.h"

namespace hostsys {

struct ImportColumn {
    std::string_view name;
    sql::ColumnType type;
    // The record keys stored in this column; the stock-count layouts name some columns
    // differently ("商品编号" in the standard layout is "商品代码" in the other).
    std::array<std::string_view, 2> keys;
};

struct ImportTable {
    int importType;  // 1 base prices, 2 opening stock, 3 stock count
    std::string_view name;
    std::span<const ImportColumn> columns;
};

inline constexpr std::string_view kBatchTable = "qel_import_batch";
inline constexpr std::string_view kRowNoKey = "RowNo";

const ImportTable& basePriceTable();
const ImportTable& openingStockTable();
const ImportTable& stockCountTable();

// Creates whatever is missing of the batch table and the three record tables; leaves
// existing tables as they are. Runs in the caller's transaction, if any.
void createImportSchema(sql::Database& db);

}  // namespace hostsys
