#include "hostsys/sql/SqliteDatabase.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>

#include "hostsys/sql/DatabaseError.h"

namespace hostsys::sql {

struct SqliteDatabase::Handle {
    sqlite3* db = nullptr;
    ~Handle() {
        if (db) sqlite3_close_v2(db);
    }
};

namespace {

constexpr int kBusyTimeoutMs = 5000;

Failure classify(int code, const char* message) {
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT: return Failure::ConstraintViolation;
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
        Reset reset{st_};
        bind(params);
        ResultSet rs;
        int n = sqlite3_column_count(st_);
        rs.columnNames.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const char* name = sqlite3_column_name(st_, i);
            rs.columnNames.emplace_back(name ? name : "");
        }
        int rc;
        while ((rc = sqlite3_step(st_)) == SQLITE_ROW) {
            auto& row = rs.rows.emplace_back();
            row.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) row.push_back(columnValue(st_, i));
        }
        if (rc != SQLITE_DONE) fail(rc);
        return rs;
    }

private:
    [[noreturn]] void fail(int rc) {
        stale_ = true;
        raise(handle_->db, rc);
    }

    // Leaves the statement ready for its next use, whatever happened in this one.
    struct Reset {
        sqlite3_stmt* st;
        ~Reset() {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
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

}  // namespace

std::shared_ptr<SqliteDatabase> SqliteDatabase::open(const std::string& path, bool create) {
    std::shared_ptr<SqliteDatabase> self(new SqliteDatabase());
    self->handle_ = std::make_shared<Handle>();
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &self->handle_->db, flags, nullptr);
    if (rc != SQLITE_OK) throw DatabaseError(Failure::NoDatabase, sqlite3_errstr(rc));
    sqlite3* db = self->handle_->db;
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // SQLite reads the file only when it first needs it: read the header now, so that
    // a file that is not a database fails here and not in the middle of a query.
    rc = sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw DatabaseError(Failure::NoDatabase, sqlite3_errmsg(db));
    rc = sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) raise(db, rc);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw DatabaseError(Failure::NoDatabase, "database file not found");
    self->device_ = static_cast<unsigned long long>(st.st_dev);
    self->inode_ = static_cast<unsigned long long>(st.st_ino);
    return self;
}

SqliteDatabase::~SqliteDatabase() { cache_.clear(); }

bool SqliteDatabase::stillAt(const std::string& path) const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && static_cast<unsigned long long>(st.st_dev) == device_ &&
        static_cast<unsigned long long>(st.st_ino) == inode_;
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
