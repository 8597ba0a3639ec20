#pragma once
// How many live records hold each natural key: one row per import type, count scope and
// key (by the key's first kKeyLookupChars characters, the lookup of BatchSchema.h) in
// qel_live_key, kept in the same transaction as every change of the records:
//   - a save adds each new key's records and takes off those it superseded;
//   - an undo takes off the batch's records and adds back those it restores;
//   - a database made before the table existed has its live records counted into it once,
//     by the set-up that creates it.
// The duplicate check asks it instead of the records, so that a key many earlier batches
// added costs one row, and a save writes its records' index entries after every earlier
// batch's (the records' own index is led by the batch) instead of between them.
//
// A count scope is a number: 0 for base prices and opening stock; for stock counts the
// first batch saved with the count's scope (the caller's extension in canonical form), so
// that a scope of any length costs eight bytes a row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostsys/ImportTables.h"
#include "hostsys/sql/Database.h"

namespace hostsys {

inline constexpr std::string_view kLiveKeyTable = "qel_live_key";

// The scope number of a count scope (`scope`: the canonical extension, "" for none;
// nullptr for the tables without scopes, which are all scope 0). Nothing when no batch of
// that scope was ever saved.
std::optional<std::int64_t> countScopeBatch(sql::Database& db, const std::string* scope);

// Whether the table exists.
bool liveKeyTableExists(sql::Database& db);
// Creates the table and counts every live record of the three record tables into it.
// In the caller's transaction, after the records' index of live keys by batch exists.
void createLiveKeyTable(sql::Database& db);

// A key's lookup, its first kKeyLookupChars characters, counted as SQLite's substr counts
// them (a byte from 0xc0 up begins a character and takes the continuation bytes after it;
// any other byte is one; for UTF-8 as the server holds it, the same characters).
std::string_view lookupOf(std::string_view key);

// Adds `records` (may be negative) to the count of each key's lookup; `deltas` in the
// keys' order. With `before`, sets it to each key's count before the change (the count of
// its lookup, which keys alike in their first characters share), in the order of `deltas`.
using KeyDelta = std::pair<std::string_view, std::int64_t>;
// With `known` (SQLite), the counts before as readLiveKeys read them for the same deltas,
// not read again. Without `change`, nothing is changed (readLiveKeys).
void addLiveKeys(sql::Database& db, const ImportTable& table, std::int64_t scopeBatch,
                 const std::vector<KeyDelta>& deltas, std::vector<std::int64_t>* before = nullptr,
                 const std::vector<std::int64_t>* known = nullptr, bool change = true);
// Each key's count (its lookup's) as it is, in the order of `deltas` (SQLite).
std::vector<std::int64_t> readLiveKeys(sql::Database& db, const ImportTable& table, std::int64_t scopeBatch,
                                       const std::vector<KeyDelta>& deltas);

// Before an undo changes the records: takes off the counts of the batch's (live) records,
// adds back those of the records it superseded, and drops the keys left with none.
void undoLiveKeys(sql::Database& db, const ImportTable& table, std::int64_t batchId);

}  // namespace hostsys
