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
           "  qelimport history [--db URI] [--json]  list the import batches\n"
           "  qelimport show BATCH [--db URI]        print a batch and its records\n"
           "  qelimport undo BATCH [--db URI]        take a saved batch back\n"
           "  qelimport template --type T [--gsp] [--price-types N] FILE\n"
           "                                         write an empty workbook (.xls or .xlsx) with the type's header\n"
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
           "  --on-existing P  records whose key the database already holds: refuse (the default; nothing\n"
           "                   is saved), replace (the earlier records are superseded), skip, or add\n"
           "  --report F.json  write the outcome, counts and every header and row problem to F.json\n"
           "  --rejects FILE   write the discarded rows with a reason column (.csv, .xlsx or .xls)\n"
           "  --dry-run        check and read, save nothing\n"
           "\n"
           "Batch output: for every step shown a line \"[N] title\", then the step's note and, at steps\n"
           "3, 5 and 7, its result text. Message boxes go to standard error as \"title: text\".\n"
           "A summary line on standard error gives the rows read, saved and discarded and the duplicates.\n"
           "Exit status: 0 every row saved whole; 4 saved, but some rows or fields were discarded;\n"
           "5 nothing saved: records already in the database under refuse; 2 the header check found\n"
           "problems; 3 a step failed or the wizard was closed by an error; 64 usage error.\n"
           "With --dry-run: 0, 2 or 4, as the real run would.\n";
}

ParseResult parseOptions(const std::vector<std::string>& args) {
    Options o;
    bool batch = false;
    auto fail = [](std::string why) { return ParseResult{std::nullopt, std::move(why)}; };
    std::size_t i = 0;
    if (!args.empty() && (args[0] == "history" || args[0] == "show" || args[0] == "undo" || args[0] == "template")) {
        const std::string& verb = args[0];
        i = 1;
        if (verb == "history") o.mode = Options::Mode::History;
        if (verb == "template") o.mode = Options::Mode::Template;
        if (verb == "show" || verb == "undo") {
            o.mode = verb == "show" ? Options::Mode::Show : Options::Mode::Undo;
            std::int64_t id = 0;
            bool digits = args.size() > 1 && !args[1].empty() && args[1].size() <= 18;
            for (std::size_t k = 0; digits && k < args[1].size(); ++k) {
                if (args[1][k] < '0' || args[1][k] > '9') digits = false;
                id = id * 10 + (args[1][k] - '0');
            }
            if (!digits || id == 0) return fail(verb + " needs a batch number");
            o.batchId = id;
            i = 2;
        }
    } else if (!args.empty() && args[0] == "gsp") {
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
        } else if (a == "--on-existing") {
            if (!value(o.onExisting)) return fail("--on-existing needs refuse, replace, skip or add");
            if (o.onExisting != "refuse" && o.onExisting != "replace" && o.onExisting != "skip" &&
                o.onExisting != "add")
                return fail("--on-existing needs refuse, replace, skip or add");
        } else if (a == "--report") {
            if (!value(o.reportFile) || o.reportFile.empty()) return fail("--report needs a file");
        } else if (a == "--rejects") {
            if (!value(o.rejectsFile) || o.rejectsFile.empty()) return fail("--rejects needs a file");
        } else if (a == "--dry-run") {
            o.dryRun = true;
        } else if (a == "--json" && o.mode == Options::Mode::History) {
            o.json = true;
        } else if (a == "--gsp" && o.mode == Options::Mode::Template) {
            o.gspTemplate = true;
        } else if (a == "--price-types" && o.mode == Options::Mode::Template) {
            if (!value(v) || v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos)
                return fail("--price-types needs a number from 1 to 100");
            o.priceTypes = std::stoi(v);
            if (o.priceTypes < 1 || o.priceTypes > 100) return fail("--price-types needs a number from 1 to 100");
        } else if (o.mode == Options::Mode::Template && !a.empty() && a[0] != '-' && o.templateFile.empty()) {
            o.templateFile = a;
        } else if (a == "--where") {
            if (o.mode != Options::Mode::Gsp) o.mode = Options::Mode::Where;
        } else {
            return fail("unknown argument: " + a);
        }
    }
    const bool batchOnly = !o.onExisting.empty() || !o.reportFile.empty() || !o.rejectsFile.empty() || o.dryRun;
    if (o.mode == Options::Mode::History || o.mode == Options::Mode::Show || o.mode == Options::Mode::Undo ||
        o.mode == Options::Mode::Template) {
        if (batch || batchOnly || !o.file.empty() || o.sheet || !o.screenshotDir.empty() || !o.extend.empty())
            return fail("history, show, undo and template take only their own options and --db");
        if (o.mode == Options::Mode::Template && o.templateFile.empty()) return fail("template needs a FILE");
        return {o, {}};
    }
    if (batchOnly && !batch) return fail("--on-existing, --report, --rejects and --dry-run need --batch");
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
