#include "hostsys/sql/SqliteDatabase.h"

#include <liburing.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "hostsys/sql/DatabaseError.h"

namespace hostsys::sql {

struct SqliteDatabase::Handle {
    sqlite3* db = nullptr;
    ~Handle() {
        if (db) sqlite3_close_v2(db);
    }
};

namespace {

Failure classify(int code, const char* message) {
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT: return Failure::ConstraintViolation;
    case SQLITE_READONLY: return Failure::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Failure::Busy;
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG: return Failure::BadValue;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return Failure::NoDatabase;
    case SQLITE_ERROR:
        if (message && std::strncmp(message, "no such table", 13) == 0) return Failure::NoSuchTable;
        return Failure::BadStatement;
    default: return Failure::Other;
    }
}

[[noreturn]] void raise(sqlite3* db, int code) {
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw DatabaseError(classify(code, message), message ? message : "");
}

bool onlySpaceOrComments(const char* p) {
    // What sqlite3_prepare leaves after the first statement: blanks and a ';' are fine,
    // a second statement is not (prepare would silently ignore it).
    while (*p) {
        if (*p == ';' || *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n') ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            if (!end) return true;
            p = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

com::Variant columnValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: {
        sqlite3_int64 v = sqlite3_column_int64(st, i);
        if (v >= INT32_MIN && v <= INT32_MAX) return com::Variant(static_cast<std::int32_t>(v));
        return com::Variant(static_cast<double>(v));
    }
    case SQLITE_FLOAT: return com::Variant(sqlite3_column_double(st, i));
    case SQLITE_NULL: return com::Variant::null();
    default: {
        const unsigned char* text = sqlite3_column_text(st, i);
        int n = sqlite3_column_bytes(st, i);
        return com::Variant(
            std::string(reinterpret_cast<const char*>(text ? text : reinterpret_cast<const unsigned char*>("")),
                        static_cast<std::size_t>(n)));
    }
    }
}

// The same into an existing variant: a text column read into a variant that holds
// text reuses its room.
void setColumnValue(sqlite3_stmt* st, int i, com::Variant& out) {
    if (sqlite3_column_type(st, i) == SQLITE_TEXT && out.isText()) {
        const unsigned char* text = sqlite3_column_text(st, i);
        int n = sqlite3_column_bytes(st, i);
        out.assignText(std::string_view(text ? reinterpret_cast<const char*>(text) : "", static_cast<std::size_t>(n)));
        return;
    }
    out = columnValue(st, i);
}

class SqliteStatement final : public Statement {
public:
    SqliteStatement(std::shared_ptr<SqliteDatabase::Handle> handle, sqlite3_stmt* st)
        : handle_(std::move(handle)), st_(st) {}
    ~SqliteStatement() override { sqlite3_finalize(st_); }

    std::int64_t execute(std::span<const Value> params) override {
        Reset reset{st_};
        bind(params);
        int rc;
        while ((rc = sqlite3_step(st_)) == SQLITE_ROW) {}
        if (rc != SQLITE_DONE) fail(rc);
        return sqlite3_changes64(handle_->db);
    }

    ResultSet query(std::span<const Value> params) override {
        ResultSet rs;
        queryInto(params, rs);
        return rs;
    }

    void queryInto(std::span<const Value> params, ResultSet& rs) override {
        Reset reset{st_};
        bind(params);
        const int n = sqlite3_column_count(st_);
        const auto columns = static_cast<std::size_t>(n);
        rs.columnNames.resize(columns);
        for (int i = 0; i < n; ++i) {
            const char* name = sqlite3_column_name(st_, i);
            if (rs.columnNames[static_cast<std::size_t>(i)] != (name ? name : ""))
                rs.columnNames[static_cast<std::size_t>(i)] = name ? name : "";
        }
        std::size_t count = 0;
        int rc;
        while ((rc = sqlite3_step(st_)) == SQLITE_ROW) {
            if (count == rs.rows.size()) rs.rows.emplace_back();
            auto& row = rs.rows[count++];
            row.resize(columns);
            for (int i = 0; i < n; ++i) setColumnValue(st_, i, row[static_cast<std::size_t>(i)]);
        }
        rs.rows.resize(count);
        if (rc != SQLITE_DONE) {
            rs.rows.clear();
            fail(rc);
        }
    }

private:
    [[noreturn]] void fail(int rc) {
        stale_ = true;
        raise(handle_->db, rc);
    }

    // Leaves the statement ready for its next use, whatever happened in this one. The
    // bindings stay: every use binds every parameter again, and texts are bound as
    // copies here, so nothing they point at can go away under them.
    struct Reset {
        sqlite3_stmt* st;
        ~Reset() { sqlite3_reset(st); }
    };

    void bind(std::span<const Value> params) {
        if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(st_))
            throw DatabaseError(Failure::BadStatement, "parameter count does not match the statement");
        for (std::size_t k = 0; k < params.size(); ++k) {
            int i = static_cast<int>(k) + 1;
            int rc = std::visit(
                [&](const auto& v) -> int {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, Null>)
                        return sqlite3_bind_null(st_, i);
                    else if constexpr (std::is_same_v<T, std::int64_t>)
                        return sqlite3_bind_int64(st_, i, v);
                    else if constexpr (std::is_same_v<T, Decimal>)
                        return sqlite3_bind_double(st_, i, v.value);
                    else if constexpr (std::is_same_v<T, std::string>)
                        return sqlite3_bind_text64(st_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                    else {
                        std::string iso = toIsoText(v);
                        return sqlite3_bind_text64(st_, i, iso.data(), iso.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                    }
                },
                params[k]);
            if (rc != SQLITE_OK) raise(handle_->db, rc);
        }
    }

    std::shared_ptr<SqliteDatabase::Handle> handle_;
    sqlite3_stmt* st_;
};

// Rows go in through a prepared INSERT of kRowsPerStatement rows: one statement's start
// and end (its journal and constraint bookkeeping) per 64 rows rather than per row.
// The values wait in the writer until their statement is full, texts and dates copied
// into room of its own that is kept from one statement to the next; the rows left at
// the end go in one by one through a single-row INSERT. When SQLite refuses a statement
// of many rows (which it undoes whole, the transaction going on), its rows are sent
// again one by one, so that the error names the row it is about, as a single-row
// statement's would; where the refusal ended the transaction itself nothing is sent again.
class SqliteRowWriter final : public RowWriter {
public:
    static constexpr std::size_t kRowsPerStatement = 64;

    SqliteRowWriter(std::shared_ptr<SqliteDatabase::Handle> handle, std::string_view table,
                    std::span<const WriterColumn> columns)
        : handle_(std::move(handle)), width_(columns.size()), slots_(columns.size() * kRowsPerStatement) {
        std::string head = "INSERT INTO ";
        head += table;
        head += " (";
        std::string marks = "(";
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) {
                head += ", ";
                marks += ", ";
            }
            head += columns[i].name;
            marks += '?';
        }
        head += ") VALUES ";
        marks += ')';
        std::string many = head + marks;
        for (std::size_t r = 1; r < kRowsPerStatement; ++r) many += ", " + marks;
        one_ = prepare(head + marks);
        many_ = prepare(many);
    }
    ~SqliteRowWriter() override {
        sqlite3_finalize(one_);
        sqlite3_finalize(many_);
    }

