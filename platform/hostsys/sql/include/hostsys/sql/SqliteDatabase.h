#pragma once
// The embedded host database: one SQLite file.
#include <memory>
#include <string>

#include "hostsys/sql/Database.h"
#include "hostsys/sql/StatementCache.h"

struct sqlite3;

namespace hostsys::sql {

// How long a statement waits for a lock another connection holds.
inline constexpr int kBusyTimeoutMs = 5000;

class SqliteDatabase final : public Database {
public:
    // Opens the file; with create false the file must exist already (a missing host
    // database is an error, not a new empty one). Raises DatabaseError.
    static std::shared_ptr<SqliteDatabase> open(const std::string& path, bool create);
    ~SqliteDatabase() override;

    Dialect dialect() const override { return Dialect::Sqlite; }
    std::shared_ptr<Statement> prepare(std::string_view sql) override;
    void execute(std::string_view sql) override;
    std::unique_ptr<RowWriter> writeRows(std::string_view table, std::span<const WriterColumn> columns) override;
    bool usable() const override { return true; }
    std::string typeName(ColumnType type) const override;
    std::string identityColumn() const override;

    // True while the file at the path it was opened with is still the one this
    // connection has open, so a pooled connection does not go on serving a file that
    // was deleted or replaced. Costs no look-up of the path unless the file lost or
    // changed a name since the last call (the kernel says so), and, where the kernel
    // can post that news into memory the process reads (io_uring), no system call
    // either: the pool asks this before every flag read.
    bool stillAtPath() const;

    // Shared with the statements, which must not outlive the handle.
    struct Handle;

private:
    SqliteDatabase() = default;
    std::shared_ptr<Handle> handle_;
    StatementCache cache_;
    bool sameFileAtPath() const;
    unsigned long long device_ = 0, inode_ = 0;
    std::string path_;
    int watch_ = -1;  // inotify descriptor watching the file, or -1: look at the path
    mutable bool moved_ = false;
    // Tells without a system call whether the watch has news (see the .cpp); none
    // before the first look, or when the kernel offers no such ring.
    struct WatchRing;
    mutable std::unique_ptr<WatchRing> ring_;
    mutable bool ringTried_ = false;
    bool watchQuiet() const;
};

}  // namespace hostsys::sql
