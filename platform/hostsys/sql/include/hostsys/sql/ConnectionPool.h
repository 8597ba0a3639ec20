#pragma once
// Connections by context string, kept for the life of the process.
//
// The component creates a new connection object for every read of the edition flag
// (tens of thousands in one stock-count import), so opening the database each time
// would dominate the import. The pool keeps one connection per context string and
// thread (a connection is only ever used by the thread that opened it) and checks
// before each use that it still serves what the string names: for SQLite that the
// file at the path is still the one opened, for PostgreSQL that the link is up.
#include <string>
#include <string_view>

#include "hostsys/sql/Database.h"

namespace hostsys::sql {

struct Target {
    Dialect dialect;
    std::string location;  // the file path, or the libpq URI
};

// What the context string names: "sqlite:PATH" or a "postgresql://" (or "postgres://")
// URI. Raises DatabaseError(BadContext) for anything else.
Target parseContext(std::string_view context);

// The pooled connection for the context string, opened when there is none. With
// create, a missing SQLite file is made (host database set-up); without, it is an
// error. Raises DatabaseError.
DatabasePtr connect(std::string_view context, bool create = false);

// Closes every pooled connection (tests; a host client that moves its database).
void closePooledConnections();

}  // namespace hostsys::sql
