#include "Options.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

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
           "  qelimport history [--db URI] [--json]  list the import batches (from a terminal on a display:\n"
           "                                         a window with 撤销 for the batch selected)\n"
           "  qelimport show BATCH [--db URI]        print a batch and its records\n"
           "  qelimport undo BATCH [--db URI]        take a saved batch back\n"
           "  qelimport template --type T [--gsp] [--price-types N] [--force] FILE\n"
           "                                         write an empty workbook (.xls or .xlsx) with the type's header;\n"
           "                                         an existing FILE only with --force\n"
           "  qelimport --screenshot DIR             render the seven wizard steps to DIR/step1.png ...\n"
           "  qelimport --where [--db URI]           print the host database in use\n"
           "  qelimport --help\n"
           "\n"
           "Options and the verb may come in any order.\n"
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
           "  --dry-run        check, read and save, then roll the save back: nothing is kept\n"
           "\n"
           "Batch output: for every step shown a line \"[N] title\", then the step's note and, at steps\n"
           "3, 5 and 7, its result text. Message boxes go to standard error as \"title: text\".\n"
           "A summary line on standard error gives the rows read, saved and discarded and the duplicates.\n"
           "Exit status: 0 every row saved whole; 4 saved, but some rows or fields were discarded (or\n"
           "left out under skip); 5 nothing saved: records already in the database (under refuse, or\n"
           "every record skipped); 6 nothing saved: every row read was discarded; 2 the header check\n"
           "found problems; 3 a step failed or the wizard was closed by an error; 64 usage error.\n"
           "With --dry-run: the status the real run would give, nothing kept.\n"
           "The window exits with the same statuses (5 also after 取消 at the duplicate question), and 1\n"
           "when the wizard was left before saving.\n";
}

