#include "hostsys/HostDatabase.h"

#include <chrono>
#include <string>
#include <thread>

#include "com/AsciiText.h"
#include "com/AutomationError.h"
#include "hostsys/BatchSchema.h"
#include "hostsys/HostErrors.h"
#include "hostsys/ImportTables.h"
#include "hostsys/sql/ConnectionPool.h"
#include "hostsys/sql/DatabaseError.h"
#include "hostsys/sql/SqliteDatabase.h"
#include "hostsys/sql/Transaction.h"

namespace hostsys {

namespace {

constexpr std::string_view kDoingSetup = "设置主机数据库失败";
constexpr std::string_view kTextNoFlagRow = "系统参数表中没有医药版本标志（QEL/GSPCheck）";

constexpr std::string_view kCreateProfile =
    "CREATE TABLE IF NOT EXISTS t_systemprofile ("
    "FCategory VARCHAR(64) NOT NULL, FKey VARCHAR(64) NOT NULL, FValue VARCHAR(255), "
    "PRIMARY KEY (FCategory, FKey))";
// Written without ON CONFLICT, so that it also works on a host's own profile table
// that has no key over the two columns.
constexpr std::string_view kAddFlagRow =
    "INSERT INTO t_systemprofile (FCategory, FKey, FValue) SELECT 'QEL', 'GSPCheck', ? "
    "WHERE NOT EXISTS (SELECT 1 FROM t_systemprofile WHERE FCategory = 'QEL' AND FKey = 'GSPCheck')";
constexpr std::string_view kUpdateFlag =
    "UPDATE t_systemprofile SET FValue = ? WHERE FCategory = 'QEL' AND FKey = 'GSPCheck'";
constexpr std::string_view kReadFlag =
    "SELECT FValue FROM t_systemprofile WHERE FCategory = 'QEL' AND FKey = 'GSPCheck'";

// The statement-level trigger tells every listening session of any change to the
// profile table (its sessions then read the flag afresh), in the same transaction as
// the change: a change rolled back tells nothing.
constexpr std::string_view kProfileTrigger =
    "CREATE OR REPLACE FUNCTION qel_systemprofile_notify() RETURNS trigger LANGUAGE plpgsql AS "
    "$$ BEGIN PERFORM pg_notify('qel_systemprofile', ''); RETURN NULL; END $$; "
    "CREATE OR REPLACE TRIGGER qel_systemprofile_notify AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE "
    "ON t_systemprofile FOR EACH STATEMENT EXECUTE FUNCTION qel_systemprofile_notify()";

// SQLite: the switch to write-ahead logging needs the file to itself, and SQLite
// answers "busy" at once instead of waiting; processes starting together on a new
// file retry it for as long as the busy wait would last. A file already in the mode
// is not asked again, so a read-only one is not refused here.
void useWriteAheadLog(sql::Database& db) {
    auto mode = [&] {
        sql::ResultSet rs = db.prepare("PRAGMA journal_mode")->query({});
        return rs.rows.empty() || rs.rows[0].empty() ? std::string() : com::toText(rs.rows[0][0]);
    };
    if (com::equalsAsciiNoCase(mode(), "wal")) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(sql::kBusyTimeoutMs);
    for (;;) {
        try {
            db.execute("PRAGMA journal_mode = WAL");
            return;
        } catch (const sql::DatabaseError& e) {
            if (e.failure() != sql::Failure::Busy || std::chrono::steady_clock::now() >= deadline) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Everything the host servers read: the profile table with the flag row and the
// record tables (read by history and reports).
bool completeForReading(sql::Database& db) {
    try {
        if (db.prepare(kReadFlag)->query({}).rows.empty()) return false;
        for (const ImportTable* t : {&basePriceTable(), &openingStockTable(), &stockCountTable()})
            db.prepare("SELECT 1 FROM " + std::string(t->name) + " WHERE 1 = 0")->query({});
        db.prepare("SELECT 1 FROM " + std::string(kBatchTable) + " WHERE 1 = 0")->query({});
        return true;
    } catch (const sql::DatabaseError&) {
        return false;
    }
}

}  // namespace

void prepareHostDatabase(std::string_view context) {
    sql::DatabasePtr db;
    try {
        db = sql::connect(context, true);
        if (db->dialect() == sql::Dialect::Sqlite) {
            useWriteAheadLog(*db);
            // Set-up that finds everything there asks for no write lock: another client's
            // save holds it for as long as its batch takes, and readers of the log are not
            // held up by it (history, show and the window would wait and fail otherwise).
            if (completeForReading(*db) && batchSchemaComplete(*db)) return;
        }
        sql::Transaction tx(*db);
        // Processes that start together on an empty server each find the tables
        // missing; one at a time they create what is still missing instead of
        // colliding on the catalog. The lock ends with the transaction.
        if (db->dialect() == sql::Dialect::Postgres) db->execute("SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLockKey) + ")");
        db->execute(kCreateProfile);
        sql::Value off = std::string("0");
        db->prepare(kAddFlagRow)->execute({&off, 1});
        if (db->dialect() == sql::Dialect::Postgres) db->execute(kProfileTrigger);
        createImportSchema(*db);
        tx.commit();
    } catch (const sql::DatabaseError& e) {
        // A database this user may only read is still of use when everything the
        // component reads is there already: set-up had nothing it must add.
        if (e.failure() == sql::Failure::ReadOnly && db && completeForReading(*db)) return;
        raiseDatabaseError(e, kSetupSource, kDoingSetup);
    }
}

void setEditionFlag(std::string_view context, bool on) {
    try {
        sql::DatabasePtr db = sql::connect(context);
        sql::Transaction tx(*db);
        sql::Value value = std::string(on ? "1" : "0");
        if (db->prepare(kUpdateFlag)->execute({&value, 1}) == 0) db->prepare(kAddFlagRow)->execute({&value, 1});
        tx.commit();
    } catch (const sql::DatabaseError& e) {
        raiseDatabaseError(e, kSetupSource, kDoingSetup);
    }
}

bool editionFlag(std::string_view context) {
    sql::ResultSet rs;
    try {
        rs = sql::connect(context)->prepare(kReadFlag)->query({});
    } catch (const sql::DatabaseError& e) {
        raiseDatabaseError(e, kSetupSource, "读取医药版本标志失败");
    }
    if (rs.rows.empty() || rs.rows[0].empty())
        throw com::AutomationError(err::Fail, std::string(kSetupSource), std::string(kTextNoFlagRow));
    const com::Variant& v = rs.rows[0][0];
    if (v.isNull()) return false;
    return com::trimSpaces(com::toText(v)) == "1";
}

}  // namespace hostsys
