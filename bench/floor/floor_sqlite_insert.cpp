// The SQLite floor of a save: the rows of one benchmark sheet inserted into the import
// table of its type (the schema the host database set-up makes, in a file it made) in
// one transaction, values bound in their own types, through a connection opened with the
// host servers' settings (foreign keys checked, the same page cache). With
// ROWS_PER_STATEMENT 1 (the default) through one prepared single-row INSERT; with more,
// through a prepared INSERT of that many rows (and one for the rest), which spares
// SQLite a statement's start and end per row.
// Nothing of the host servers runs beyond the set-up.
//
// usage: floor_sqlite_insert opening|count|price DB_PATH [ROWS] [ROWS_PER_STATEMENT]
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FloorRows.h"
#include "hostsys/HostDatabase.h"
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
            if (held == perStatement) flush(full);
        }
    }
    if (held > 0) {
        sqlite3_stmt* rest = prepareInsert(db, layout, held);
        flush(rest);
        sqlite3_finalize(rest);
    }
    sqlite3_finalize(full);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(db);
    std::printf("%ld records\n", recordNo);
    return 0;
}
