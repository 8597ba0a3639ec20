#pragma once
// The embedded host database: one SQLite file.
#include <memory>
#include <string>

#include "hostsys/sql/Database.h"
#include "hostsys/sql/StatementCache.h"

struct sqlite3;

namespace hostsys::sql {

class SqliteDatabase final : public Database {
public:
    // Opens the file; with create false the file must exist already (a missing host
    // database is an error, not a new empty one). Raises DatabaseError.
    static std::shared_ptr<SqliteDatabase> open(const std::string& path, bool create);
    ~SqliteDatabase() override;

    Dialect dialect() const override { return Dialect::Sqlite; }
    std::shared_ptr<Statement> prepare(std::string_view sql) override;
    void execute(std::string_view sql) override;
    bool usable() const override { return true; }
    std::string typeName(ColumnType type) const override;
    std::string identityColumn() const override;

    // True while the file at the path is still the one this connection opened, so a
    // pooled connection does not go on serving a file that was deleted or replaced.
    bool stillAt(const std::string& path) const;

    // Shared with the statements, which must not outlive the handle.
    struct Handle;

private:
    SqliteDatabase() = default;
    std::shared_ptr<Handle> handle_;
    StatementCache cache_;
    unsigned long long device_ = 0, inode_ = 0;
};

}  // namespace hostsys::sql
