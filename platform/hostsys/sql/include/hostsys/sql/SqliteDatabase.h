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
// What every connection is opened with (the benchmark floors open theirs with it too):
// foreign keys checked, and the library's own page cache of 4 MB. A batch's pages spill
// to the log as they fill; a cache that held a whole batch would sit beside its records.
// With 64 KiB pages (below) 2 MB is 31 pages, too few: a million-row save then held
// 30 MB more than its cache besides, which 4 MB (62 pages) does not.
inline constexpr const char* kConnectionSettings = "PRAGMA foreign_keys = ON; PRAGMA cache_size = -4000";
// The page size of a database file this layer creates, set before anything is written to
// it (an existing file keeps its own). A save of many rows writes, logs and checkpoints
// fewer, fuller pages: the million-row opening stock's floor takes 4.0 s at 64 KiB
// against 5.1 s at SQLite's 4 KiB, and the same rows added beside eleven earlier
// batches' 0.53 s against 0.80 s. Each table and index takes at least one page.
inline constexpr int kNewDatabasePageSize = 65536;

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
