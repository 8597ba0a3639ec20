#pragma once
// Setting up the host database, for the host client ("qelimport" and its "gsp" command).
//
// The system-profile table t_systemprofile (FCategory, FKey, FValue) holds the
// pharmaceutical-edition flag in the row ('QEL', 'GSPCheck'); the set-up adds the table
// and the row ('QEL', 'GSPCheck', '0') when they are missing and leaves an existing
// row as it is. It also creates the tables of the save services.
//
// All three raise com::AutomationError with the number and text of HostErrors.h; no
// text names the database.
#include <string_view>

namespace hostsys {

inline constexpr std::string_view kSetupSource = "QelImport.HostDatabase";

// Creates the SQLite file when it does not exist (a PostgreSQL database must exist) and
// puts it in write-ahead-log mode.
void prepareHostDatabase(std::string_view context);

// Writes '1' or '0' into the flag row (adding the row when it is missing).
void setEditionFlag(std::string_view context, bool on);

// The flag as the component reads it: True exactly when FValue, without surrounding
// spaces, is "1". Raises when the table or the row is missing.
bool editionFlag(std::string_view context);

}  // namespace hostsys
