#include "hostsys/sql/PostgresDatabase.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>
#include <optional>

#include "com/OleDate.h"
#include "hostsys/sql/DatabaseError.h"

namespace hostsys::sql {

struct PostgresDatabase::Handle {
    PGconn* conn = nullptr;
    unsigned long nextStatement = 0;
    bool closing = false;  // the session ends: its prepared statements go with it
    ~Handle() {
        if (conn) PQfinish(conn);
    }
};

namespace {

// Type identifiers of the built-in types (pg_type.oid), fixed since long.
enum : Oid {
    kBool = 16,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kFloat4 = 700,
    kFloat8 = 701,
    kNumeric = 1700,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestampTz = 1184,
};

struct Result {
    PGresult* r;
    explicit Result(PGresult* p) : r(p) {}
    ~Result() { PQclear(r); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
};

Failure classifyState(const char* state) {
    if (!state || std::strlen(state) != 5) return Failure::Other;
    std::string_view s(state, 5);
    if (s == "42P01") return Failure::NoSuchTable;
    if (s == "22003") return Failure::NumericOverflow;
    if (s.substr(0, 2) == "42") return Failure::BadStatement;
    if (s.substr(0, 2) == "22") return Failure::BadValue;
    if (s.substr(0, 2) == "23") return Failure::ConstraintViolation;
    if (s.substr(0, 2) == "08") return Failure::Unreachable;
    return Failure::Other;
}

[[noreturn]] void raise(PGconn* conn, const PGresult* r) {
    if (PQstatus(conn) != CONNECTION_OK) throw DatabaseError(Failure::Unreachable, "connection to the server lost");
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    // The primary message speaks of the statement only; PQerrorMessage may also carry
    // connection details, so it is used only when there is nothing else.
    std::string detail = primary ? primary : "";
    if (detail.empty()) detail = "the server reported an error";
    throw DatabaseError(classifyState(state), detail);
}

void check(PGconn* conn, const PGresult* r) {
    if (!r) raise(conn, nullptr);
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) raise(conn, r);
}

std::optional<double> parseDouble(const char* s) {
    double d = 0;
    const char* end = s + std::strlen(s);
    auto [p, ec] = std::from_chars(s, end, d);
    if (ec != std::errc() || p != end) return std::nullopt;
    return d;
}

std::optional<double> parseDateTime(const char* s) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double sec = 0;
    int n = 0;
    if (std::sscanf(s, "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3) return std::nullopt;
    const char* rest = s + n;
    if (*rest == ' ' || *rest == 'T') {
        int m = 0;
        if (std::sscanf(rest + 1, "%2d:%2d:%lf%n", &h, &mi, &sec, &m) < 3) return std::nullopt;
    } else if (*rest) {
        return std::nullopt;  // "BC", infinity and the like: not an automation date
    }
    return com::makeOleDate(y, mo, d, h, mi, sec);
}

com::Variant fieldValue(const PGresult* r, int row, int col) {
    if (PQgetisnull(r, row, col)) return com::Variant::null();
    const char* text = PQgetvalue(r, row, col);
    switch (PQftype(r, col)) {
    case kBool: return com::Variant::boolean(text[0] == 't');
    case kInt2:
    case kInt4:
    case kInt8:
    case kFloat4:
    case kFloat8:
    case kNumeric:
        if (auto d = parseDouble(text)) {
            Oid t = PQftype(r, col);
            if (t == kInt2) return com::Variant(static_cast<std::int16_t>(*d));
            if ((t == kInt4 || t == kInt8) && *d >= INT32_MIN && *d <= INT32_MAX)
                return com::Variant(static_cast<std::int32_t>(*d));
            return com::Variant(*d);
        }
        break;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        if (auto d = parseDateTime(text)) return com::Variant::date(*d);
        break;
    default: break;
    }
    return com::Variant(std::string(text, static_cast<std::size_t>(PQgetlength(r, row, col))));
}

class PostgresStatement final : public Statement {
public:
    PostgresStatement(std::shared_ptr<PostgresDatabase::Handle> handle, std::string name, int paramCount)
        : handle_(std::move(handle)), name_(std::move(name)), paramCount_(paramCount) {}
    ~PostgresStatement() override {
        if (!handle_->closing && handle_->conn && PQstatus(handle_->conn) == CONNECTION_OK &&
            PQtransactionStatus(handle_->conn) == PQTRANS_IDLE) {
            std::string sql = "DEALLOCATE " + name_;
            PQclear(PQexec(handle_->conn, sql.c_str()));
        }
    }

    std::int64_t execute(std::span<const Value> params) override {
        Result r(run(params));
        const char* n = PQcmdTuples(r.r);
        std::int64_t changed = 0;
        if (n && *n) std::from_chars(n, n + std::strlen(n), changed);
        return changed;
    }

    ResultSet query(std::span<const Value> params) override {
        Result r(run(params));
        ResultSet rs;
        int cols = PQnfields(r.r), rows = PQntuples(r.r);
        for (int c = 0; c < cols; ++c) rs.columnNames.emplace_back(PQfname(r.r, c));
        rs.rows.reserve(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) {
            auto& row = rs.rows.emplace_back();
            row.reserve(static_cast<std::size_t>(cols));
            for (int c = 0; c < cols; ++c) row.push_back(fieldValue(r.r, i, c));
        }
        return rs;
    }

private:
    PGresult* run(std::span<const Value> params) {
        if (static_cast<int>(params.size()) != paramCount_)
            throw DatabaseError(Failure::BadStatement, "parameter count does not match the statement");
        // Every value goes as text and the server reads it as the column's type.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, Null>)
                        values[i] = nullptr;
                    else {
                        if constexpr (std::is_same_v<T, std::int64_t>)
                            texts[i] = std::to_string(v);
                        else if constexpr (std::is_same_v<T, Decimal>)
                            texts[i] = v.text;
                        else if constexpr (std::is_same_v<T, std::string>)
                            texts[i] = v;
                        else
                            texts[i] = toIsoText(v);
                        values[i] = texts[i].c_str();
                    }
                },
                params[i]);
        }
        PGresult* r = PQexecPrepared(handle_->conn, name_.c_str(), paramCount_, values.data(), nullptr, nullptr, 0);
        try {
            check(handle_->conn, r);
        } catch (...) {
            stale_ = true;
            PQclear(r);
            throw;
        }
        return r;
    }

