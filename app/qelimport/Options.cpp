#include "Options.h"

#include "hostsys/DatabaseUri.h"

namespace app {

namespace {
// Never repeats the URI: it holds the password it is refused for.
constexpr const char* kPasswordInUri =
    "--db: the database URI carries a password, which any user of this machine can read on a command line; "
    "give the password in PGPASSWORD or in ~/.pgpass instead";
}  // namespace

std::optional<std::int32_t> parseImportType(const std::string& value) {
    if (value == "1" || value == "price") return 1;
    if (value == "2" || value == "opening") return 2;
    if (value == "3" || value == "count") return 3;
    return std::nullopt;
}

std::string usage() {
    return "Usage:\n"
           "  qelimport [--type T] [--db URI] [--extend KEY=VALUE]...     show the import wizard\n"
           "  qelimport --batch --file PATH [--sheet NAME] [--type T] [--db URI] [--extend KEY=VALUE]...\n"
           "                                         run the same wizard without a window\n"
           "  qelimport gsp on|off|show [--db URI]   set or show the pharmaceutical-edition flag\n"
           "  qelimport --screenshot DIR             render the seven wizard steps to DIR/step1.png ...\n"
           "  qelimport --where [--db URI]           print the host database in use\n"
           "  qelimport --help\n"
           "\n"
           "Options:\n"
           "  --type T         1 or price (base prices), 2 or opening (opening stock, the default),\n"
           "                   3 or count (stock count)\n"
           "  --db URI         sqlite:PATH, or a libpq URI postgresql://user@host:port/db (the password\n"
           "                   comes from PGPASSWORD or ~/.pgpass, never from the command line);\n"
           "                   default: the embedded database in the user's data directory\n"
           "  --extend K=V     an entry of the extension dictionary passed to the stock-count save\n"
           "  --file PATH      the workbook the batch run names in the open dialog\n"
           "  --sheet NAME     the worksheet to pick (default: the first one, as the wizard preselects)\n"
           "\n"
           "Batch output: for every step shown a line \"[N] title\", then the step's note and, at steps\n"
           "3, 5 and 7, its result text. Message boxes go to standard error as \"title: text\".\n"
           "Exit status: 0 step 7 reached; 2 the header check found problems; 3 a step failed or the\n"
           "wizard was closed by an error; 64 usage error.\n";
}

ParseResult parseOptions(const std::vector<std::string>& args) {
    Options o;
    bool batch = false;
    auto fail = [](std::string why) { return ParseResult{std::nullopt, std::move(why)}; };
    std::size_t i = 0;
    if (!args.empty() && args[0] == "gsp") {
        if (args.size() < 2 || (args[1] != "on" && args[1] != "off" && args[1] != "show"))
            return fail("gsp needs on, off or show");
        o.mode = Options::Mode::Gsp;
        o.gspAction = args[1];
        i = 2;
    }
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.mode = Options::Mode::Help;
            return {o, {}};
        } else if (a == "--type") {
            if (!value(v)) return fail("--type needs a value");
            auto t = parseImportType(v);
            if (!t) return fail("unknown import type: " + v);
            o.importType = *t;
        } else if (a == "--db") {
            if (!value(o.db) || o.db.empty()) return fail("--db needs a value");
            if (hostsys::namesPassword(o.db)) return fail(kPasswordInUri);
        } else if (a == "--extend") {
            if (!value(v)) return fail("--extend needs KEY=VALUE");
            auto eq = v.find('=');
            if (eq == std::string::npos || eq == 0) return fail("--extend needs KEY=VALUE");
            o.extend.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (a == "--batch") {
            batch = true;
        } else if (a == "--file") {
            if (!value(o.file)) return fail("--file needs a path");
        } else if (a == "--sheet") {
            if (!value(v)) return fail("--sheet needs a name");
            o.sheet = v;
        } else if (a == "--screenshot") {
            if (!value(o.screenshotDir)) return fail("--screenshot needs a directory");
            if (o.mode != Options::Mode::Gsp) o.mode = Options::Mode::Screenshot;
        } else if (a == "--where") {
            if (o.mode != Options::Mode::Gsp) o.mode = Options::Mode::Where;
        } else {
            return fail("unknown argument: " + a);
        }
    }
    if (o.mode == Options::Mode::Gsp) {
        if (batch || !o.file.empty() || o.sheet || !o.screenshotDir.empty()) return fail("gsp takes only --db");
        return {o, {}};
    }
    if (batch) {
        if (o.mode != Options::Mode::Wizard) return fail("--batch cannot be combined with --screenshot or --where");
        if (o.file.empty()) return fail("--batch needs --file PATH");
        o.mode = Options::Mode::Batch;
    } else if (!o.file.empty() || o.sheet) {
        return fail("--file and --sheet need --batch");
    }
    return {o, {}};
}

}  // namespace app
