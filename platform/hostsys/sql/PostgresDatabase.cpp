#include "hostsys/sql/PostgresDatabase.h"

#include <libpq-fe.h>

#include <poll.h>

#include <cassert>
#include <charconv>
#include <cstring>
#include <optional>

#include "com/OleDate.h"
#include "hostsys/sql/DatabaseError.h"

namespace hostsys::sql {

struct PostgresDatabase::Handle {
    PGconn* conn = nullptr;
    unsigned long nextStatement = 0;
    bool closing = false;       // the session ends: its prepared statements go with it
    bool listening = false;     // profile changes arrive as notifications
    std::uint64_t changes = 0;  // profile-change notifications received so far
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

constexpr const char* kProfileChannel = "qel_systemprofile";

// By what the error is (its SQLSTATE), not by its class alone: a text the database
// cannot hold is no date problem.
Failure classifyState(const char* state) {
    if (!state || std::strlen(state) != 5) return Failure::Other;
    std::string_view s(state, 5);
    if (s == "42P01") return Failure::NoSuchTable;
    if (s == "22008" || s == "22007") return Failure::BadValue;         // datetime overflow / format
    if (s == "22003" || s == "22P02") return Failure::NumericOverflow;  // out of range / not a number
    if (s == "22021" || s == "22P05") return Failure::TextNotStorable;  // not in repertoire / untranslatable
    if (s == "25006" || s == "42501") return Failure::ReadOnly;         // read-only transaction / no privilege
    if (s == "55P03") return Failure::Busy;                             // lock not available (lock_timeout)
    if (s.substr(0, 2) == "42") return Failure::BadStatement;
    if (s.substr(0, 2) == "23") return Failure::ConstraintViolation;
    if (s.substr(0, 2) == "08" || s == "57P01" || s == "57P02" || s == "57P03") return Failure::ConnectionLost;
    return Failure::Other;
}

[[noreturn]] void raise(PGconn* conn, const PGresult* r) {
    if (PQstatus(conn) != CONNECTION_OK) throw DatabaseError(Failure::ConnectionLost, "connection to the server lost");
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
                            texts[i] = v.text();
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

// Big-endian writers for the binary COPY format.
void put16(std::string& b, std::int16_t v) {
    auto u = static_cast<std::uint16_t>(v);
    b += static_cast<char>(u >> 8);
    b += static_cast<char>(u & 0xff);
}
void put32(std::string& b, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((u >> s) & 0xff);
}
void put64(std::string& b, std::int64_t v) {
    auto u = static_cast<std::uint64_t>(v);
    for (int s = 56; s >= 0; s -= 8) b += static_cast<char>((u >> s) & 0xff);
}

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The rows of one table as a binary COPY FROM STDIN, sent in large pieces. Each field
// goes in the column type's own binary form, so no value is ever text of a statement.
class PostgresRowWriter final : public RowWriter {
public:
    PostgresRowWriter(std::shared_ptr<PostgresDatabase::Handle> handle, std::string_view table,
                      std::span<const WriterColumn> columns)
        : handle_(std::move(handle)), fields_(columns.size()), nulls_(columns.size(), 1) {
        std::string sql = "COPY ";
        sql += table;
        sql += " (";
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) sql += ", ";
            sql += columns[i].name;
            types_.push_back(columns[i].type);
        }
        sql += ") FROM STDIN (FORMAT binary)";
        PGconn* conn = handle_->conn;
        Result r(PQexec(conn, sql.c_str()));
        if (!r.r || PQresultStatus(r.r) != PGRES_COPY_IN) raise(conn, r.r);
        copying_ = true;
        buffer_.reserve(kChunk + 4096);
        buffer_.append("PGCOPY\n\377\r\n\0", 11);
        put32(buffer_, 0);  // flags
        put32(buffer_, 0);  // header extension
    }
    ~PostgresRowWriter() override {
        if (!copying_) return;
        // Abandoned: the server fails the COPY and the caller's transaction with it. Rows
        // already ended are taken whole, and go with the transaction the caller rolls back.
        PGconn* conn = handle_->conn;
        if (ended_ || PQputCopyEnd(conn, "abandoned") == 1)
            while (PGresult* r = PQgetResult(conn)) PQclear(r);
    }

