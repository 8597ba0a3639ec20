// The floor of the edition-flag reads: the flag query prepared once and run N times
// (131,070 for the largest stock count: two reads per row), each a fresh read of the
// database, its one value taken as text.
//
// usage: floor_flag_queries DB_PATH [N]
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hostsys/HostDatabase.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DB_PATH [N]\n", argv[0]);
        return 64;
    }
    const std::string path = argv[1];
    const long n = argc > 2 ? std::atol(argv[2]) : 131070;
    hostsys::prepareHostDatabase("sqlite:" + path);
    sqlite3* db = nullptr;
    // Opened as the host's connection is (one thread, no mutex of SQLite's own), on the
    // file set-up left in write-ahead-log mode: the same locking per read as the import.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) return 1;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select FValue from t_systemprofile Where FCategory='QEL' And FKey='GSPCheck'", -1, &st,
                           nullptr) != SQLITE_OK)
        return 1;
    long ones = 0;
    for (long i = 0; i < n; ++i) {
        if (sqlite3_step(st) != SQLITE_ROW) return 1;
        const unsigned char* v = sqlite3_column_text(st, 0);
        if (v && v[0] == '1') ++ones;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::printf("%ld reads, %ld of them 1\n", n, ones);
    return 0;
}
