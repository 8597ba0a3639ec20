#include "hostsys/sql/ConnectionPool.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "com/AsciiText.h"
#include "hostsys/sql/DatabaseError.h"
#include "hostsys/sql/PostgresDatabase.h"
#include "hostsys/sql/SqliteDatabase.h"

namespace hostsys::sql {

namespace {

// Connections by context string and thread: a connection is used by the thread that
// opened it only, so the SQLite handle needs no mutex of its own.
struct Pool {
    std::mutex mutex;
    std::map<std::pair<std::string, std::thread::id>, DatabasePtr> connections;
    std::atomic<std::uint64_t> generation{0};  // moves on when the pool is emptied
};

Pool& pool() {
    static Pool p;
    return p;
}

// The connection this thread used last: the flag reads of an import ask for the same
// one many thousand times, and comparing the context string is all they then cost.
struct LastUsed {
    std::string context;
    DatabasePtr db;
    std::uint64_t generation = 0;
};
thread_local LastUsed lastUsed;

// A thread that ends takes its connections with it: nobody else may use them.
struct ThreadConnections {
    bool used = false;
    ~ThreadConnections() {
        if (!used) return;
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        const auto self = std::this_thread::get_id();
        for (auto it = p.connections.begin(); it != p.connections.end();)
            it = it->first.second == self ? p.connections.erase(it) : std::next(it);
    }
};
thread_local ThreadConnections threadConnections;

bool stillGood(const DatabasePtr& db) {
    if (db->dialect() == Dialect::Sqlite) return static_cast<const SqliteDatabase&>(*db).stillAtPath();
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
    // libpq's other form, "host=db port=5432 dbname=host": it starts with a keyword and '='.
    std::size_t k = 0;
    while (k < context.size() && ((context[k] >= 'a' && context[k] <= 'z') || context[k] == '_')) ++k;
    std::size_t eq = k;
    while (eq < context.size() && (context[eq] == ' ' || context[eq] == '\t')) ++eq;
    if (k > 0 && eq < context.size() && context[eq] == '=') return {Dialect::Postgres, std::string(context)};
    throw DatabaseError(Failure::BadContext, "unknown kind of database");
}

DatabasePtr connect(std::string_view context, bool create) {
    Pool& p = pool();
    const std::uint64_t generation = p.generation.load(std::memory_order_acquire);
    if (lastUsed.db && lastUsed.generation == generation && lastUsed.context == context) {
        if (stillGood(lastUsed.db)) return lastUsed.db;
    }
    Target target = parseContext(context);
    DatabasePtr db;
    {
        std::lock_guard lock(p.mutex);
        auto key = std::make_pair(std::string(context), std::this_thread::get_id());
        auto it = p.connections.find(key);
        if (it != p.connections.end()) {
            if (stillGood(it->second))
                db = it->second;
            else
                p.connections.erase(it);
        }
        if (!db) {
            if (target.dialect == Dialect::Sqlite)
                db = SqliteDatabase::open(target.location, create);
            else
                db = PostgresDatabase::open(target.location);
            p.connections.emplace(std::move(key), db);
            threadConnections.used = true;
        }
    }
    lastUsed.context.assign(context);
    lastUsed.db = db;
    lastUsed.generation = generation;
    return db;
}

void closePooledConnections() {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    p.connections.clear();
    p.generation.fetch_add(1, std::memory_order_acq_rel);
    lastUsed = LastUsed{};
}

}  // namespace hostsys::sql