    void setNull(std::size_t c) override { slot(c).kind = Slot::Null; }
    void setInteger(std::size_t c, std::int64_t v) override {
        Slot& s = slot(c);
        s.kind = Slot::Integer;
        s.integer = v;
    }
    void setDecimal(std::size_t c, const Decimal& v) override {
        Slot& s = slot(c);
        s.kind = Slot::Real;
        s.real = v.value;
    }
    void setText(std::size_t c, std::string_view v) override {
        Slot& s = slot(c);
        s.kind = Slot::Text;
        s.text.assign(v.data(), v.size());
    }
    void setTimestamp(std::size_t c, const Timestamp& v) override {
        // The ISO text the column has always held, which SQLite's date functions read.
        Slot& s = slot(c);
        s.kind = Slot::Text;
        const std::string iso = toIsoText(v);
        s.text.assign(iso);
    }
    void writeRow() override {
        // A column left out would keep the value of the row that held its slot before.
        assert(setInRow_ == width_ && "every column is set once per row");
        setInRow_ = 0;
        if (++held_ == kRowsPerStatement) sendHeld();
    }
    void finish() override {
        // The rows short of a whole statement, one by one.
        const std::size_t held = held_;
        held_ = 0;
        for (std::size_t r = 0; r < held; ++r) stepOne(r, rows_ + 1);
    }

private:
    struct Slot {
        enum Kind : std::uint8_t { Null, Integer, Real, Text } kind = Null;
        std::int64_t integer = 0;
        double real = 0;
        std::string text;
    };

    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v3(handle_->db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &st, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(one_);
            raise(handle_->db, rc);
        }
        return st;
    }
    Slot& slot(std::size_t c) {
        assert(c < width_ && "a column the writer was opened with");
        ++setInRow_;
        return slots_[held_ * width_ + c];
    }
    void check(int rc) {
        if (rc != SQLITE_OK) raise(handle_->db, rc);
    }
    // Binds the held row `r` to the parameters of `st` from `first` (1-based).
    void bindRow(sqlite3_stmt* st, std::size_t r, int first) {
        for (std::size_t c = 0; c < width_; ++c) {
            const Slot& s = slots_[r * width_ + c];
            const int at = first + static_cast<int>(c);
            switch (s.kind) {
            case Slot::Null: check(sqlite3_bind_null(st, at)); break;
            case Slot::Integer: check(sqlite3_bind_int64(st, at, s.integer)); break;
            case Slot::Real: check(sqlite3_bind_double(st, at, s.real)); break;
            case Slot::Text:
                check(sqlite3_bind_text64(st, at, s.text.data(), s.text.size(), SQLITE_STATIC, SQLITE_UTF8));
                break;
            }
        }
    }
    // Sends the held row `r` alone as the writer's row `rowNumber`.
    void stepOne(std::size_t r, std::int64_t rowNumber) {
        bindRow(one_, r, 1);
        int rc = sqlite3_step(one_);
        sqlite3_reset(one_);
        if (rc != SQLITE_DONE) {
            failedRow_ = rowNumber;
            raise(handle_->db, rc);
        }
        rows_ = rowNumber;
    }
    void sendHeld() {
        const std::size_t held = held_;
        held_ = 0;
        for (std::size_t r = 0; r < held; ++r) bindRow(many_, r, 1 + static_cast<int>(r * width_));
        int rc = sqlite3_step(many_);
        sqlite3_reset(many_);
        if (rc == SQLITE_DONE) {
            rows_ += static_cast<std::int64_t>(held);
            return;
        }
        if (sqlite3_get_autocommit(handle_->db)) {
            // The transaction is over: nothing may be sent outside it.
            failedRow_ = rows_ + 1;
            raise(handle_->db, rc);
        }
        const std::int64_t first = rows_ + 1;
        for (std::size_t r = 0; r < held; ++r) stepOne(r, first + static_cast<std::int64_t>(r));
    }

    std::shared_ptr<SqliteDatabase::Handle> handle_;
    const std::size_t width_;
    sqlite3_stmt* one_ = nullptr;
    sqlite3_stmt* many_ = nullptr;
    std::vector<Slot> slots_;  // kRowsPerStatement rows of width_ values
    std::size_t held_ = 0;     // rows in slots_ not yet sent
    std::size_t setInRow_ = 0;  // columns set for the row being made (checked in debug builds)
    std::int64_t rows_ = 0;    // rows sent
};

