#pragma once
// The parts of the host schema that keep batches whole and records never overwritten:
//   - qel_import_batch gains the file (base name and SHA-256), sheet, user, row counts,
//     the policy applied and a state ('saved', 'undone'); a database made before these
//     columns existed gets them added, its batches counted as saved;
//   - every record table gains superseded_by, the batch that replaced the record (NULL:
//     live), an index of the live records' natural keys (on PostgreSQL also one of the superseded
//     records);
//   - views qel_base_price_current, qel_opening_stock_current, qel_stock_count_current
//     give the live records.
#include <string>
#include <string_view>

#include "hostsys/ImportTables.h"
#include "hostsys/sql/Database.h"

namespace hostsys {

inline constexpr std::string_view kStateSaved = "saved";
inline constexpr std::string_view kStateUndone = "undone";

// Runs after the tables exist, in the caller's transaction.
void addBatchSchema(sql::Database& db);

// The SQL expression of a record's natural key in `table` (one text, NOT NULL), the
// same text the live-key index is built on, so lookups by it are index lookups.
std::string naturalKeyExpression(const ImportTable& table);
// The captions of the key columns, for messages ("商品编号", ...).
std::string naturalKeyCaption(const ImportTable& table);
// The name of the view of live records.
std::string currentViewName(const ImportTable& table);

// On a server, the saves and undos of one table take this transaction-level advisory lock
// first, so that a duplicate check, a replace and an undo never interleave.
void lockTableForBatches(sql::Database& db, int importType);

// The table of an import type (1, 2, 3), or nullptr.
const ImportTable* tableOfType(int importType);

}  // namespace hostsys
