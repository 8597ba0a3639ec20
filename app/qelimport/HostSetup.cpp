#include "HostSetup.h"

#include <cstdlib>
#include <filesystem>

#include "controller/Server.h"
#include "excel/SpreadsheetRegistration.h"
#include "forms/Services.h"
#include "hostsys/HostDatabase.h"
#include "hostsys/HostRegistration.h"
#include "hostsys/SharedPropertyManager.h"
#include "nls/IcuLocale.h"

namespace app {

std::string defaultDatabasePath() {
    namespace fs = std::filesystem;
    fs::path base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = fs::path(h) / ".local" / "share";
    else
        base = fs::temp_directory_path();
    fs::path dir = base / "qelimport";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return (dir / "host.db").string();
}

std::string contextFor(const std::string& db) {
    if (db.empty()) return "sqlite:" + defaultDatabasePath();
    return db;
}

std::string describeDatabase(const std::string& context) {
    if (context.rfind("sqlite:", 0) == 0) return "SQLite " + context.substr(7);
    // postgresql://user:secret@host:port/db?options -> PostgreSQL host:port/db
    std::string rest = context;
    auto scheme = rest.find("://");
    if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
    auto at = rest.rfind('@', rest.find('/'));
    if (at != std::string::npos) rest = rest.substr(at + 1);
    auto q = rest.find('?');
    if (q != std::string::npos) rest = rest.substr(0, q);
    return "PostgreSQL " + rest;
}

void registerEverything() {
    nls::installEnvironmentLocale();
    excel::registerClasses();
    hostsys::registerClasses();
    qelimport::registerClasses();
}

void prepareHost(const std::string& context) {
    hostsys::prepareHostDatabase(context);
    auto pid = static_cast<std::int32_t>(forms::services().processId());
    hostsys::SharedPropertyManager::set(pid, "PropsString", com::Variant(context));
}

}  // namespace app
