#pragma once
// The one small interface the host servers speak to a database through. SQLite and
// PostgreSQL implement it; everything above it is the same for both.
//
// Parameters are written "?" in statement texts, in order; a backend that numbers its
// parameters rewrites them. Values are always bound, never spliced into the text.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "com/Variant.h"
#include "hostsys/sql/Value.h"

namespace hostsys::sql {

enum class Dialect { Sqlite, Postgres };

// Column types the host schema uses; each backend names them in its own dialect.
enum class ColumnType { Integer, BigInteger, Numeric, Text, Timestamp };

// A query's rows, read in full when the query runs (the host's queries return few).
struct ResultSet {
    std::vector<std::string> columnNames;
    std::vector<std::vector<com::Variant>> rows;
};

class Statement {
public:
    virtual ~Statement() = default;
    // Runs the statement; returns the number of rows it changed.
    virtual std::int64_t execute(std::span<const Value> params) = 0;
    // Runs the statement and returns its rows.
    virtual ResultSet query(std::span<const Value> params) = 0;
    // The same into `out`, whose room is reused: a query run again and again (the
    // edition flag) then allocates nothing once its first result has been held.
    virtual void queryInto(std::span<const Value> params, ResultSet& out) { out = query(params); }

    // Set after a failed run: the connection prepares the text afresh on its next use
    // (a table changed under a prepared plan fails until the plan is made again).
    bool stale() const { return stale_; }

protected:
    bool stale_ = false;
};

// Many rows into one table, written as fast as the backend takes them: SQLite steps
// one prepared single-row INSERT per row, PostgreSQL streams a binary COPY. Values are
// typed and never part of any statement text.
//
// Per row the caller sets every column once (set* by position, in the order the
// writer was opened with), then calls writeRow. A text set for a row must stay valid
// until writeRow returns (SQLite binds it without a copy). endRows says that no row
// follows: what is still buffered goes out, and the database may still be taking the
// rows while the caller does other work; finish (which ends the rows itself when endRows
// was not called) waits until the database has taken them all, and reports what it
// refused. A writer dropped without finish has written an unknown part of its rows, so
// it is used only inside a transaction that is then rolled back.
//
// Errors are DatabaseError; `row()` of the error's writer then says which row (from 1,
// in the order written) the database refused, when it says (0: unknown).
class RowWriter {
public:
    virtual ~RowWriter() = default;
    virtual void setNull(std::size_t column) = 0;
    virtual void setInteger(std::size_t column, std::int64_t value) = 0;
    virtual void setDecimal(std::size_t column, const Decimal& value) = 0;
    virtual void setText(std::size_t column, std::string_view value) = 0;
    virtual void setTimestamp(std::size_t column, const Timestamp& value) = 0;
    virtual void writeRow() = 0;
    virtual void endRows() {}
    virtual void finish() = 0;
    // The row the database refused in the last error, from 1; 0 when it did not say.
    std::int64_t failedRow() const { return failedRow_; }
    // The column the database named in the last error, when it named one.
    const std::string& failedColumn() const { return failedColumn_; }

protected:
    std::int64_t failedRow_ = 0;
    std::string failedColumn_;
};

struct WriterColumn {
    std::string_view name;
    ColumnType type;
};

class Database {
public:
    virtual ~Database() = default;
    virtual Dialect dialect() const = 0;

    // A prepared statement for one SQL statement. Statements are kept per text while
    // the connection lives (a bounded number of them), so a text sent again is not
    // parsed again. A text holding more than one statement is refused.
    virtual std::shared_ptr<Statement> prepare(std::string_view sql) = 0;
    // Runs statement text without parameters or results (schema, transaction control);
    // it may hold several statements.
    virtual void execute(std::string_view sql) = 0;

    // A writer of rows into `table`, one value per column in `columns`' order. Runs in
    // the caller's transaction.
    virtual std::unique_ptr<RowWriter> writeRows(std::string_view table, std::span<const WriterColumn> columns) = 0;

    // A number that moves on whenever the system-profile table (t_systemprofile) may
    // have changed, where the connection is told of changes without asking (a
    // PostgreSQL session listening for the profile trigger's notifications); a result
    // read from that table alone stays true while the number stays. nullopt when the
    // connection cannot tell: every read must then go to the database.
    virtual std::optional<std::uint64_t> profileStamp() { return std::nullopt; }

    // False once the connection is known to be lost; the pool then opens a new one.
    virtual bool usable() const = 0;

    virtual std::string typeName(ColumnType type) const = 0;
    // The column definition of a generated row identifier ("id").
    virtual std::string identityColumn() const = 0;
};

using DatabasePtr = std::shared_ptr<Database>;

}  // namespace hostsys::sql
