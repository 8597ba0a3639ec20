#pragma once
// What the host client does before it calls the component: choose and set up the
// host database, publish the context string for this process, register the classes.
#include <optional>
#include <string>

namespace app {

// The embedded database of this user: $XDG_DATA_HOME/qelimport/host.db, or
// ~/.local/share/qelimport/host.db. The folder is created when missing.
std::string defaultDatabasePath();
// The context string for a --db value (empty: the embedded default).
std::string contextFor(const std::string& db);
// The file of an SQLite context ("sqlite:PATH", the prefix in any letter case, as the host
// reads it); none for a PostgreSQL one.
std::optional<std::string> sqlitePathOf(const std::string& context);
// A description of the database for the user that names no credentials: the SQLite
// file, or the server and database of a PostgreSQL URI without user or password; none
// for a context the host cannot read (no file named, no kind of database it knows).
std::optional<std::string> describeDatabase(const std::string& context);

// Registers the spreadsheet, the host servers and the component in the class registry,
// and installs the locale conventions the environment names.
void registerEverything();
// Creates what the host database needs and publishes the context string as the
// "PropsString" shared property of this process.
void prepareHost(const std::string& context);

}  // namespace app
