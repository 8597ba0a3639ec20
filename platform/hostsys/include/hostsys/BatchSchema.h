#pragma once
// The parts of the host schema that keep batches whole and records never overwritten:
//   - qel_import_batch gains the file (base name and SHA-256), sheet, user, row counts,
//     the policy applied, a state ('saved', 'undone') and, for stock counts, the count's
//     scope (the extension in canonical form, ExtensionText.h); a database made before
//     these columns existed gets them added, its batches counted as saved and its counts
//     given their scope from the extension they were saved with;
//   - every record table gains superseded_by, the batch that replaced the record (NULL:
//     live), an index of the live records by batch and the first characters of their
//     natural keys (keyLookupExpression; on PostgreSQL also one of the superseded records);
//   - qel_live_key counts the live records of each key (LiveKeyCounts.h); a database made
//     before it gets it made and its live records counted, once;
//   - views qel_base_price_current, qel_opening_stock_current, qel_stock_count_current
//     give the live records.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hostsys/ImportTables.h"
#include "hostsys/sql/Database.h"

namespace hostsys {

inline constexpr std::string_view kStateSaved = "saved";
inline constexpr std::string_view kStateUndone = "undone";

// On a server, the transaction-level advisory lock the set-up of the host schema holds
// ("QELS" as a number), so that clients starting together make it one at a time.
inline constexpr std::int64_t kSchemaLockKey = 1363494227;

// Runs after the tables exist, in the caller's transaction.
void addBatchSchema(sql::Database& db);
// Whether the tables already have every column addBatchSchema adds (and with them the
// indexes and views made in the same transaction). Needs the tables to exist.
bool batchSchemaComplete(sql::Database& db);

// The key columns of `table`, by column name, in the key's order.
std::vector<std::string_view> keyColumns(const ImportTable& table);
// The SQL expression of a record's natural key in `table` (one text, NOT NULL).
std::string naturalKeyExpression(const ImportTable& table);
// The characters of a key the live-key index holds: enough to tell keys apart as
// sheets write them, few enough that an entry fits in an index page.
inline constexpr int kKeyLookupChars = 160;
// The expression the live-key index is built on: the first kKeyLookupChars characters of
// naturalKeyExpression. A lookup by it finds the records whose keys begin alike; the
// whole key then tells which of them hold the key.
std::string keyLookupExpression(const ImportTable& table);
// The captions of the key columns, for messages ("商品编号", ...).
std::string naturalKeyCaption(const ImportTable& table);
// The name of the view of live records.
std::string currentViewName(const ImportTable& table);

// On a server, the saves and undos of one table take this transaction-level advisory lock
// first, so that a duplicate check, a replace and an undo never interleave. Held by
// another import, it is waited for up to kImportWaitMs (reported as
// com::ProgressKind::WaitingForImport), then fails as any lock wait does (Failure::Busy).
inline constexpr int kImportWaitMs = 10 * 60 * 1000;
void lockTableForBatches(sql::Database& db, int importType);

// The table of an import type (1, 2, 3), or nullptr.
const ImportTable* tableOfType(int importType);

}  // namespace hostsys