    void setNull(std::size_t c) override {
        assert(c < fields_.size() && "a column the writer was opened with");
        ++setInRow_;
        nulls_[c] = 1;
    }
    void setInteger(std::size_t c, std::int64_t v) override {
        std::string& f = begin(c);
        if (types_[c] == ColumnType::Integer)
            put32(f, static_cast<std::int32_t>(v));
        else
            put64(f, v);
    }
    void setDecimal(std::size_t c, const Decimal& v) override {
        // NUMERIC: digit count, weight, sign, display scale, then base-10000 digits
        // from the most significant; the last digit of `units` is the fraction.
        std::string& f = begin(c);
        std::uint64_t u = v.units < 0 ? static_cast<std::uint64_t>(-v.units) : static_cast<std::uint64_t>(v.units);
        std::int16_t digits[8];
        int n = 0;
        int skipped = 0;  // trailing zero digits left out
        while (u) {
            auto d = static_cast<std::int16_t>(u % 10000);
            u /= 10000;
            if (n == 0 && d == 0) {
                ++skipped;
                continue;
            }
            digits[n++] = d;
        }
        const int total = n + skipped;  // digits including the trailing zeros
        put16(f, static_cast<std::int16_t>(n));
        put16(f, static_cast<std::int16_t>(n ? total - 2 : 0));
        put16(f, static_cast<std::int16_t>(v.units < 0 ? 0x4000 : 0));
        put16(f, static_cast<std::int16_t>(Decimal::kScale));
        for (int i = n - 1; i >= 0; --i) put16(f, digits[i]);
    }
    void setText(std::size_t c, std::string_view v) override { begin(c).assign(v.data(), v.size()); }
    void setTimestamp(std::size_t c, const Timestamp& t) override {
        // Microseconds since 2000-01-01 00:00:00.
        std::int64_t days = daysFromCivil(t.year, t.month, t.day) - 10957;
        std::int64_t seconds = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
        put64(begin(c), seconds * 1000000);
    }
    void writeRow() override {
        // A column left out would keep the row before's value.
        assert(setInRow_ == fields_.size() && "every column is set once per row");
        assert(!ended_ && "no row follows endRows");
        setInRow_ = 0;
        ++rows_;
        put16(buffer_, static_cast<std::int16_t>(fields_.size()));
        for (std::size_t c = 0; c < fields_.size(); ++c) {
            if (nulls_[c]) {
                put32(buffer_, -1);
            } else {
                put32(buffer_, static_cast<std::int32_t>(fields_[c].size()));
                buffer_ += fields_[c];
            }
        }
        if (buffer_.size() >= (sent_ ? kChunk : kFirstChunk)) send();
    }
    void endRows() override {
        if (ended_) return;
        put16(buffer_, -1);
        send();
        PGconn* conn = handle_->conn;
        if (PQputCopyEnd(conn, nullptr) != 1) {
            copying_ = false;
            raise(conn, nullptr);
        }
        // Everything is with the kernel or the server now; the server may be working
        // through it for a good while yet.
        ended_ = true;
    }
    void finish() override {
        endRows();
        PGconn* conn = handle_->conn;
        copying_ = false;
        PGresult* failed = nullptr;
        while (PGresult* r = PQgetResult(conn)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK && !failed)
                failed = r;
            else
                PQclear(r);
        }
        if (failed) {
            Result r(failed);
            locate(failed);
            raise(conn, failed);
        }
    }

private:
    static constexpr std::size_t kChunk = 256 * 1024;
    // The server has nothing to do until the first rows arrive: they go out early.
    static constexpr std::size_t kFirstChunk = 16 * 1024;

