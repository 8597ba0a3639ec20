#include "hostsys/DuplicateCheck.h"

#include <algorithm>
#include <functional>
#include <map>

#include "com/AutomationError.h"
#include "com/ControlEscapes.h"
#include "hostsys/BatchHistory.h"
#include "hostsys/BatchSchema.h"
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
    const std::string expr = naturalKeyExpression(t);
    std::vector<std::pair<std::size_t, const ImportColumn*>> found;
    for (const ImportColumn& c : t.columns) {
        auto at = expr.find("COALESCE(" + std::string(c.name) + ",");
        if (at != std::string::npos) found.emplace_back(at, &c);
    }
    std::sort(found.begin(), found.end());
    for (const auto& f : found) out.push_back(f.second);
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

std::string scopeClause(const CountScope* scope) {
    if (!scope) return {};
    // "+batch_id" keeps the planner on the key index: offered the primary key's batch_id
    // column, SQLite walks every record of the earlier counts for each chunk of keys,
    // which makes each further count of the same scope slower than the last.
    return " AND +batch_id IN (SELECT id FROM " + std::string(kBatchTable) +
        " WHERE import_type = 3 AND COALESCE(count_scope, '') = ?)";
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

// The keys of the chunk as SQLite's numbered parameters ?1, ?2, ..., each as it is
// (`prefix` false) or its first characters as the index holds them.
std::string numberedKeys(std::size_t n, bool prefix) {
    const std::string tail = ", 1, " + std::to_string(kKeyLookupChars) + ")";
    std::string s;
    for (std::size_t i = 1; i <= n; ++i) {
        if (i > 1) s += ", ";
        if (prefix) s += "substr(";
        s += "?" + std::to_string(i);
        if (prefix) s += tail;
    }
    return s;
}

// Whether a key is shorter than the index's prefix, counted in characters as SQLite's
// substr counts them (a byte from 0xc0 up begins a character and takes the continuation
// bytes after it; any other byte is one). For such a key, equal prefixes are equal keys.
bool shorterThanPrefix(std::string_view key) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < key.size() && chars < static_cast<std::size_t>(kKeyLookupChars); ++chars) {
        const auto lead = static_cast<unsigned char>(key[i++]);
        if (lead >= 0xc0)
            while (i < key.size() && (static_cast<unsigned char>(key[i]) & 0xc0) == 0x80) ++i;
    }
    return chars < static_cast<std::size_t>(kKeyLookupChars);
}

// Runs `run(condition, params, key)` once per chunk of keys, where condition is the key
// test over the chunk, params its values and key the expression that gives a record's
// key. The test goes by the index (the keys' first characters), then by the whole key.
// SQLite takes the keys as a list of parameters; PostgreSQL as one array parameter, so
// that the statement, and its plan, is the same for every chunk whatever its length (a
// long IN list is planned afresh each time). On SQLite the keys shorter than the prefix
// go in chunks of their own, tested and given by the prefix alone: what the index holds,
// so that the table's row is not read for them (nor the whole key made twice a record).
template <typename F>
void inChunks(sql::Database& db, const ImportTable& t, const std::vector<std::string_view>& keys,
              const CountScope* scope, F&& run) {
    const bool server = db.dialect() == sql::Dialect::Postgres;
    const std::size_t perStatement = server ? kKeysPerArray : kKeysPerStatement;
    const std::string expr = naturalKeyExpression(t);
    const std::string lookup = keyLookupExpression(t);
    std::vector<sql::Value> params;
    auto chunks = [&](const std::vector<std::string_view>& list, bool byPrefix) {
        for (std::size_t at = 0; at < list.size(); at += perStatement) {
            const std::size_t n = std::min(perStatement, list.size() - at);
            params.clear();
            std::string condition;
            if (server) {
                condition = lookup + " = ANY (ARRAY(SELECT substr(k, 1, " + std::to_string(kKeyLookupChars) +
                    ") FROM unnest(CAST(? AS TEXT[])) AS k)) AND " + expr + " = ANY (CAST(? AS TEXT[]))";
                params.emplace_back(arrayLiteral(list, at, n));
                params.push_back(params.back());
            } else if (byPrefix) {
                condition = lookup + " IN (" + numberedKeys(n, false) + ")";
            } else {
                condition =
                    lookup + " IN (" + numberedKeys(n, true) + ") AND " + expr + " IN (" + numberedKeys(n, false) + ")";
            }
            if (!server) {
                params.reserve(n + 1);
                for (std::size_t i = 0; i < n; ++i) params.emplace_back(std::string(list[at + i]));
            }
            if (scope) params.emplace_back(scope->extension);
            run(condition + scopeClause(scope), params, byPrefix ? lookup : expr);
        }
    };
    if (server) return chunks(keys, false);
    std::vector<std::string_view> shortKeys, longKeys;
    for (std::string_view k : keys) (shorterThanPrefix(k) ? shortKeys : longKeys).push_back(k);
    chunks(shortKeys, true);
    chunks(longKeys, false);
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
    return !db.prepare("SELECT 1 FROM " + std::string(t.name) + " WHERE superseded_by IS NULL LIMIT 1")
                ->query({})
                .rows.empty();
}

