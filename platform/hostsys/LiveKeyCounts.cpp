#include "hostsys/LiveKeyCounts.h"

#include <algorithm>

#include "hostsys/BatchSchema.h"

namespace hostsys {

namespace {

// Keys per statement: SQLite binds two parameters a key; the server takes arrays.
constexpr std::size_t kKeysPerStatement = 500;
constexpr std::size_t kKeysPerArray = 100000;

const std::string& upsertTail() {
    static const std::string tail = " ON CONFLICT (import_type, scope_batch, lookup) DO UPDATE SET records = " +
        std::string(kLiveKeyTable) + ".records + excluded.records";
    return tail;
}

std::string placeholders(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
    return s;
}

std::string insertHead() {
    return "INSERT INTO " + std::string(kLiveKeyTable) + " (import_type, scope_batch, lookup, records) ";
}

// The scope number of each batch of a record table, as an expression over the batch row b.
std::string scopeOfBatchRow(const ImportTable& t) {
    if (t.importType != 3) return "0";
    return "COALESCE((SELECT MIN(o.id) FROM " + std::string(kBatchTable) +
        " o WHERE o.import_type = 3 AND COALESCE(o.count_scope, '') = COALESCE(b.count_scope, '')), b.id)";
}

}  // namespace

std::optional<std::int64_t> countScopeBatch(sql::Database& db, const std::string* scope) {
    if (!scope) return 0;
    sql::Value param = *scope;
    const sql::ResultSet rs = db.prepare("SELECT MIN(id) FROM " + std::string(kBatchTable) +
                                         " WHERE import_type = 3 AND COALESCE(count_scope, '') = ?")
                                  ->query({&param, 1});
    if (rs.rows.empty() || rs.rows[0].empty() || rs.rows[0][0].isNull()) return std::nullopt;
    return static_cast<std::int64_t>(com::toDouble(rs.rows[0][0]));
}

bool liveKeyTableExists(sql::Database& db) {
    const char* sql = db.dialect() == sql::Dialect::Sqlite
        ? "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"
        : "SELECT 1 FROM pg_class WHERE relname = ? AND relkind = 'r' AND relnamespace = current_schema()::regnamespace";
    sql::Value name = std::string(kLiveKeyTable);
    return !db.prepare(sql)->query({&name, 1}).rows.empty();
}

void createLiveKeyTable(sql::Database& db) {
    using CT = sql::ColumnType;
    const std::string table(kLiveKeyTable);
    std::string sql = "CREATE TABLE " + table + " (import_type " + db.typeName(CT::Integer) +
        " NOT NULL, scope_batch " + db.typeName(CT::BigInteger) + " NOT NULL, lookup " + db.typeName(CT::Text) +
        " NOT NULL, records " + db.typeName(CT::BigInteger) + " NOT NULL, PRIMARY KEY (import_type, scope_batch, lookup))";
    // SQLite: the rows are the key's own B-tree, no second one beside a row id.
    if (db.dialect() == sql::Dialect::Sqlite) sql += " WITHOUT ROWID";
    db.execute(sql);
    for (int type = 1; type <= 3; ++type) {
        const ImportTable& t = *tableOfType(type);
        db.execute(insertHead() + "SELECT " + std::to_string(type) + ", s.scope_batch, " + keyLookupExpression(t) +
                   ", COUNT(*) FROM " + std::string(t.name) + " r JOIN (SELECT b.id, " + scopeOfBatchRow(t) +
                   " AS scope_batch FROM " + std::string(kBatchTable) +
                   " b) s ON s.id = r.batch_id WHERE r.superseded_by IS NULL GROUP BY 2, 3");
    }
}

std::string_view lookupOf(std::string_view key) {
    std::size_t i = 0;
    for (std::size_t chars = 0; i < key.size() && chars < static_cast<std::size_t>(kKeyLookupChars); ++chars) {
        const auto lead = static_cast<unsigned char>(key[i++]);
        if (lead >= 0xc0)
            while (i < key.size() && (static_cast<unsigned char>(key[i]) & 0xc0) == 0x80) ++i;
    }
    return key.substr(0, i);
}

std::vector<std::int64_t> readLiveKeys(sql::Database& db, const ImportTable& t, std::int64_t scopeBatch,
                                       const std::vector<KeyDelta>& deltas) {
    std::vector<std::int64_t> counts;
    addLiveKeys(db, t, scopeBatch, deltas, &counts, nullptr, false);
    return counts;
}

void addLiveKeys(sql::Database& db, const ImportTable& t, std::int64_t scopeBatch, const std::vector<KeyDelta>& deltas,
                 std::vector<std::int64_t>* before, const std::vector<std::int64_t>* known, bool change) {
    // Per lookup: keys alike in their first characters (which lie together in order) are
    // one row of the counts. firstOf[i]: the first of deltas with the i-th lookup.
    std::vector<KeyDelta> lookups;
    std::vector<std::size_t> firstOf;
    lookups.reserve(deltas.size());
    if (before) {
        before->assign(deltas.size(), 0);
        firstOf.reserve(deltas.size() + 1);
    }
    for (std::size_t i = 0; i < deltas.size(); ++i) {
        const std::string_view l = lookupOf(deltas[i].first);
        if (!lookups.empty() && lookups.back().first == l) {
            lookups.back().second += deltas[i].second;
            continue;
        }
        lookups.emplace_back(l, deltas[i].second);
        if (before) firstOf.push_back(i);
    }
    firstOf.push_back(deltas.size());
    // The count before of the i-th lookup, for each of its keys.
    auto counted = [&](std::size_t i, std::int64_t records) {
        for (std::size_t k = firstOf[i]; k < firstOf[i + 1]; ++k) (*before)[k] = records;
    };
    const std::string table(kLiveKeyTable);
    const std::string type = std::to_string(t.importType), scope = std::to_string(scopeBatch);
    const std::string fixed = type + ", " + scope + ", ";
    if (db.dialect() == sql::Dialect::Postgres && change) {
        auto st = db.prepare(insertHead() + "SELECT " + fixed +
                             "k, n FROM unnest(CAST(? AS TEXT[]), CAST(? AS BIGINT[])) AS u(k, n)" + upsertTail() +
                             (before ? " RETURNING lookup, records" : ""));
        for (std::size_t at = 0; at < lookups.size(); at += kKeysPerArray) {
            const std::size_t n = std::min(kKeysPerArray, lookups.size() - at);
            std::string keys = "{", counts = "{";
            for (std::size_t i = at; i < at + n; ++i) {
                if (i > at) {
                    keys += ',';
                    counts += ',';
                }
                keys += '"';
                for (char c : lookups[i].first) {
                    if (c == '"' || c == '\\') keys += '\\';
                    keys += c;
                }
                keys += '"';
                counts += std::to_string(lookups[i].second);
            }
            sql::Value params[] = {keys + "}", counts + "}"};
            if (!before) {
                st->execute(params);
                continue;
            }
            // The count after less what was added; a lookup inserted had none before.
            std::vector<std::pair<std::string, std::int64_t>> after;
            for (const auto& row : st->query(params).rows)
                after.emplace_back(com::toText(row.at(0)), static_cast<std::int64_t>(com::toDouble(row.at(1))));
            std::sort(after.begin(), after.end());
            for (std::size_t i = at, j = 0; i < at + n && j < after.size(); ++i) {
                while (j < after.size() && std::string_view(after[j].first) < lookups[i].first) ++j;
                if (j < after.size() && after[j].first == lookups[i].first)
                    counted(i, after[j].second - lookups[i].second);
            }
        }
        return;
    }
    std::vector<sql::Value> params;
    auto upsertOf = [&](std::size_t n) {
        std::string sql = insertHead() + "VALUES ";
        for (std::size_t i = 0; i < n; ++i) sql += (i ? ", (" : "(") + fixed + "?, ?)";
        return db.prepare(sql + upsertTail());
    };
    if (!before && change) {
        for (std::size_t at = 0; at < lookups.size(); at += kKeysPerStatement) {
            const std::size_t n = std::min(kKeysPerStatement, lookups.size() - at);
            params.clear();
            for (std::size_t i = at; i < at + n; ++i) {
                params.emplace_back(std::string(lookups[i].first));
                params.emplace_back(lookups[i].second);
            }
            upsertOf(n)->execute(params);
        }
        return;
    }
    // The counts there are asked first, then changed in place, most by one statement a
    // chunk (the keys the sheet holds once); a statement of fixed length, its unused
    // places NULL, which matches nothing.
    const std::string where = " WHERE import_type = " + type + " AND scope_batch = " + scope + " AND lookup ";
    auto asked = db.prepare("SELECT lookup, records FROM " + table + where + "IN (" +
                            placeholders(kKeysPerStatement) + ")");
    auto byOne = db.prepare("UPDATE " + table + " SET records = records + 1" + where + "IN (" +
                            placeholders(kKeysPerStatement) + ")");
    auto byMore = db.prepare("UPDATE " + table + " SET records = records + ?" + where + "= ?");
    auto added = upsertOf(1);
    std::vector<sql::Value> ones, pair(2);
    std::vector<std::pair<std::string_view, std::int64_t>> held;
    sql::ResultSet rs;
    for (std::size_t at = 0; at < lookups.size(); at += kKeysPerStatement) {
        const std::size_t n = std::min(kKeysPerStatement, lookups.size() - at);
        held.clear();
        if (known) {
            // Read before (another connection's reading of the same counts, as this
            // transaction found them).
            for (std::size_t i = at; i < at + n; ++i)
                if ((*known)[firstOf[i]] > 0) held.emplace_back(lookups[i].first, (*known)[firstOf[i]]);
        } else {
            params.assign(kKeysPerStatement, sql::Null{});
            for (std::size_t i = 0; i < n; ++i) params[i] = std::string(lookups[at + i].first);
            asked->queryInto(params, rs);
            // In the index's order, which is the keys' (checked: the answer's order is not
            // promised).
            for (const auto& row : rs.rows) {
                const com::Variant& l = row.at(0);
                held.emplace_back(l.isText() ? std::string_view(l.str()) : std::string_view(),
                                  static_cast<std::int64_t>(com::toDouble(row.at(1))));
            }
            if (!std::is_sorted(held.begin(), held.end())) std::sort(held.begin(), held.end());
        }
        if (!change) {
            for (std::size_t i = at, j = 0; i < at + n; ++i) {
                while (j < held.size() && held[j].first < lookups[i].first) ++j;
                if (j < held.size() && held[j].first == lookups[i].first) counted(i, held[j].second);
            }
            continue;
        }
        ones.assign(kKeysPerStatement, sql::Null{});
        std::size_t nOnes = 0;
        for (std::size_t i = at, j = 0; i < at + n; ++i) {
            const auto& [lookup, delta] = lookups[i];
            while (j < held.size() && held[j].first < lookup) ++j;
            if (j < held.size() && held[j].first == lookup) {
                counted(i, held[j].second);
                if (delta == 1) {
                    ones[nOnes++] = std::string(lookup);
                } else {
                    pair[0] = delta;
                    pair[1] = std::string(lookup);
                    byMore->execute(pair);
                }
            } else {
                pair[0] = std::string(lookup);
                pair[1] = delta;
                added->execute(pair);
            }
        }
        if (nOnes) byOne->execute(ones);
    }
}

void undoLiveKeys(sql::Database& db, const ImportTable& t, std::int64_t batchId) {
    sql::Value id = batchId;
    const sql::ResultSet rs =
        db.prepare("SELECT " + scopeOfBatchRow(t) + " FROM " + std::string(kBatchTable) + " b WHERE b.id = ?")
            ->query({&id, 1});
    if (rs.rows.empty()) return;
    const std::string table(kLiveKeyTable), records(t.name), lookup = keyLookupExpression(t);
    const std::string type = std::to_string(t.importType);
    const std::string scope = std::to_string(static_cast<std::int64_t>(com::toDouble(rs.rows[0][0])));
    // The batch's records, by lookup through the index of live keys by batch (in its order).
    db.prepare("UPDATE " + table + " SET records = " + table + ".records - c.n FROM (SELECT " + lookup +
               " AS k, COUNT(*) AS n FROM " + records + " WHERE batch_id = ? AND superseded_by IS NULL GROUP BY 1) AS c"
               " WHERE " + table + ".import_type = " + type + " AND " + table + ".scope_batch = " + scope + " AND " +
               table + ".lookup = c.k")
        ->execute({&id, 1});
    // The records it superseded (all of its own scope), before they are live again.
    db.prepare(insertHead() + "SELECT " + type + ", " + scope + ", " + lookup + ", COUNT(*) FROM " + records +
               " WHERE superseded_by = ? GROUP BY 3" + upsertTail())
        ->execute({&id, 1});
    db.execute("DELETE FROM " + table + " WHERE import_type = " + type + " AND scope_batch = " + scope +
               " AND records <= 0");
}

}  // namespace hostsys
