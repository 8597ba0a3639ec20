#pragma once
// The duplicate check of a save: which of the new records' natural keys already have
// live records, and the marking of those records as superseded. Both go by the live-key
// index (BatchSchema.h), a few hundred keys per statement, so the cost is a lookup per
// record whatever the size of the table.
#include <cstdint>
#include <string>
#include <vector>

#include "com/Variant.h"
#include "hostsys/ImportTables.h"
#include "hostsys/sql/Database.h"

namespace hostsys {

// A record's natural key as the index holds it: the key columns' texts, as the save
// would store them, joined by U+001F. A value the column cannot take counts as empty
// (the save itself then refuses the record).
std::string naturalKeyOf(const ImportTable& table, const com::Variant& record);
// The key's parts for a message: "G01/（空）/W1/B7".
std::string displayKey(const std::string& key);

// The stock counts a key is unique within: the count the caller's extension names.
// Base prices and opening stock pass nullptr.
struct CountScope {
    std::string extension;  // the extension as stored, "" for none
};

// The keys (one entry per live record, so a key held twice is listed twice) among
// `keys` that live records of earlier batches hold.
std::vector<std::string> findLiveKeys(sql::Database& db, const ImportTable& table, const std::vector<std::string>& keys,
                                      const CountScope* scope);
// Marks the live records holding any of `keys` superseded by `batchId`; returns how
// many were marked.
std::int64_t supersedeLiveKeys(sql::Database& db, const ImportTable& table, const std::vector<std::string>& keys,
                               const CountScope* scope, std::int64_t batchId);

}  // namespace hostsys
