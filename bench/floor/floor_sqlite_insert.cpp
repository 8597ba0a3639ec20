// The SQLite floor of a save: the rows of one benchmark sheet inserted into the import
// table of its type (the schema the host database set-up makes) through one prepared
// single-row INSERT in one transaction, values bound in their own types. Nothing of the
// host servers runs beyond the set-up.
//
// usage: floor_sqlite_insert opening|count|price DB_PATH [ROWS]
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FloorRows.h"
#include "hostsys/HostDatabase.h"

namespace {
// The expected code is a parameter because a finished INSERT step returns SQLITE_DONE, not
// SQLITE_OK. Exiting before COMMIT leaves none of the rows in the database.
void check(sqlite3* db, int rc, int want = SQLITE_OK) {
    if (rc != want) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s opening|count|price DB_PATH [ROWS]\n", argv[0]);
        return 64;
    }
    const std::string type = argv[1], path = argv[2];
    const long rows = argc > 3 ? std::atol(argv[3]) : 65535;
    hostsys::prepareHostDatabase("sqlite:" + path);

    const floor_rows::Layout layout = floor_rows::layout(type);
    sqlite3* db = nullptr;
    check(db, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
    // Takes the write lock at once, so a competing writer shows up here and not in the middle of
    // the rows.
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    check(db,
          sqlite3_exec(db,
                       "INSERT INTO qel_import_batch (import_type, imported_at, record_count) "
                       "VALUES (0, '2026-01-01 00:00:00', 0)",
                       nullptr, nullptr, nullptr));
    // Read before the row inserts, since they can change the last rowid.
    const sqlite3_int64 batch = sqlite3_last_insert_rowid(db);

    std::string sql = "INSERT INTO " + std::string(layout.table) + " (batch_id, record_no, row_no";
    // The names and the marks grow together after the three fixed columns; 12 opening columns make
    // 15 marks.
    std::string marks = "?, ?, ?";
    for (auto c : layout.columns) {
        sql += ", " + std::string(c);
        marks += ", ?";
    }
    sql += ") VALUES (" + marks + ")";
    sqlite3_stmt* st = nullptr;
    check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr));
    long recordNo = 0;
    for (long r = 1; r <= rows; ++r) {
        for (const auto& record : floor_rows::records(type, r)) {
            sqlite3_bind_int64(st, 1, batch);
            sqlite3_bind_int64(st, 2, ++recordNo);
            sqlite3_bind_int64(st, 3, r + 1);
            // SQLite is told not to copy bound text, so these strings must outlive the step below.
            // Two are enough: the opening layout has two date columns and the others have none.
            std::string dates[2];
            int nd = 0;
            for (std::size_t i = 0; i < record.size(); ++i) {
                const auto& f = record[i];
                // Parameters count from 1 and the first three are taken, so field 0 binds to
                // parameter 4.
                int at = static_cast<int>(i) + 4;
                switch (f.kind) {
                case 't':
                    // The text belongs to the record, which lives until after the step, so it can
                    // be bound without a copy.
                    sqlite3_bind_text(st, at, f.text.data(), static_cast<int>(f.text.size()), SQLITE_STATIC);
                    break;
                case 'd': sqlite3_bind_double(st, at, f.real); break;
                case 'T':
                    dates[nd] = floor_rows::isoDate(f.units);
                    sqlite3_bind_text(st, at, dates[nd].data(), static_cast<int>(dates[nd].size()), SQLITE_STATIC);
                    ++nd;
                    break;
                default: sqlite3_bind_null(st, at);
                }
            }
            check(db, sqlite3_step(st), SQLITE_DONE);
            // Makes the statement ready to run again. Reset keeps the old bindings, so every field
            // is bound anew for each record, nulls included.
            sqlite3_reset(st);
        }
    }
    // The statement must be finalized before the close, or sqlite3_close would refuse with
    // SQLITE_BUSY.
    sqlite3_finalize(st);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(db);
    std::printf("%ld records\n", recordNo);
    return 0;
}
