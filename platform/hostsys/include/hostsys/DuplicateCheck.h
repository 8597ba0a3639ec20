#pragma once
// The duplicate check of a save: which of the new records' natural keys already have
// live records, and the marking of those records as superseded. Both go by the live-key
// index (BatchSchema.h), a few hundred keys per statement, so the cost is a lookup per
// record whatever the size of the table.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "com/Variant.h"
#include "hostsys/BatchContext.h"
#include "hostsys/ImportTables.h"
#include "hostsys/sql/Database.h"

namespace hostsys {

// A record's natural key as the index holds it: the key columns' texts, as the save
// would store them, joined by U+001F. A value the column cannot take counts as empty
// (the save itself then refuses the record).
std::string naturalKeyOf(const ImportTable& table, const com::Variant& record);
// The key's parts for a message: "G01/（空）/W1/B7", control characters written as
// escapes (\n, \t, \r, \x1b, \u0085) so that a message stays on its lines.
std::string displayKey(const std::string& key);

// The stock counts a key is unique within: the count the caller's extension names.
// Base prices and opening stock pass nullptr.
struct CountScope {
    std::string extension;  // the extension as stored, "" for none
};

// Whether the table holds any live record at all (a first import has nothing to look up).
bool hasLiveRecords(sql::Database& db, const ImportTable& table);

// The live records of earlier batches that hold any of `keys`: how many they are, their
// keys and, on SQLite, their row ids. With `eachRecord` a key is listed once per record
// that holds it, beside that record's row id (what superseding them needs); without, each
// key held is listed once and the records are only counted, so that a key many earlier
// batches added costs one row of the answer, not one per batch.
struct LiveRecords {
    std::int64_t records = 0;
    std::vector<std::string> keys;
    std::vector<std::int64_t> rowIds;
    // Without `eachRecord`, the keys held instead as the caller's own `keys` (which are in
    // order): no copy of each.
    std::vector<std::string_view> held;
};
// With `exceptBatch`, the records of that batch left out, and counted record by record
// (not by the counts of live keys, which may hold the batch's already).
LiveRecords findLiveRecords(sql::Database& db, const ImportTable& table, const std::vector<std::string_view>& keys,
                            const CountScope* scope, bool eachRecord = true, std::int64_t exceptBatch = 0);
// Whether a key is shorter than its lookup's length (kKeyLookupChars characters): then no
// other key has its lookup, and the counts of live keys hold its own count.
bool keyIsItsOwnLookup(std::string_view key);
// The earlier batches whose live records hold any of `keys`, newest first, each with how
// many of those records are its own.
std::vector<HoldingBatch> holdingBatches(sql::Database& db, const ImportTable& table,
                                        const std::vector<std::string_view>& keys, const CountScope* scope);
// For the records a skip leaves out: the batches whose live records hold their keys,
// newest first, each with how many of the records left out it held a key for. `keys` are
// the distinct keys in order, `counts` how many records left out have each.
std::vector<std::pair<std::int64_t, std::int64_t>> skippedByBatch(sql::Database& db, const ImportTable& table,
                                                                  const std::vector<std::string_view>& keys,
                                                                  const std::vector<std::int64_t>& counts,
                                                                  const CountScope* scope);
// Marks the records found superseded by `batchId` (by row id where there are ids, else by
// the distinct keys `keys`); returns how many were marked.
std::int64_t supersede(sql::Database& db, const ImportTable& table, const LiveRecords& found,
                       const std::vector<std::string_view>& keys, const CountScope* scope, std::int64_t batchId);

}  // namespace hostsys