    std::string& begin(std::size_t c) {
        assert(c < fields_.size() && "a column the writer was opened with");
        ++setInRow_;
        nulls_[c] = 0;
        fields_[c].clear();
        return fields_[c];
    }
    void send() {
        if (buffer_.empty()) return;
        if (PQputCopyData(handle_->conn, buffer_.data(), static_cast<int>(buffer_.size())) != 1) {
            copying_ = false;
            raise(handle_->conn, nullptr);
        }
        buffer_.clear();
        sent_ = true;
    }
    // "COPY qel_stock_count, line 17, column goods_name: ..." names the row (in binary
    // COPY the line is the row's number) and the column.
    void locate(const PGresult* r) {
        const char* context = PQresultErrorField(r, PG_DIAG_CONTEXT);
        if (!context) return;
        std::string_view c(context);
        if (auto p = c.find(", line "); p != std::string_view::npos) {
            const char* b = c.data() + p + 7;
            std::from_chars(b, c.data() + c.size(), failedRow_);
        }
        if (auto p = c.find(", column "); p != std::string_view::npos) {
            std::string_view rest = c.substr(p + 9);
            failedColumn_ = std::string(rest.substr(0, rest.find_first_of(": \n")));
        }
    }

    std::shared_ptr<PostgresDatabase::Handle> handle_;
    std::vector<ColumnType> types_;
    std::vector<std::string> fields_;
    std::vector<char> nulls_;
    std::string buffer_;
    std::int64_t rows_ = 0;
    std::size_t setInRow_ = 0;  // columns set for the row being made (checked in debug builds)
    bool copying_ = false;
    bool ended_ = false;  // the end of the rows is sent; the server's answer not yet read
    bool sent_ = false;   // rows have gone out
};

// Takes in what the server has sent without waiting and counts the profile-change
// notifications among it.
void takeNotifications(PostgresDatabase::Handle& h) {
    if (!h.listening) return;
    if (PQconsumeInput(h.conn) != 1) return;  // the link is gone: usable() now says so
    while (PGnotify* n = PQnotifies(h.conn)) {
        if (std::strcmp(n->relname, kProfileChannel) == 0) ++h.changes;
        PQfreemem(n);
    }
}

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
    // default. A lock held by another session is waited for as long as SQLite's busy
    // wait, then reported, instead of without end.
    self->execute("SET DateStyle = 'ISO, YMD'; SET lock_timeout = '" + std::to_string(kLockTimeoutMs) + "ms'");
    return self;
}

std::optional<std::uint64_t> PostgresDatabase::profileStamp() {
    Handle& h = *handle_;
    if (!probed_) {
        probed_ = true;
        startListening();
    }
    if (!h.listening || PQstatus(h.conn) != CONNECTION_OK) return std::nullopt;
    takeNotifications(h);
    if (PQstatus(h.conn) != CONNECTION_OK) return std::nullopt;
    return h.changes;
}

void PostgresDatabase::startListening() {
    // Only when set-up has put the trigger on the table: without it no change would
    // ever be told, and every read must ask. Then LISTEN, and a notification of our
    // own, which the server hands back before it answers: it proves that what is sent
    // on the channel reaches this session (it would not through a pooler that moves
    // sessions between server connections).
    Handle& h = *handle_;
    try {
        Result t(PQexec(h.conn,
                        "SELECT 1 FROM pg_trigger WHERE tgname = 'qel_systemprofile_notify' "
                        "AND tgrelid = to_regclass('t_systemprofile')"));
        check(h.conn, t.r);
        if (PQntuples(t.r) != 1) return;
        std::string sql = std::string("LISTEN ") + kProfileChannel + "; NOTIFY " + kProfileChannel + ", 'probe'";
        Result r(PQexec(h.conn, sql.c_str()));
        check(h.conn, r.r);
        bool heard = false;
        while (PGnotify* n = PQnotifies(h.conn)) {
            if (std::strcmp(n->relname, kProfileChannel) == 0) heard = true;
            PQfreemem(n);
        }
        h.listening = heard;
    } catch (const DatabaseError&) {
        h.listening = false;
    }
}

bool PostgresDatabase::waitForProfileChange(std::chrono::milliseconds timeout) {
    Handle& h = *handle_;
    if (!probed_) {
        probed_ = true;
        startListening();
    }
    if (!h.listening) return false;
    const std::uint64_t before = h.changes;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        takeNotifications(h);
        if (h.changes != before) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || PQstatus(h.conn) != CONNECTION_OK) return false;
        pollfd p{PQsocket(h.conn), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
    }
}

std::unique_ptr<RowWriter> PostgresDatabase::writeRows(std::string_view table, std::span<const WriterColumn> columns) {
    return std::make_unique<PostgresRowWriter>(handle_, table, columns);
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
