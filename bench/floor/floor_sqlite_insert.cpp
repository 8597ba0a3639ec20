// The SQLite floor of a save: the rows of one benchmark sheet inserted into the import
// table of its type (the schema the host database set-up makes, in a file it made) in
// one transaction, values bound in their own types, through a connection opened with the
// host servers' settings (foreign keys checked, the same page cache). With
// ROWS_PER_STATEMENT 1 (the default) through one prepared single-row INSERT; with more,
// through a prepared INSERT of that many rows (and one for the rest), which spares
// SQLite a statement's start and end per row.
// Then, in the same transaction, what the schema keeps beside the records: the count of
// each key's live records (qel_live_key), the keys made here as the records are and
// inserted in their order, as many a statement as the records; `rows-only` leaves them
// out (the records alone).
// Nothing of the host servers runs beyond the set-up.
//
// usage: floor_sqlite_insert opening|count|price DB_PATH [ROWS] [ROWS_PER_STATEMENT] [rows-only]
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FloorRows.h"
#include "hostsys/BatchSchema.h"
#include "hostsys/HostDatabase.h"
#include "hostsys/ImportTables.h"
#include "hostsys/LiveKeyCounts.h"
#include "hostsys/sql/SqliteDatabase.h"

namespace {
void check(sqlite3* db, int rc, int want = SQLITE_OK) {
    if (rc != want) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// INSERT INTO table (batch_id, record_no, row_no, columns...) VALUES (...), ... for `rows` rows.
sqlite3_stmt* prepareInsert(sqlite3* db, const floor_rows::Layout& layout, int rows) {
    std::string sql = "INSERT INTO " + std::string(layout.table) + " (batch_id, record_no, row_no";
    std::string marks = "(?, ?, ?";
    for (auto c : layout.columns) {
        sql += ", " + std::string(c);
        marks += ", ?";
    }
    marks += ")";
    sql += ") VALUES " + marks;
    for (int i = 1; i < rows; ++i) sql += ", " + marks;
    sqlite3_stmt* st = nullptr;
    check(db, sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr));
    return st;
}

// A record waiting for its statement: its fields and the texts of its dates, which are
// bound without a copy.
struct Pending {
    long recordNo, rowNo;
    std::vector<floor_rows::Field> fields;
    std::string dates[2];
};

void bindRecord(sqlite3_stmt* st, int first, std::int64_t batch, Pending& p) {
    sqlite3_bind_int64(st, first, batch);
    sqlite3_bind_int64(st, first + 1, p.recordNo);
    sqlite3_bind_int64(st, first + 2, p.rowNo);
    int nd = 0;
    for (std::size_t i = 0; i < p.fields.size(); ++i) {
        const auto& f = p.fields[i];
        int at = first + static_cast<int>(i) + 3;
        switch (f.kind) {
        case 't': sqlite3_bind_text(st, at, f.text.data(), static_cast<int>(f.text.size()), SQLITE_STATIC); break;
        case 'd': sqlite3_bind_double(st, at, f.real); break;
        case 'T':
            p.dates[nd] = floor_rows::isoDate(f.units);
            sqlite3_bind_text(st, at, p.dates[nd].data(), static_cast<int>(p.dates[nd].size()), SQLITE_STATIC);
            ++nd;
            break;
        default: sqlite3_bind_null(st, at);
        }
    }
}
// Inserts each distinct key's lookup with its number of records, in the keys' order.
void insertCounts(sqlite3* db, int importType, std::int64_t scope, std::vector<std::string>& keys, int perStatement) {
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<std::string_view, std::int64_t>> counts;
    for (const std::string& k : keys) {
        std::string_view lookup = hostsys::lookupOf(k);
        if (!counts.empty() && counts.back().first == lookup)
            ++counts.back().second;
        else
            counts.emplace_back(lookup, 1);
    }
    auto prepare = [&](int n) {
        std::string sql = "INSERT INTO " + std::string(hostsys::kLiveKeyTable) +
                          " (import_type, scope_batch, lookup, records) VALUES (?, ?, ?, ?)";
        for (int i = 1; i < n; ++i) sql += ", (?, ?, ?, ?)";
        sqlite3_stmt* st = nullptr;
        check(db, sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr));
        return st;
    };
    sqlite3_stmt* full = prepare(perStatement);
    for (std::size_t at = 0; at < counts.size();) {
        const int n = static_cast<int>(std::min<std::size_t>(perStatement, counts.size() - at));
        sqlite3_stmt* st = n == perStatement ? full : prepare(n);
        for (int i = 0; i < n; ++i, ++at) {
            sqlite3_bind_int(st, 4 * i + 1, importType);
            sqlite3_bind_int64(st, 4 * i + 2, scope);
            sqlite3_bind_text(st, 4 * i + 3, counts[at].first.data(), static_cast<int>(counts[at].first.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int64(st, 4 * i + 4, counts[at].second);
        }
        check(db, sqlite3_step(st), SQLITE_DONE);
        sqlite3_reset(st);
        if (st != full) sqlite3_finalize(st);
    }
    sqlite3_finalize(full);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s opening|count|price DB_PATH [ROWS] [ROWS_PER_STATEMENT]\n", argv[0]);
        return 64;
    }
    const std::string type = argv[1], path = argv[2];
    const long rows = argc > 3 ? std::atol(argv[3]) : 65535;
    const int perStatement = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
    hostsys::prepareHostDatabase("sqlite:" + path);

    const floor_rows::Layout layout = floor_rows::layout(type);
    const bool counts = !(argc > 5 && std::string(argv[5]) == "rows-only");
    const hostsys::ImportTable& table = type == "opening" ? hostsys::openingStockTable()
                                        : type == "count"   ? hostsys::stockCountTable()
                                                            : hostsys::basePriceTable();
    // The key as the host schema joins its columns: a unit separator after each part but the last.
    std::vector<std::size_t> keyAt;
    for (std::string_view c : hostsys::keyColumns(table))
        keyAt.push_back(static_cast<std::size_t>(
            std::find(layout.columns.begin(), layout.columns.end(), c) - layout.columns.begin()));
    std::vector<std::string> keys;
    const int width = static_cast<int>(layout.columns.size()) + 3;
    sqlite3* db = nullptr;
    check(db, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
    // The connection the host servers save through: the same checks and page cache.
    check(db, sqlite3_exec(db, hostsys::sql::kConnectionSettings, nullptr, nullptr, nullptr));
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    check(db,
          sqlite3_exec(db,
                       "INSERT INTO qel_import_batch (import_type, imported_at, record_count) "
                       "VALUES (0, '2026-01-01 00:00:00', 0)",
                       nullptr, nullptr, nullptr));
    const sqlite3_int64 batch = sqlite3_last_insert_rowid(db);

    sqlite3_stmt* full = prepareInsert(db, layout, perStatement);
    std::vector<Pending> pending(static_cast<std::size_t>(perStatement));
    int held = 0;
    auto flush = [&](sqlite3_stmt* st) {
        for (int i = 0; i < held; ++i) bindRecord(st, 1 + i * width, batch, pending[static_cast<std::size_t>(i)]);
        check(db, sqlite3_step(st), SQLITE_DONE);
        sqlite3_reset(st);
        held = 0;
    };
    long recordNo = 0;
    for (long r = 1; r <= rows; ++r) {
        for (auto& record : floor_rows::records(type, r)) {
            Pending& p = pending[static_cast<std::size_t>(held++)];
            p.recordNo = ++recordNo;
            p.rowNo = r + 1;
            p.fields = std::move(record);
            if (counts) {
                std::string key;
                for (std::size_t i = 0; i < keyAt.size(); ++i) {
                    if (i) key += '\x1f';
                    if (keyAt[i] < p.fields.size() && p.fields[keyAt[i]].kind == 't') key += p.fields[keyAt[i]].text;
                }
                keys.push_back(std::move(key));
            }
            if (held == perStatement) flush(full);
        }
    }
    if (held > 0) {
        sqlite3_stmt* rest = prepareInsert(db, layout, held);
        flush(rest);
        sqlite3_finalize(rest);
    }
    sqlite3_finalize(full);
    // A stock count's scope is the first batch saved with it; the others have scope 0.
    if (counts) insertCounts(db, table.importType, table.importType == 3 ? batch : 0, keys, perStatement);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(db);
    std::printf("%ld records\n", recordNo);
    return 0;
}
