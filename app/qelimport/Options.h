#pragma once
// Command line of the host client.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

struct Options {
    enum class Mode { Wizard, Batch, Screenshot, Gsp, Where, Help, History, Show, Undo, Template };
    Mode mode = Mode::Wizard;
    std::int32_t importType = 2;
    std::string db;  // empty: the embedded default
    std::vector<std::pair<std::string, std::string>> extend;
    std::string file;
    std::optional<std::string> sheet;
    std::string screenshotDir;
    std::string gspAction;  // on, off, show

    // What a save does with records already in the database: refuse, replace, skip, add
    // (batch; default refuse). The window asks instead.
    std::string onExisting;
    std::string reportFile;    // --report FILE.json
    std::string rejectsFile;   // --rejects FILE (.csv, .xlsx or .xls)
    bool dryRun = false;       // stop after the reading step
    bool json = false;         // history --json
    std::int64_t batchId = 0;  // show / undo
    std::string templateFile;
    bool gspTemplate = false;
    bool force = false;  // template: write over an existing file
    std::int32_t priceTypes = 1;
};

struct ParseResult {
    std::optional<Options> options;
    std::string error;  // set when options is empty
};

ParseResult parseOptions(const std::vector<std::string>& args);
std::string usage();

// The import type of a --type value: 1, 2, 3 or price, opening, count.
std::optional<std::int32_t> parseImportType(const std::string& value);

}  // namespace app
