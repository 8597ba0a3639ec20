#include "hostsys/DuplicateCheck.h"

#include <algorithm>
#include <functional>
#include <map>

#include "com/AutomationError.h"
#include "com/ControlEscapes.h"
#include "hostsys/BatchHistory.h"
#include "hostsys/BatchSchema.h"
#include "hostsys/LiveKeyCounts.h"
#include "hostsys/ValueConversion.h"
#include "nvx/Dictionary.h"

namespace hostsys {

namespace {

// Keys per statement: well below either database's limit on parameters.
constexpr std::size_t kKeysPerStatement = 500;
// Keys per array parameter: one statement for the sheets an .xls holds.
constexpr std::size_t kKeysPerArray = 100000;

std::vector<const ImportColumn*> findKeyColumns(const ImportTable& t) {
    // The same columns as the index expression, in its order.
    std::vector<const ImportColumn*> out;
    for (std::string_view name : keyColumns(t))
        for (const ImportColumn& c : t.columns)
            if (c.name == name) out.push_back(&c);
    return out;
}

// Asked once per record: worked out once per table.
const std::vector<const ImportColumn*>& keyColumnsOf(const ImportTable& t) {
    static const std::vector<const ImportColumn*> columns[3] = {
        findKeyColumns(basePriceTable()), findKeyColumns(openingStockTable()), findKeyColumns(stockCountTable())};
    return columns[t.importType == 1 ? 0 : t.importType == 2 ? 1 : 2];
}

// The value a record holds for a column (under its key or its second key), as the
// record holds it; nothing when it holds none. `holder` keeps a value read late-bound.
std::optional<nvx::ValueView> entryOf(const nvx::Dictionary* d, const com::ObjectPtr& record, const ImportColumn& c,
                                      com::Variant& holder) {
    if (d) {
        for (std::string_view key : c.keys)
            if (!key.empty())
                if (std::optional<nvx::ValueView> v = d->view(key)) return v;
        return std::nullopt;
    }
    for (std::string_view key : c.keys) {
        if (key.empty()) continue;
        try {
            holder = com::getProperty(record, "Value", {com::Arg(std::string(key))});
            if (!holder.isEmpty()) return nvx::ValueView(holder);
        } catch (const com::AutomationError&) {}
    }
    return std::nullopt;
}

std::string placeholders(std::size_t n) {
    std::string s;
    s.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
    return s;
}

// The batches with live records (in the scope), found through the index of live records
// by batch: a save's lookup of the records goes to each of them.
std::vector<std::int64_t> holdingBatchIds(sql::Database& db, const ImportTable& t, const CountScope* scope) {
    std::string sql = "SELECT id FROM " + std::string(kBatchTable) + " b WHERE ";
    std::vector<sql::Value> params;
    if (scope) {
        sql += "import_type = 3 AND COALESCE(count_scope, '') = ? AND ";
        params.emplace_back(scope->extension);
    }
    sql += "EXISTS (SELECT 1 FROM " + std::string(t.name) +
        " r WHERE r.batch_id = b.id AND r.superseded_by IS NULL) ORDER BY id";
    std::vector<std::int64_t> ids;
    for (const auto& row : db.prepare(sql)->query(params).rows)
        ids.push_back(static_cast<std::int64_t>(com::toDouble(row.at(0))));
    return ids;
}

std::string listOf(const std::vector<std::int64_t>& ids) {
    std::string list;
    for (std::int64_t id : ids) list += (list.empty() ? "" : ", ") + std::to_string(id);
    return list;
}

// A text array in PostgreSQL's input form, each element quoted.
std::string arrayLiteral(const std::vector<std::string_view>& keys, std::size_t at, std::size_t n) {
    std::string out = "{";
    for (std::size_t i = at; i < at + n; ++i) {
        if (i > at) out += ',';
        out += '"';
        for (char c : keys[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

// Whether a key is shorter than the lookup: then its lookup is its own, no other key's.
bool shorterThanLookup(std::string_view key) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < key.size() && chars < static_cast<std::size_t>(kKeyLookupChars); ++chars) {
        const auto lead = static_cast<unsigned char>(key[i++]);
        if (lead >= 0xc0)
            while (i < key.size() && (static_cast<unsigned char>(key[i]) & 0xc0) == 0x80) ++i;
    }
    return chars < static_cast<std::size_t>(kKeyLookupChars);
}

// On the server: runs `run(condition, params)` once per chunk of keys, where condition
// is the test of a live record of the batches listed over the chunk, as one array
// parameter, so that the statement, and its plan, is the same for every chunk whatever
// its length (a long IN list is planned afresh each time).
template <typename F>
void inChunks(const ImportTable& t, const std::vector<std::string_view>& keys,
              const std::vector<std::int64_t>& batches, F&& run) {
    if (batches.empty()) return;
    const std::string condition = "batch_id IN (" + listOf(batches) + ") AND superseded_by IS NULL AND " +
        naturalKeyExpression(t) + " = ANY (CAST(? AS TEXT[]))";
    for (std::size_t at = 0; at < keys.size(); at += kKeysPerArray) {
        const std::size_t n = std::min(kKeysPerArray, keys.size() - at);
        const std::vector<sql::Value> params{arrayLiteral(keys, at, n)};
        run(condition, params);
    }
}

// Calls found(key, rowid, batch) for each live record of `batches` whose key is one of
// `keys` (in order), the key as one of `keys`; rowid is 0 on the server. SQLite reads the batches' live records a
// page at a time, through the index of live records by batch, and looks each key up
// among `keys`: one pass over the records that may hold a key instead of a statement per
// few hundred keys. The server is given the keys.
template <typename F>
void eachLiveRecordOf(sql::Database& db, const ImportTable& t, const std::vector<std::string_view>& keys,
                      const std::vector<std::int64_t>& batches, F&& found) {
    if (keys.empty()) return;
    const std::string expr = naturalKeyExpression(t);
    if (db.dialect() == sql::Dialect::Postgres) {
        inChunks(t, keys, batches, [&](const std::string& condition, const std::vector<sql::Value>& params) {
            for (const auto& row :
                 db.prepare("SELECT " + expr + ", batch_id FROM " + std::string(t.name) + " WHERE " + condition)
                     ->query(params)
                     .rows) {
                const std::string key = com::toText(row.at(0));
                const auto at = std::lower_bound(keys.begin(), keys.end(), std::string_view(key));
                if (at != keys.end() && *at == key)
                    found(*at, std::int64_t{0}, static_cast<std::int64_t>(com::toDouble(row.at(1))));
            }
        });
        return;
    }
    constexpr std::int64_t kRowsPerPage = 16384;
    auto page = db.prepare("SELECT rowid, " + expr + " FROM " + std::string(t.name) +
                           " WHERE batch_id = ? AND superseded_by IS NULL AND rowid > ? ORDER BY rowid LIMIT " +
                           std::to_string(kRowsPerPage));
    sql::ResultSet rows;
    for (std::int64_t batch : batches) {
        for (std::int64_t after = 0;;) {
            const std::vector<sql::Value> params{batch, after};
            page->queryInto(params, rows);
            for (const auto& row : rows.rows) {
                after = static_cast<std::int64_t>(com::toDouble(row.at(0)));
                const com::Variant& key = row.at(1);
                const std::string_view text = key.isText() ? std::string_view(key.str()) : std::string_view();
                const auto at = std::lower_bound(keys.begin(), keys.end(), text);
                if (at != keys.end() && *at == text) found(*at, after, batch);
            }
            if (rows.rows.size() < static_cast<std::size_t>(kRowsPerPage)) break;
        }
    }
}

}  // namespace

std::string naturalKeyOf(const ImportTable& t, const com::Variant& item) {
    std::string key;
    com::ObjectPtr record = item.objectOrNull();
    const auto* d = dynamic_cast<const nvx::Dictionary*>(record.get());
    bool first = true;
    for (const ImportColumn* c : keyColumnsOf(t)) {
        if (!first) key += '\x1f';
        first = false;
        if (!record) continue;
        com::Variant holder;
        const std::optional<nvx::ValueView> v = entryOf(d, record, *c, holder);
        if (!v) continue;
        if (c->type == sql::ColumnType::Text && v->isText()) {
            // What toColumnValue makes of a text for a text column, read in place: an
            // empty text is none, a text with a NUL is refused.
            if (v->text().find('\0') == std::string_view::npos) key += v->text();
            continue;
        }
        try {
            sql::Value stored = toColumnValue(v->toVariant(), c->type);
            if (auto* s = std::get_if<std::string>(&stored)) key += *s;
        } catch (const ConversionError&) {}
    }
    return key;
}

std::string displayKey(const std::string& key) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = key.find('\x1f', start);
        std::string part = key.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!out.empty() || start) out += "/";
        // A key's line break must not break the message's line, nor a terminal's escape
        // sequence in a cell reach the terminal.
        out += part.empty() ? "（空）" : com::controlsEscaped(part, false);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

bool hasLiveRecords(sql::Database& db, const ImportTable& t) {
    return !db.prepare("SELECT 1 FROM " + std::string(kLiveKeyTable) + " WHERE import_type = " +
                       std::to_string(t.importType) + " LIMIT 1")
                ->query({})
                .rows.empty();
}

namespace {

// The records of `keys` (in order) counted per key from the counts of live keys: each
// lookup the counts hold, beside the range of keys with that lookup (keys alike in
// their first characters lie together in order).
template <typename F>
void countedLookups(sql::Database& db, const ImportTable& t, std::int64_t scopeBatch,
                    const std::vector<std::string_view>& keys, F&& found) {
    std::vector<std::string_view> lookups;
    lookups.reserve(keys.size());
    for (std::string_view k : keys) {
        const std::string_view l = lookupOf(k);
        if (lookups.empty() || lookups.back() != l) lookups.push_back(l);
    }
    const bool server = db.dialect() == sql::Dialect::Postgres;
    const std::size_t perStatement = server ? kKeysPerArray : kKeysPerStatement;
    const std::string where = " FROM " + std::string(kLiveKeyTable) + " WHERE import_type = " +
        std::to_string(t.importType) + " AND scope_batch = " + std::to_string(scopeBatch) + " AND records > 0 AND ";
    std::vector<sql::Value> params;
    std::vector<std::pair<std::string, std::int64_t>> held;
    std::size_t from = 0;  // into keys: where the next lookup's keys begin, at or after
    for (std::size_t at = 0; at < lookups.size(); at += perStatement) {
        const std::size_t n = std::min(perStatement, lookups.size() - at);
        params.clear();
        std::string sql = "SELECT lookup, records" + where;
        if (server) {
            sql += "lookup = ANY (CAST(? AS TEXT[]))";
            params.emplace_back(arrayLiteral(lookups, at, n));
        } else {
            sql += "lookup IN (" + placeholders(n) + ")";
            for (std::size_t i = 0; i < n; ++i) params.emplace_back(std::string(lookups[at + i]));
        }
        const sql::ResultSet rs = db.prepare(sql)->query(params);
        // In the order of the keys (the server's collation need not be the bytes' order).
        held.clear();
        for (const auto& row : rs.rows)
            held.emplace_back(com::toText(row.at(0)), static_cast<std::int64_t>(com::toDouble(row.at(1))));
        std::sort(held.begin(), held.end());
        for (const auto& [lookup, records] : held) {
            while (from < keys.size() && lookupOf(keys[from]) < std::string_view(lookup)) ++from;
            std::size_t end = from;
            while (end < keys.size() && lookupOf(keys[end]) == std::string_view(lookup)) ++end;
            if (end > from) found(from, end, records);
            from = end;
        }
    }
}

}  // namespace

bool keyIsItsOwnLookup(std::string_view key) { return shorterThanLookup(key); }

LiveRecords findLiveRecords(sql::Database& db, const ImportTable& t, const std::vector<std::string_view>& keys,
                            const CountScope* scope, bool eachRecord, std::int64_t exceptBatch) {
    LiveRecords found;
    // No batch of the scope ever saved: nothing of it is live.
    const std::optional<std::int64_t> scopeBatch = countScopeBatch(db, scope ? &scope->extension : nullptr);
    if (!scopeBatch) return found;
    if (exceptBatch) {
        std::vector<std::int64_t> batches = holdingBatchIds(db, t, scope);
        batches.erase(std::remove(batches.begin(), batches.end(), exceptBatch), batches.end());
        eachLiveRecordOf(db, t, keys, batches, [&](std::string_view key, std::int64_t rowId, std::int64_t) {
            if (found.held.empty() || found.held.back() != key) found.held.push_back(key);
            if (eachRecord) {
                found.keys.emplace_back(key);
                if (rowId) found.rowIds.push_back(rowId);
            }
            ++found.records;
        });
        std::sort(found.held.begin(), found.held.end());
        found.held.erase(std::unique(found.held.begin(), found.held.end()), found.held.end());
        return found;
    }
    if (eachRecord) {
        eachLiveRecordOf(db, t, keys, holdingBatchIds(db, t, scope),
                         [&](std::string_view key, std::int64_t rowId, std::int64_t) {
            found.keys.emplace_back(key);
            if (rowId) found.rowIds.push_back(rowId);
            ++found.records;
        });
        return found;
    }
    // Counted by the counts of live keys: one row per key, however many batches hold it.
    // Where keys are alike in their first characters (or one key is the others'
    // beginning), the count is of them all: those keys are counted among the records.
    std::vector<std::string_view> alike;
    countedLookups(db, t, *scopeBatch, keys, [&](std::size_t from, std::size_t end, std::int64_t records) {
        if (shorterThanLookup(keys[from])) {  // then the only key of its lookup
            found.held.push_back(keys[from]);
            found.records += records;
        } else {
            alike.insert(alike.end(), keys.begin() + static_cast<std::ptrdiff_t>(from),
                         keys.begin() + static_cast<std::ptrdiff_t>(end));
        }
    });
    if (alike.empty()) return found;
    std::vector<std::string_view> alikeHeld;
    eachLiveRecordOf(db, t, alike, holdingBatchIds(db, t, scope), [&](std::string_view key, std::int64_t, std::int64_t) {
        alikeHeld.push_back(key);
        ++found.records;
    });
    std::sort(alikeHeld.begin(), alikeHeld.end());
    alikeHeld.erase(std::unique(alikeHeld.begin(), alikeHeld.end()), alikeHeld.end());
    found.held.insert(found.held.end(), alikeHeld.begin(), alikeHeld.end());
    std::sort(found.held.begin(), found.held.end());
    return found;
}

std::vector<HoldingBatch> holdingBatches(sql::Database& db, const ImportTable& t,
                                         const std::vector<std::string_view>& keys, const CountScope* scope) {
    std::map<std::int64_t, std::int64_t, std::greater<>> counts;
    eachLiveRecordOf(db, t, keys, holdingBatchIds(db, t, scope),
                     [&](std::string_view, std::int64_t, std::int64_t batch) { ++counts[batch]; });
    std::vector<HoldingBatch> out;
    out.reserve(counts.size());
    auto lookup = db.prepare("SELECT file_name, imported_at FROM " + std::string(kBatchTable) + " WHERE id = ?");
    for (const auto& [id, records] : counts) {
        HoldingBatch b;
        b.id = id;
        b.records = static_cast<std::int32_t>(records);
        const std::vector<sql::Value> params{sql::Value(id)};
        const auto rows = lookup->query(params).rows;
        if (!rows.empty()) {
            if (!rows[0].at(0).isNull()) b.fileName = com::toText(rows[0].at(0));
            b.importedAt = batchTimeText(rows[0].at(1));
        }
        out.push_back(std::move(b));
    }
    return out;
}

std::vector<std::pair<std::int64_t, std::int64_t>> skippedByBatch(sql::Database& db, const ImportTable& t,
                                                                  const std::vector<std::string_view>& keys,
                                                                  const std::vector<std::int64_t>& counts,
                                                                  const CountScope* scope) {
    std::map<std::int64_t, std::int64_t, std::greater<>> per;
    // A key held by two batches (records added beside each other) counts for both, once.
    std::vector<std::pair<std::int64_t, std::size_t>> held;  // batch, key
    eachLiveRecordOf(db, t, keys, holdingBatchIds(db, t, scope), [&](std::string_view key, std::int64_t, std::int64_t batch) {
        held.emplace_back(batch, static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin()));
    });
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    for (const auto& [batch, key] : held) per[batch] += counts[key];
    return {per.begin(), per.end()};
}

std::int64_t supersede(sql::Database& db, const ImportTable& t, const LiveRecords& found,
                       const std::vector<std::string_view>& keys, const CountScope* scope, std::int64_t batchId) {
    std::int64_t marked = 0;
    if (db.dialect() == sql::Dialect::Sqlite) {
        // The rows found, in table order: a run of consecutive rows (a batch's records are,
        // and a re-import of the same sheet supersedes them all) by its ends, single rows
        // a few hundred a statement.
        std::vector<std::int64_t> ids = found.rowIds;
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        const std::string table(t.name);
        auto run = db.prepare("UPDATE " + table + " SET superseded_by = ? WHERE rowid BETWEEN ? AND ?");
        std::vector<sql::Value> params, single;
        auto flush = [&] {
            if (single.size() <= 1) return;
            marked += db.prepare("UPDATE " + table + " SET superseded_by = ? WHERE rowid IN (" +
                                 placeholders(single.size() - 1) + ")")
                          ->execute(single);
            single.clear();
        };
        for (std::size_t at = 0; at < ids.size();) {
            std::size_t end = at + 1;
            while (end < ids.size() && ids[end] == ids[end - 1] + 1) ++end;
            if (end - at >= 16) {
                params = {sql::Value(batchId), sql::Value(ids[at]), sql::Value(ids[end - 1])};
                marked += run->execute(params);
            } else {
                for (std::size_t i = at; i < end; ++i) {
                    if (single.empty()) single.emplace_back(batchId);
                    single.emplace_back(ids[i]);
                    if (single.size() > kKeysPerStatement) flush();
                }
            }
            at = end;
        }
        flush();
        return marked;
    }
    inChunks(t, keys, holdingBatchIds(db, t, scope),
             [&](const std::string& condition, const std::vector<sql::Value>& keyParams) {
        std::vector<sql::Value> params;
        params.reserve(keyParams.size() + 1);
        params.emplace_back(batchId);
        params.insert(params.end(), keyParams.begin(), keyParams.end());
        marked += db.prepare("UPDATE " + std::string(t.name) + " SET superseded_by = ? WHERE " + condition)
                      ->execute(params);
    });
    return marked;
}

}  // namespace hostsys