namespace {

// Where an option is known; elsewhere it is an unknown argument.
enum Verbs : unsigned {
    kNoVerb = 1, kHistory = 2, kShow = 4, kUndo = 8, kTemplate = 16, kGsp = 32,
    kEveryVerb = kNoVerb | kHistory | kShow | kUndo | kTemplate | kGsp
};

// What the options said beside the fields of Options, for the checks at the end.
struct Parsing {
    Options& o;
    bool batch = false;
    std::optional<Options::Mode> modeOption;  // --screenshot or --where, the last given
};

using Apply = std::string (*)(Parsing& p, const std::string& value);

struct OptionRule {
    std::string_view name;
    bool takesValue;
    unsigned verbs;
    const char* noValue;  // the refusal when the value is missing
    Apply apply;          // the refusal, or empty
};

bool isOneOf(const std::string& v, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (v == n) return true;
    return false;
}

const OptionRule kRules[] = {
    {"--type", true, kEveryVerb, "--type needs a value",
     [](Parsing& p, const std::string& v) -> std::string {
         auto t = parseImportType(v);
         if (!t) return "unknown import type: " + v;
         p.o.importType = *t;
         return {};
     }},
    {"--db", true, kEveryVerb, "--db needs a value",
     [](Parsing& p, const std::string& v) -> std::string {
         if (v.empty()) return "--db needs a value";
         if (hostsys::namesPassword(v)) return kPasswordInUri;
         p.o.db = v;
         return {};
     }},
    {"--extend", true, kEveryVerb, "--extend needs KEY=VALUE",
     [](Parsing& p, const std::string& v) -> std::string {
         auto eq = v.find('=');
         if (eq == std::string::npos) return "--extend needs KEY=VALUE";
         // Spaces around the key are no part of it: "仓库 =W2" names the same entry as "仓库=W2".
         std::string key = v.substr(0, eq);
         key.erase(0, key.find_first_not_of(" \t"));
         key.erase(key.find_last_not_of(" \t") + 1);
         if (key.empty()) return "--extend needs KEY=VALUE";
         for (const auto& entry : p.o.extend)
             if (entry.first == key) return "--extend gives the key " + key + " more than once";
         p.o.extend.emplace_back(std::move(key), v.substr(eq + 1));
         return {};
     }},
    {"--batch", false, kEveryVerb, nullptr,
     [](Parsing& p, const std::string&) -> std::string {
         p.batch = true;
         return {};
     }},
    {"--file", true, kEveryVerb, "--file needs a path",
     [](Parsing& p, const std::string& v) -> std::string {
         p.o.file = v;
         return {};
     }},
    {"--sheet", true, kEveryVerb, "--sheet needs a name",
     [](Parsing& p, const std::string& v) -> std::string {
         p.o.sheet = v;
         return {};
     }},
    {"--screenshot", true, kEveryVerb, "--screenshot needs a directory",
     [](Parsing& p, const std::string& v) -> std::string {
         p.o.screenshotDir = v;
         p.modeOption = Options::Mode::Screenshot;
         return {};
     }},
    {"--where", false, kEveryVerb, nullptr,
     [](Parsing& p, const std::string&) -> std::string {
         p.modeOption = Options::Mode::Where;
         return {};
     }},
    {"--on-existing", true, kEveryVerb, "--on-existing needs refuse, replace, skip or add",
     [](Parsing& p, const std::string& v) -> std::string {
         if (!isOneOf(v, {"refuse", "replace", "skip", "add"})) return "--on-existing needs refuse, replace, skip or add";
         p.o.onExisting = v;
         return {};
     }},
    {"--report", true, kEveryVerb, "--report needs a file",
     [](Parsing& p, const std::string& v) -> std::string {
         if (v.empty()) return "--report needs a file";
         p.o.reportFile = v;
         return {};
     }},
    {"--rejects", true, kEveryVerb, "--rejects needs a file",
     [](Parsing& p, const std::string& v) -> std::string {
         if (v.empty()) return "--rejects needs a file";
         // Refused here, before anything is read or saved, not when the file is written.
         std::string ext;
         if (auto dot = v.rfind('.'); dot != std::string::npos && v.find('/', dot) == std::string::npos)
             ext = v.substr(dot + 1);
         for (char& c : ext)
             if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
         if (!isOneOf(ext, {"csv", "xlsx", "xls"})) return "--rejects 的文件扩展名须为 .csv、.xlsx 或 .xls：" + v;
         p.o.rejectsFile = v;
         return {};
     }},
    {"--dry-run", false, kEveryVerb, nullptr,
     [](Parsing& p, const std::string&) -> std::string {
         p.o.dryRun = true;
         return {};
     }},
    {"--json", false, kHistory, nullptr,
     [](Parsing& p, const std::string&) -> std::string {
         p.o.json = true;
         return {};
     }},
    {"--gsp", false, kTemplate, nullptr,
     [](Parsing& p, const std::string&) -> std::string {
         p.o.gspTemplate = true;
         return {};
     }},
    {"--force", false, kTemplate, nullptr,
     [](Parsing& p, const std::string&) -> std::string {
         p.o.force = true;
         return {};
     }},
    {"--price-types", true, kTemplate, "--price-types needs a number from 1 to 100",
     [](Parsing& p, const std::string& v) -> std::string {
         constexpr const char* kRange = "--price-types needs a number from 1 to 100";
         if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos) return kRange;
         p.o.priceTypes = std::stoi(v);
         if (p.o.priceTypes < 1 || p.o.priceTypes > 100) return kRange;
         return {};
     }},
};

const OptionRule* ruleFor(const std::string& arg) {
    for (const OptionRule& r : kRules)
        if (r.name == arg) return &r;
    return nullptr;
}

bool isHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

struct VerbRule {
    std::string_view name;
    Verbs verb;
    Options::Mode mode;
};
constexpr VerbRule kVerbs[] = {
    {"history", kHistory, Options::Mode::History}, {"show", kShow, Options::Mode::Show},
    {"undo", kUndo, Options::Mode::Undo},          {"template", kTemplate, Options::Mode::Template},
    {"gsp", kGsp, Options::Mode::Gsp},
};

// The arguments that are neither an option nor an option's value, by their place. The
// first of them is the verb, when it names one; the others are the verb's own.
std::vector<std::size_t> positionals(const std::vector<std::string>& args) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const OptionRule* r = ruleFor(args[i]);
        if (r && r->takesValue)
            ++i;
        else if (!r && !isHelp(args[i]) && (args[i].empty() || args[i][0] != '-'))
            out.push_back(i);
    }
    return out;
}

