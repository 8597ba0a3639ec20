#include "HostSetup.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string_view>

#include "com/AsciiText.h"
#include "controller/Server.h"
#include "excel/HostFiles.h"
#include "excel/SpreadsheetRegistration.h"
#include "forms/Services.h"
#include "hostsys/HostDatabase.h"
#include "hostsys/HostDialogs.h"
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

namespace {

// A libpq key=value connection string, keeping only the keys that say where the
// database is, each as it was written: "host=db user=clerk dbname=host" -> "host=db
// dbname=host". Values may be single-quoted, with backslash escapes, as libpq reads them.
std::string whereOfConnectionString(const std::string& s) {
    static constexpr std::string_view kWhere[] = {"host", "hostaddr", "port", "dbname", "service"};
    std::string out;
    std::size_t i = 0;
    const auto space = [&] {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    };
    while (space(), i < s.size()) {
        const std::size_t start = i;
        while (i < s.size() && s[i] != '=' && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        const std::string key = s.substr(start, i - start);
        space();
        if (i < s.size() && s[i] == '=') ++i;
        space();
        const std::size_t valueStart = i;
        if (i < s.size() && s[i] == '\'') {
            for (++i; i < s.size() && s[i] != '\''; ++i)
                if (s[i] == '\\') ++i;
            if (i < s.size()) ++i;
        } else {
            for (; i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])); ++i)
                if (s[i] == '\\') ++i;
        }
        i = std::min(i, s.size());
        if (std::find(std::begin(kWhere), std::end(kWhere), key) == std::end(kWhere)) continue;
        if (!out.empty()) out += ' ';
        out += key + "=" + s.substr(valueStart, i - valueStart);
    }
    return out;
}

}  // namespace

std::optional<std::string> sqlitePathOf(const std::string& context) {
    if (!com::startsWithAsciiNoCase(context, "sqlite:")) return std::nullopt;
    return context.substr(7);
}

std::optional<std::string> describeDatabase(const std::string& context) {
    if (const auto path = sqlitePathOf(context)) {
        if (path->empty()) return std::nullopt;
        return "SQLite " + *path;
    }
    // postgresql://user:secret@host:port/db?options -> PostgreSQL host:port/db
    std::string rest = context;
    auto scheme = rest.find("://");
    if (scheme == std::string::npos) {
        // libpq's "host=db dbname=host": a keyword and '=' first, as the host reads it.
        std::size_t k = 0;
        while (k < context.size() && ((context[k] >= 'a' && context[k] <= 'z') || context[k] == '_')) ++k;
        std::size_t eq = k;
        while (eq < context.size() && (context[eq] == ' ' || context[eq] == '\t')) ++eq;
        if (k == 0 || eq >= context.size() || context[eq] != '=') return std::nullopt;
        return "PostgreSQL " + whereOfConnectionString(context);
    }
    if (!com::startsWithAsciiNoCase(context, "postgresql://") && !com::startsWithAsciiNoCase(context, "postgres://"))
        return std::nullopt;
    rest = rest.substr(scheme + 3);
    auto q = rest.find('?');  // the options first: they may hold an '@' of their own
    if (q != std::string::npos) rest = rest.substr(0, q);
    auto at = rest.rfind('@', rest.find('/'));
    if (at != std::string::npos) rest = rest.substr(at + 1);
    return "PostgreSQL " + rest;
}

void registerEverything() {
    nls::installEnvironmentLocale();
    excel::registerClasses();
    hostsys::registerClasses();
    // The host servers' boxes (the error reporter's, the duplicate question) are the client's.
    hostsys::setMessageBox([](const std::string& text, int style, const std::string& title) {
        return forms::services().messageBox(text, style, title);
    });
    qelimport::registerClasses();
}

void prepareHost(const std::string& context) {
    hostsys::prepareHostDatabase(context);
    // The spreadsheet of this process, which holds the database open, must never open it
    // as a workbook: SQLite's database, its journals and its shared memory.
    if (const auto db = sqlitePathOf(context)) excel::setHostFiles({*db, *db + "-wal", *db + "-shm", *db + "-journal"});
    auto pid = static_cast<std::int32_t>(forms::services().processId());
    hostsys::SharedPropertyManager::set(pid, "PropsString", com::Variant(context));
}

}  // namespace app
