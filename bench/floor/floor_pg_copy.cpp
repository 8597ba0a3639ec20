// The PostgreSQL floor of a save: the rows of one benchmark sheet sent into the import
// table of its type by the server's own binary COPY FROM STDIN, in one transaction with
// a batch row, straight through libpq.
//
// usage: floor_pg_copy opening|count|price URI [ROWS]
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FloorRows.h"
#include "hostsys/HostDatabase.h"

namespace {
// Integers go out high byte first, as binary COPY requires on any host; -1 becomes FF FF.
void put16(std::string& b, int v) {
    b += static_cast<char>((v >> 8) & 0xff);
    b += static_cast<char>(v & 0xff);
}
void put32(std::string& b, std::int32_t v) {
    for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((static_cast<std::uint32_t>(v) >> s) & 0xff);
}
void put64(std::string& b, std::int64_t v) {
    for (int s = 56; s >= 0; s -= 8) b += static_cast<char>((static_cast<std::uint64_t>(v) >> s) & 0xff);
}
// Writes a length-prefixed PostgreSQL numeric from ten-thousandths. Its digits are base 10000, so
// the four decimals fill exactly one digit. For 1234.5, units is 12345000, which splits into 5000
// and then 1234; they are sent as 1234, 5000 with weight 0.
void numeric(std::string& b, std::int64_t units) {
    std::uint64_t u = units < 0 ? static_cast<std::uint64_t>(-units) : static_cast<std::uint64_t>(units);
    int digits[8], n = 0, skipped = 0;
    while (u) {
        int d = static_cast<int>(u % 10000);
        u /= 10000;
        // Only zero groups below the lowest non-zero one are dropped. A zero found later is part
        // of the number and must be kept.
        if (n == 0 && d == 0) {
            ++skipped;
            continue;
        }
        digits[n++] = d;
    }
    std::string f;
    put16(f, n);
    // The weight is the power of 10000 of the first digit. The 2 takes off the fraction group and
    // the count from one: 0.5 has n 1 and weight -1; 2 has n 1, skipped 1 and weight 0.
    put16(f, n ? n + skipped - 2 : 0);
    put16(f, units < 0 ? 0x4000 : 0);
    put16(f, 4);
    for (int i = n - 1; i >= 0; --i) put16(f, digits[i]);
    put32(b, static_cast<std::int32_t>(f.size()));
    b += f;
}
// The caller owns the result and must clear it. On an unexpected status the program exits, and the
// server rolls back the open transaction.
PGresult* run(PGconn* c, const char* sql, ExecStatusType want) {
    PGresult* r = PQexec(c, sql);
    if (PQresultStatus(r) != want) {
        std::fprintf(stderr, "postgres: %s", PQerrorMessage(c));
        std::exit(1);
    }
    return r;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s opening|count|price URI [ROWS]\n", argv[0]);
        return 64;
    }
    const std::string type = argv[1], uri = argv[2];
    const long rows = argc > 3 ? std::atol(argv[3]) : 65535;
    hostsys::prepareHostDatabase(uri);
    const floor_rows::Layout layout = floor_rows::layout(type);
    PGconn* c = PQconnectdb(uri.c_str());
    if (PQstatus(c) != CONNECTION_OK) return 1;
    PQclear(run(c, "BEGIN", PGRES_COMMAND_OK));
    PGresult* id = run(c,
                       "INSERT INTO qel_import_batch (import_type, imported_at, record_count) "
                       "VALUES (0, '2026-01-01 00:00:00', 0) RETURNING id",
                       PGRES_TUPLES_OK);
    const std::int64_t batch = std::atoll(PQgetvalue(id, 0, 0));
    PQclear(id);
    std::string sql = "COPY " + std::string(layout.table) + " (batch_id, record_no, row_no";
    for (auto col : layout.columns) sql += ", " + std::string(col);
    sql += ") FROM STDIN (FORMAT binary)";
    PQclear(run(c, sql.c_str(), PGRES_COPY_IN));
    // The length is given because the signature ends in a zero byte, which would otherwise be cut
    // off. Two zero words follow: the flags and the length of the header extension.
    std::string buf("PGCOPY\n\377\r\n\0", 11);
    put32(buf, 0);
    put32(buf, 0);
    long recordNo = 0;
    for (long r = 1; r <= rows; ++r) {
        for (const auto& record : floor_rows::records(type, r)) {
            // The field count includes the three leading keys, so an opening record of 12 fields
            // announces 15.
            put16(buf, static_cast<int>(record.size()) + 3);
            put32(buf, 8);
            put64(buf, batch);
            put32(buf, 4);
            put32(buf, static_cast<std::int32_t>(++recordNo));
            put32(buf, 4);
            // Row 1 of the data is stored as row 2. A price row yields two records, which share
            // this number but have their own record numbers.
            put32(buf, static_cast<std::int32_t>(r + 1));
            for (const auto& f : record) {
                switch (f.kind) {
                case 't':
                    put32(buf, static_cast<std::int32_t>(f.text.size()));
                    buf += f.text;
                    break;
                case 'd': numeric(buf, f.units); break;
                case 'T':
                    put32(buf, 8);
                    // PostgreSQL counts microseconds from 2000-01-01, which is day 10957 from
                    // 1970. Day 18262 becomes 7305 days, or 631,152,000,000,000.
                    put64(buf, (f.units - 10957) * 86400LL * 1000000LL);
                    break;
                // A length of -1 means null, and no bytes follow it.
                default: put32(buf, -1);
                }
            }
            // Checked after whole records, so the buffer may pass 256 KiB by part of one record
            // but does not grow with the sheet.
            if (buf.size() > 256 * 1024) {
                if (PQputCopyData(c, buf.data(), static_cast<int>(buf.size())) != 1) return 1;
                buf.clear();
            }
        }
    }
    // A field count of -1 is the trailer that ends the binary data.
    put16(buf, -1);
    if (PQputCopyData(c, buf.data(), static_cast<int>(buf.size())) != 1 || PQputCopyEnd(c, nullptr) != 1) return 1;
    // The COPY's outcome arrives here. The results must then be read until null before the
    // connection accepts the COMMIT.
    PGresult* r = PQgetResult(c);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "postgres: %s", PQerrorMessage(c));
        return 1;
    }
    PQclear(r);
    while ((r = PQgetResult(c))) PQclear(r);
    PQclear(run(c, "COMMIT", PGRES_COMMAND_OK));
    PQfinish(c);
    std::printf("%ld records\n", recordNo);
    return 0;
}
