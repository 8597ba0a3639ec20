#pragma once
// The one small interface the host servers speak to a database through. SQLite and
// PostgreSQL implement it; everything above it is the same for both.
//
// Parameters are written "?" in statement texts, in order; a backend that numbers its
// parameters rewrites them. Values are always bound, never spliced into the text.
#include <cstdint>
#include <memory>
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

    // Set after a failed run: the connection prepares the text afresh on its next use
    // (a table changed under a prepared plan fails until the plan is made again).
    bool stale() const { return stale_; }

protected:
    bool stale_ = false;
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

    // False once the connection is known to be lost; the pool then opens a new one.
    virtual bool usable() const = 0;

    virtual std::string typeName(ColumnType type) const = 0;
    // The column definition of a generated row identifier ("id").
    virtual std::string identityColumn() const = 0;
};

using DatabasePtr = std::shared_ptr<Database>;

}  // namespace hostsys::sql