// SQLite's allocation statistics cost a lock and two counters per allocation, and the
// host servers never read them; they can only be turned off before the library starts.
void configureLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_initialize();
    });
}

}  // namespace

std::shared_ptr<SqliteDatabase> SqliteDatabase::open(const std::string& path, bool create) {
    configureLibraryOnce();
    std::shared_ptr<SqliteDatabase> self(new SqliteDatabase());
    self->handle_ = std::make_shared<Handle>();
    // No mutex of SQLite's own: the pool gives a connection to one thread only
    // (ConnectionPool.h), so every call on it comes from that thread.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &self->handle_->db, flags, nullptr);
    if (rc != SQLITE_OK) throw DatabaseError(Failure::NoDatabase, sqlite3_errstr(rc));
    sqlite3* db = self->handle_->db;
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // SQLite reads the file only when it first needs it: read the header now, so that
    // a file that is not a database fails here and not in the middle of a query.
    rc = sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw DatabaseError(Failure::NoDatabase, sqlite3_errmsg(db));
    if (create) {
        // Only a file with no page yet takes a page size (SQLite leaves any other as it is).
        sqlite3_stmt* count = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &count, nullptr);
        const bool empty = rc == SQLITE_OK && sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int64(count, 0) == 0;
        sqlite3_finalize(count);
        if (rc != SQLITE_OK) raise(db, rc);
        if (empty) {
            const std::string size = "PRAGMA page_size = " + std::to_string(kNewDatabasePageSize);
            rc = sqlite3_exec(db, size.c_str(), nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) raise(db, rc);
        }
    }
    // After the page size: the cache is sized in bytes, for the pages it will hold.
    rc = sqlite3_exec(db, kConnectionSettings, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) raise(db, rc);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw DatabaseError(Failure::NoDatabase, "database file not found");
    self->device_ = static_cast<unsigned long long>(st.st_dev);
    self->inode_ = static_cast<unsigned long long>(st.st_ino);
    self->path_ = path;
    // Told by the kernel when the file loses a name (deleted, or replaced by a rename
    // over it) or is renamed away, so that a read need not look the path up.
    self->watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (self->watch_ >= 0 &&
        ::inotify_add_watch(self->watch_, path.c_str(), IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF) < 0) {
        ::close(self->watch_);
        self->watch_ = -1;
    }
    return self;
}