    std::shared_ptr<PostgresDatabase::Handle> handle_;
    std::string name_;
    int paramCount_;
};

void ignoreNotice(void*, const char*) {
    // "relation already exists, skipping" and the like: nothing for the user.
}

}  // namespace

std::string numberPlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            if (c == quote) quote = 0;  // a doubled quote reopens at once: same result
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$';
            out += std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

std::shared_ptr<PostgresDatabase> PostgresDatabase::open(const std::string& uri) {
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &parseError);
    if (!options) {
        if (parseError) PQfreemem(parseError);
        throw DatabaseError(Failure::BadContext, "the connection URI cannot be read");
    }
    PQconninfoFree(options);

    // Keywords before "dbname" are defaults the URI may override; those after it are
    // ours. A host that cannot be reached must not hang the client for minutes.
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", "client_encoding", nullptr};
    const char* values[] = {"10", "qelimport", uri.c_str(), "UTF8", nullptr};
    std::shared_ptr<PostgresDatabase> self(new PostgresDatabase());
    self->handle_ = std::make_shared<Handle>();
    self->handle_->conn = PQconnectdbParams(keywords, values, 1);
    PGconn* conn = self->handle_->conn;
    if (!conn) throw DatabaseError(Failure::Other, "out of memory");
    if (PQstatus(conn) != CONNECTION_OK) {
        if (PQconnectionNeedsPassword(conn)) throw DatabaseError(Failure::PasswordNeeded, "password required");
        throw DatabaseError(Failure::Unreachable, "could not connect");
    }
    PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
    // Dates and times come back in the one form fieldValue reads, whatever the server's
    // default.
    self->execute("SET DateStyle = 'ISO, YMD'");
    return self;
}

PostgresDatabase::~PostgresDatabase() {
    handle_->closing = true;
    cache_.clear();
}

bool PostgresDatabase::usable() const { return PQstatus(handle_->conn) == CONNECTION_OK; }

std::shared_ptr<Statement> PostgresDatabase::prepare(std::string_view sql) {
    if (auto cached = cache_.find(sql); cached && !cached->stale()) return cached;
    std::string text = numberPlaceholders(sql);
    std::string name = "qel_" + std::to_string(++handle_->nextStatement);
    Result r(PQprepare(handle_->conn, name.c_str(), text.c_str(), 0, nullptr));
    check(handle_->conn, r.r);
    Result d(PQdescribePrepared(handle_->conn, name.c_str()));
    check(handle_->conn, d.r);
    auto statement = std::make_shared<PostgresStatement>(handle_, name, PQnparams(d.r));
    cache_.insert(std::string(sql), statement);
    return statement;
}

void PostgresDatabase::execute(std::string_view sql) {
    std::string text(sql);
    Result r(PQexec(handle_->conn, text.c_str()));
    check(handle_->conn, r.r);
}

std::string PostgresDatabase::typeName(ColumnType type) const {
    switch (type) {
    case ColumnType::Integer: return "INTEGER";
    case ColumnType::BigInteger: return "BIGINT";
    case ColumnType::Numeric: return "NUMERIC(18,4)";
    case ColumnType::Text: return "TEXT";
    case ColumnType::Timestamp: return "TIMESTAMP(0)";
    }
    return "TEXT";
}

std::string PostgresDatabase::identityColumn() const {
    return "id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
}

}  // namespace hostsys::sql
