#include "hostsys/HostDatabase.h"

#include <string>

#include "com/AsciiText.h"
#include "com/AutomationError.h"
#include "hostsys/HostErrors.h"
#include "hostsys/ImportTables.h"
#include "hostsys/sql/ConnectionPool.h"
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

}  // namespace

void prepareHostDatabase(std::string_view context) {
    try {
        sql::DatabasePtr db = sql::connect(context, true);
        // A SQLite host database keeps a write-ahead log: the flag reads of an import
        // (two per stock-count row) then cost half the file locking, and a save in one
        // client does not hold up reads in another. The mode stays with the file.
        if (db->dialect() == sql::Dialect::Sqlite) db->execute("PRAGMA journal_mode = WAL");
        sql::Transaction tx(*db);
        db->execute(kCreateProfile);
        sql::Value off = std::string("0");
        db->prepare(kAddFlagRow)->execute({&off, 1});
        createImportSchema(*db);
        tx.commit();
    } catch (const sql::DatabaseError& e) {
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