// The verb's own arguments into o; the refusal, or empty.
std::string takeVerbArguments(Options& o, Verbs verb, const std::string& name, const std::vector<std::string>& rest) {
    switch (verb) {
    case kShow:
    case kUndo: {
        std::int64_t id = 0;
        bool digits = rest.size() == 1 && !rest[0].empty() && rest[0].size() <= 18;
        for (std::size_t k = 0; digits && k < rest[0].size(); ++k) {
            if (rest[0][k] < '0' || rest[0][k] > '9') digits = false;
            id = id * 10 + (rest[0][k] - '0');
        }
        if (rest.size() > 1) return "unknown argument: " + rest[1];
        if (!digits || id == 0) return name + " needs a batch number";
        o.batchId = id;
        return {};
    }
    case kGsp:
        if (rest.empty() || !isOneOf(rest[0], {"on", "off", "show"})) return "gsp needs on, off or show";
        if (rest.size() > 1) return "unknown argument: " + rest[1];
        o.gspAction = rest[0];
        return {};
    case kTemplate:
        if (rest.size() > 1) return "unknown argument: " + rest[1];
        if (!rest.empty()) o.templateFile = rest[0];
        return {};
    default:
        if (!rest.empty()) return "unknown argument: " + rest[0];
        return {};
    }
}

}  // namespace

ParseResult parseOptions(const std::vector<std::string>& args) {
    Options o;
    Parsing p{o, false, std::nullopt};
    auto fail = [](std::string why) { return ParseResult{std::nullopt, std::move(why)}; };

    // The verb may stand anywhere among the options: "--db X gsp on" as "gsp on --db X".
    Verbs verb = kNoVerb;
    const std::vector<std::size_t> words = positionals(args);
    // --help wherever it stands, as long as it is no option's value.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const OptionRule* r = ruleFor(args[i]);
        if (r && r->takesValue) {
            ++i;
        } else if (isHelp(args[i])) {
            o.mode = Options::Mode::Help;
            return {o, {}};
        }
    }
    std::vector<bool> isWord(args.size());
    for (std::size_t w : words) isWord[w] = true;
    if (!words.empty()) {
        for (const VerbRule& v : kVerbs)
            if (args[words[0]] == v.name) {
                verb = v.verb;
                o.mode = v.mode;
            }
        std::vector<std::string> rest;
        for (std::size_t k = verb == kNoVerb ? 0 : 1; k < words.size(); ++k) rest.push_back(args[words[k]]);
        const std::string why = takeVerbArguments(o, verb, args[words[0]], rest);
        if (!why.empty()) return fail(why);
    }

    std::vector<const OptionRule*> given;  // the one-value options seen
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (isWord[i]) continue;
        const OptionRule* r = ruleFor(a);
        if (!r || !(r->verbs & verb)) return fail("unknown argument: " + a);
        std::string value;
        if (r->takesValue) {
            if (i + 1 >= args.size()) return fail(r->noValue);
            value = args[++i];
            // A second value would silently win over the first: --extend alone is a list.
            if (r->name != "--extend") {
                if (std::find(given.begin(), given.end(), r) != given.end())
                    return fail(std::string(r->name) + " is given more than once");
                given.push_back(r);
            }
        }
        const std::string why = r->apply(p, value);
        if (!why.empty()) return fail(why);
    }

    const bool batch = p.batch;
    const bool batchOnly = !o.onExisting.empty() || !o.reportFile.empty() || !o.rejectsFile.empty() || o.dryRun;
    if (verb & (kHistory | kShow | kUndo | kTemplate)) {
        if (batch || batchOnly || !o.file.empty() || o.sheet || p.modeOption || !o.extend.empty())
            return fail("history, show, undo and template take only their own options and --db");
        if (verb == kTemplate && o.templateFile.empty()) return fail("template needs a FILE");
        return {o, {}};
    }
    if (batchOnly && !batch) return fail("--on-existing, --report, --rejects and --dry-run need --batch");
    if (verb == kGsp) {
        if (batch || !o.file.empty() || o.sheet || !o.screenshotDir.empty()) return fail("gsp takes only --db");
        return {o, {}};
    }
    if (p.modeOption) o.mode = *p.modeOption;
    // Only the stock-count save keeps the extension dictionary; elsewhere it would be dropped unseen.
    if (!o.extend.empty() && o.importType != 3) return fail("--extend is kept only by a stock count (--type count)");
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
