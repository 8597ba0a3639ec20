#include "hostsys/sql/ConnectionPool.h"

#include <mutex>
#include <unordered_map>

#include "com/AsciiText.h"

#include "hostsys/sql/DatabaseError.h"
#include "hostsys/sql/PostgresDatabase.h"
#include "hostsys/sql/SqliteDatabase.h"

namespace hostsys::sql {

namespace {

struct Pool {
    std::mutex mutex;
    std::unordered_map<std::string, DatabasePtr> byContext;
};

Pool& pool() {
    static Pool p;
    return p;
}

bool stillGood(const Target& target, const DatabasePtr& db) {
    if (target.dialect == Dialect::Sqlite) return static_cast<const SqliteDatabase&>(*db).stillAt(target.location);
    return db->usable();
}

}  // namespace

Target parseContext(std::string_view context) {
    if (com::startsWithAsciiNoCase(context, "sqlite:")) {
        std::string path(context.substr(7));
        if (path.empty()) throw DatabaseError(Failure::BadContext, "no database file named");
        return {Dialect::Sqlite, std::move(path)};
    }
    if (com::startsWithAsciiNoCase(context, "postgresql://") || com::startsWithAsciiNoCase(context, "postgres://"))
        return {Dialect::Postgres, std::string(context)};
    throw DatabaseError(Failure::BadContext, "unknown kind of database");
}

DatabasePtr connect(std::string_view context, bool create) {
    Target target = parseContext(context);
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    std::string key(context);
    auto it = p.byContext.find(key);
    if (it != p.byContext.end()) {
        if (stillGood(target, it->second)) return it->second;
        p.byContext.erase(it);
    }
    DatabasePtr db;
    if (target.dialect == Dialect::Sqlite)
        db = SqliteDatabase::open(target.location, create);
    else
        db = PostgresDatabase::open(target.location);
    p.byContext.emplace(std::move(key), db);
    return db;
}

void closePooledConnections() {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    p.byContext.clear();
}

}  // namespace hostsys::sql