LiveRecords findLiveRecords(sql::Database& db, const ImportTable& t, const std::vector<std::string_view>& keys,
                            const CountScope* scope, bool eachRecord) {
    LiveRecords found;
    const bool lite = db.dialect() == sql::Dialect::Sqlite;
    inChunks(db, t, keys, scope,
             [&](const std::string& condition, const std::vector<sql::Value>& params, const std::string& expr) {
        const std::string where = " FROM " + std::string(t.name) + " WHERE superseded_by IS NULL AND " + condition;
        if (!eachRecord) {
            // Counted by the database: one row of the answer per key, however many hold it.
            for (const auto& row :
                 db.prepare("SELECT " + expr + ", COUNT(*)" + where + " GROUP BY 1")->query(params).rows) {
                const std::string key = com::toText(row.at(0));
                const auto at = std::lower_bound(keys.begin(), keys.end(), std::string_view(key));
                if (at != keys.end() && *at == key)
                    found.held.push_back(*at);
                else
                    found.keys.push_back(key);  // not as asked for (not expected): kept as it came
                found.records += static_cast<std::int64_t>(com::toDouble(row.at(1)));
            }
            return;
        }
        for (const auto& row : db.prepare("SELECT " + expr + (lite ? ", rowid" : "") + where)->query(params).rows) {
            found.keys.push_back(com::toText(row.at(0)));
            if (lite) found.rowIds.push_back(static_cast<std::int64_t>(com::toDouble(row.at(1))));
            ++found.records;
        }
    });
    return found;
}

std::vector<HoldingBatch> holdingBatches(sql::Database& db, const ImportTable& t,
                                         const std::vector<std::string_view>& keys, const CountScope* scope) {
    std::map<std::int64_t, std::int64_t, std::greater<>> counts;
    inChunks(db, t, keys, scope, [&](const std::string& condition, const std::vector<sql::Value>& params, const auto&) {
        const std::string sql = "SELECT batch_id, COUNT(*) FROM " + std::string(t.name) +
            " WHERE superseded_by IS NULL AND " + condition + " GROUP BY batch_id";
        for (const auto& row : db.prepare(sql)->query(params).rows)
            counts[static_cast<std::int64_t>(com::toDouble(row.at(0)))] +=
                static_cast<std::int64_t>(com::toDouble(row.at(1)));
    });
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

std::int64_t supersede(sql::Database& db, const ImportTable& t, const LiveRecords& found,
                       const std::vector<std::string_view>& keys, const CountScope* scope, std::int64_t batchId) {
    std::int64_t marked = 0;
    if (!found.rowIds.empty()) {
        // The rows found, in table order: no second pass over the key index.
        std::vector<std::int64_t> ids = found.rowIds;
        std::sort(ids.begin(), ids.end());
        std::vector<sql::Value> params;
        for (std::size_t at = 0; at < ids.size(); at += kKeysPerStatement) {
            const std::size_t n = std::min(kKeysPerStatement, ids.size() - at);
            params.assign(1, sql::Value(batchId));
            for (std::size_t i = 0; i < n; ++i) params.emplace_back(ids[at + i]);
            marked += db.prepare("UPDATE " + std::string(t.name) + " SET superseded_by = ? WHERE rowid IN (" +
                                 placeholders(n) + ")")
                          ->execute(params);
        }
        return marked;
    }
    // SQLite's lookup gives the row of every key it finds: without rows there is nothing
    // to mark (and its numbered key parameters leave no room for one ahead of them).
    if (db.dialect() == sql::Dialect::Sqlite) return 0;
    inChunks(db, t, keys, scope,
             [&](const std::string& condition, const std::vector<sql::Value>& keyParams, const auto&) {
        std::vector<sql::Value> params;
        params.reserve(keyParams.size() + 1);
        params.emplace_back(batchId);
        params.insert(params.end(), keyParams.begin(), keyParams.end());
        marked += db.prepare("UPDATE " + std::string(t.name) +
                             " SET superseded_by = ? WHERE superseded_by IS NULL AND " + condition)
                      ->execute(params);
    });
    return marked;
}

}  // namespace hostsys
