#pragma once
// What a backend raises. The detail is the database's own message about a statement; it
// never holds the context string, and it never reaches a message either, since it may
// name the database's internal objects: the servers tell the user in their own words
// by the failure (describeFailure) and write the detail to the log line only
// (logDatabaseDetail).
#include <stdexcept>
#include <string>

namespace hostsys::sql {

enum class Failure {
    BadContext,      // the context string names no database we know how to reach
    NoDatabase,      // the database file is missing, unreadable or not a database
    Unreachable,     // the server cannot be reached or refused the login
    PasswordNeeded,  // the server asks for a password that none of libpq's sources gave
    NoSuchTable,     // the statement names a table that does not exist
    BadStatement,    // syntax or other error in the statement itself
    MultipleStatements,
    NumericOverflow,  // the database refused a number as out of range
    BadValue,         // the database refused a value as not of the column's type
    ConstraintViolation,
    ReadOnly,         // the database or the user may only read
    Busy,             // another session holds a lock longer than the wait allows
    ConnectionLost,   // the server went away in the middle of the work
    TextNotStorable,  // a text the database cannot hold in its encoding
    Other,
};

class DatabaseError : public std::runtime_error {
public:
    DatabaseError(Failure failure, std::string detail) : std::runtime_error(detail), failure_(failure) {}
    Failure failure() const noexcept { return failure_; }
    const char* detail() const noexcept { return what(); }

private:
    Failure failure_;
};

}  // namespace hostsys::sql