// The file watch's news without asking for it: a poll of the inotify descriptor kept
// armed on an io_uring, whose completions the kernel writes into memory this process
// has mapped. While no completion is there the watch has nothing to tell, which costs
// one load instead of a read(2) per flag read. The kernel posts the completion before
// the call that changed the file returns to its caller (for another process, as soon
// as this thread next runs), so the news is as early as the read(2) would have had it.
// Any completion sends the caller to read the watch itself; one that ends the poll
// arms it again, and an error (the thread that armed it has ended, say) gives the ring
// up: the watch is then read every time, as where the kernel offers no ring at all.
struct SqliteDatabase::WatchRing {
    io_uring ring{};
    bool live = false;

    explicit WatchRing(int watch) {
        if (io_uring_queue_init(4, &ring, 0) < 0) return;
        live = true;
        if (!arm(watch)) stop();
    }
    ~WatchRing() { stop(); }
    WatchRing(const WatchRing&) = delete;
    WatchRing& operator=(const WatchRing&) = delete;

    bool arm(int watch) {
        io_uring_sqe* sqe = io_uring_get_sqe(&ring);
        if (!sqe) return false;
        io_uring_prep_poll_multishot(sqe, watch, POLLIN);
        return io_uring_submit(&ring) == 1;
    }
    void stop() {
        if (live) io_uring_queue_exit(&ring);
        live = false;
    }
    bool quiet() { return io_uring_cq_ready(&ring) == 0; }
    // Takes the completions; false when the ring can no longer be trusted to tell.
    bool consume(int watch) {
        bool ended = false;
        io_uring_cqe* cqe = nullptr;
        while (io_uring_peek_cqe(&ring, &cqe) == 0) {
            if (cqe->res < 0) live = false;
            if (!(cqe->flags & IORING_CQE_F_MORE)) ended = true;
            io_uring_cqe_seen(&ring, cqe);
        }
        if (!live) return false;
        return !ended || arm(watch);
    }
};

SqliteDatabase::~SqliteDatabase() {
    cache_.clear();
    ring_.reset();
    if (watch_ >= 0) ::close(watch_);
}

bool SqliteDatabase::watchQuiet() const {
    if (!ringTried_) {
        ringTried_ = true;
        auto ring = std::make_unique<WatchRing>(watch_);
        if (ring->live) ring_ = std::move(ring);
        return false;  // what happened before the ring was armed is read below
    }
    if (!ring_) return false;
    if (ring_->quiet()) return true;
    if (!ring_->consume(watch_)) ring_.reset();
    return false;
}

bool SqliteDatabase::sameFileAtPath() const {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 && static_cast<unsigned long long>(st.st_dev) == device_ &&
        static_cast<unsigned long long>(st.st_ino) == inode_;
}

bool SqliteDatabase::stillAtPath() const {
    if (watch_ < 0) return sameFileAtPath();
    if (watchQuiet()) return !moved_;
    // Nothing pending: the file has kept its name since the last look. A change of
    // permissions or times also wakes the watch; the path then tells.
    alignas(struct inotify_event) char events[4096];
    bool woken = false;
    while (::read(watch_, events, sizeof events) > 0) woken = true;
    if (!woken) return !moved_;
    if (!sameFileAtPath()) moved_ = true;
    return !moved_;
}

std::unique_ptr<RowWriter> SqliteDatabase::writeRows(std::string_view table, std::span<const WriterColumn> columns) {
    return std::make_unique<SqliteRowWriter>(handle_, table, columns);
}

std::shared_ptr<Statement> SqliteDatabase::prepare(std::string_view sql) {
    if (auto cached = cache_.find(sql); cached && !cached->stale()) return cached;
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(handle_->db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                &tail);
    if (rc != SQLITE_OK) raise(handle_->db, rc);
    if (!st) throw DatabaseError(Failure::BadStatement, "the statement text is empty");
    std::string rest(tail, sql.data() + sql.size() - tail);
    if (!onlySpaceOrComments(rest.c_str())) {
        sqlite3_finalize(st);
        throw DatabaseError(Failure::MultipleStatements, "only one statement can be run at a time");
    }
    auto statement = std::make_shared<SqliteStatement>(handle_, st);
    cache_.insert(std::string(sql), statement);
    return statement;
}

void SqliteDatabase::execute(std::string_view sql) {
    std::string text(sql);
    int rc = sqlite3_exec(handle_->db, text.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) raise(handle_->db, rc);
}

std::string SqliteDatabase::typeName(ColumnType type) const {
    switch (type) {
    case ColumnType::Integer:
    case ColumnType::BigInteger: return "INTEGER";
    case ColumnType::Numeric: return "NUMERIC";
    case ColumnType::Text: return "TEXT";
    case ColumnType::Timestamp: return "DATETIME";  // ISO text, which SQLite's date functions read
    }
    return "TEXT";
}

// AUTOINCREMENT: an id is never given out twice, even after the newest batch is deleted
// (as PostgreSQL's identity columns behave).
std::string SqliteDatabase::identityColumn() const { return "id INTEGER PRIMARY KEY AUTOINCREMENT"; }

}  // namespace hostsys::sql
