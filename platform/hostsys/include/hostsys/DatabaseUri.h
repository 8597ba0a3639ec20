#pragma once
// What a database URI says about its login, read as libpq reads it.
#include <string_view>

namespace hostsys {

// The URI or connection string names a password: "postgresql://user:PW@host/db",
// "...?password=PW" (however its keyword is percent-encoded), or a libpq key=value string
// with "password=". A password belongs in PGPASSWORD or ~/.pgpass, never in a text that
// travels on a command line. "sqlite:PATH" names none.
bool namesPassword(std::string_view uri);

}  // namespace hostsys
