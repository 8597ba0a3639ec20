#pragma once
// The shared host database: a PostgreSQL server reached through libpq.
#include <memory>
#include <string>

#include "hostsys/sql/Database.h"
#include "hostsys/sql/StatementCache.h"

namespace hostsys::sql {

class PostgresDatabase final : public Database {
public:
    // Connects with a libpq URI. A password, if the server wants one, comes from the
    // URI, PGPASSWORD or the password file, as libpq itself arranges. Raises
    // DatabaseError; its detail never quotes the URI or libpq's connection message,
    // which repeats host, port, user and database.
    static std::shared_ptr<PostgresDatabase> open(const std::string& uri);
    ~PostgresDatabase() override;

    Dialect dialect() const override { return Dialect::Postgres; }
    std::shared_ptr<Statement> prepare(std::string_view sql) override;
    void execute(std::string_view sql) override;
    bool usable() const override;
    std::string typeName(ColumnType type) const override;
    std::string identityColumn() const override;

    struct Handle;

private:
    PostgresDatabase() = default;
    std::shared_ptr<Handle> handle_;
    StatementCache cache_;
};

// "?" placeholders, in order, as "$1", "$2", ...; quoted text and identifiers are kept.
std::string numberPlaceholders(std::string_view sql);

}  // namespace hostsys::sql
