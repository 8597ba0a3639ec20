#pragma once
// The shared host database: a PostgreSQL server reached through libpq.
#include <chrono>
#include <memory>
#include <string>

#include "hostsys/sql/Database.h"
#include "hostsys/sql/StatementCache.h"

namespace hostsys::sql {

// How long a statement waits for a lock another session holds: SQLite's busy wait.
inline constexpr int kLockTimeoutMs = 5000;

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
    std::unique_ptr<RowWriter> writeRows(std::string_view table, std::span<const WriterColumn> columns) override;
    bool usable() const override;
    // The count of profile-change notifications taken in so far (without waiting),
    // once the session listens; the first call starts listening when the table has
    // its trigger. nullopt: this session is not told of changes.
    std::optional<std::uint64_t> profileStamp() override;
    // Waits until a profile-change notification arrives (true) or the time is up.
    // For callers that have just changed the profile from another session and must
    // know this one has heard of it.
    bool waitForProfileChange(std::chrono::milliseconds timeout);
    std::string typeName(ColumnType type) const override;
    std::string identityColumn() const override;

    struct Handle;

private:
    PostgresDatabase() = default;
    void startListening();
    std::shared_ptr<Handle> handle_;
    bool probed_ = false;
    StatementCache cache_;
};

// "?" placeholders, in order, as "$1", "$2", ...; quoted text and identifiers are kept.
std::string numberPlaceholders(std::string_view sql);

}  // namespace hostsys::sql
