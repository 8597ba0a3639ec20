// qelimport: the host client. Sets up the host database, publishes the context string,
// creates the component by its ProgID and calls Import(type, extension), in a window
// or, with --batch, driven headless. The window (and --screenshot) comes from the window
// module, loaded only then (WindowModule.h).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "BatchRun.h"
#include "CommandLineText.h"
#include "DisplayCheck.h"
#include "HistoryCommands.h"
#include "HostSetup.h"
#include "Options.h"
#include "Templates.h"
#include "WindowModule.h"
#include "WindowOutcome.h"
#include "batch/BatchDriver.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "controller/Import.h"
#include "forms/Services.h"
#include "hostsys/BatchContext.h"
#include "hostsys/HostDatabase.h"
#include "hostsys/HostErrors.h"
#include "nvx/Dictionary.h"
#include "wizard/frmImport.h"

namespace {

std::string failureText(const com::AutomationError& e) {
    return e.description() + " (" + std::to_string(e.number()) + ")";
}

int fail(const com::AutomationError& e) {
    std::cerr << "qelimport: " << failureText(e) << std::endl;
    return batch::kExitFailed;
}

constexpr int kStyleCritical = 16;
constexpr const char* kTitle = "系统提示";

// Creates Import by its ProgID and calls its one method late-bound, as a host does.
// Returns the object, still held: releasing it terminates it (its spreadsheet
// instance quits then).
com::ObjectPtr runImport(const app::Options& o) {
    com::ObjectPtr import = com::createObject("QelImport.Import");
    std::vector<com::Arg> args;
    args.emplace_back(com::Variant(o.importType));
    if (!o.extend.empty()) {
        auto dic = nvx::Dictionary::create();
        for (const auto& [k, v] : o.extend) dic->SetValue(k, com::Variant(v));
        args.emplace_back(com::Variant(com::ObjectPtr(dic)));
    }
    com::callMethod(import, "Import", std::move(args));
    return import;
}

// The window module, or nullptr after saying why it cannot be had.
const QelWindowModule* windowModule() {
    std::string error;
    const QelWindowModule* module = app::loadWindowModule(error);
    if (!module) std::cerr << "qelimport: " << error << "\n(a batch run, --batch, needs no window)" << std::endl;
    return module;
}

// The window's Qt application and services, for as long as the window is wanted.
class WindowSession {
public:
    WindowSession(const QelWindowModule& module, int& argc, char** argv) : module_(module) {
        module_.openWindow(&argc, argv);
    }
    ~WindowSession() { module_.closeWindow(); }
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

private:
    const QelWindowModule& module_;
};

// The window that could not get as far as the wizard (its database cannot be reached or
// opened) says why in the host's box: a clerk who started it from a desktop entry sees no
// standard error.
void showStartFailure(const QelWindowModule& window, int& argc, char** argv, const com::AutomationError& e) {
    WindowSession session(window, argc, argv);
    forms::services().messageBox(failureText(e), kStyleCritical, kTitle);
}

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

int gspCommand(const app::Options& o, const std::string& context) {
    if (o.gspAction == "on" || o.gspAction == "off") hostsys::setEditionFlag(context, o.gspAction == "on");
    bool on = hostsys::editionFlag(context);
    std::cout << "GSPCheck=" << (on ? "1" : "0") << " (" << (on ? "医药版" : "标准版") << ")" << std::endl;
    return 0;
}

// A command whose answer is its output (history, show, --where, gsp show) has failed when
// that output could not be written (a full disk, a closed pipe): not 0 with nothing there.
int withOutputWritten(int code) {
    std::cout.flush();
    if (code != 0 || std::cout) return code;
    std::cerr << "qelimport: cannot write to standard output" << std::endl;
    return batch::kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    app::DecodedCommandLine decoded = app::decodeCommandLine(argc, argv, app::localeCodeSet());
    if (!decoded.error.empty()) {
        std::cerr << "qelimport: " << decoded.error << std::endl;
        return batch::kExitUsage;
    }
    app::ParseResult parsed = app::parseOptions(decoded.args);
    if (!parsed.options) {
        std::cerr << "qelimport: " << parsed.error << "\n\n" << app::usage();
        return batch::kExitUsage;
    }
    const app::Options& o = *parsed.options;
    if (o.mode == app::Options::Mode::Help) {
        std::cout << app::usage();
        return 0;
    }
    if (o.mode == app::Options::Mode::Screenshot) {
        const QelWindowModule* window = windowModule();
        return window ? window->renderPictures(o.screenshotDir.c_str()) : batch::kExitFailed;
    }
    if (o.mode == app::Options::Mode::Template) {
        try {
            app::writeTemplate(o.importType, o.gspTemplate, o.priceTypes, o.templateFile, o.force);
        } catch (const std::exception& e) {
            std::cerr << "qelimport: " << e.what() << std::endl;
            return batch::kExitFailed;
        }
        return 0;
    }

    // The window's module is found before the database is touched. The history is a window
    // where a clerk runs it on a display; a script (its output not a terminal), --json and
    // a machine without a display get the text.
    // A display that cannot be opened is found here too: Qt would end the process later.
    std::string noDisplay;
    bool historyWindow = o.mode == app::Options::Mode::History && !o.json && hasDisplay() &&
                         ::isatty(STDOUT_FILENO) && app::windowDisplayUsable(noDisplay);
    if (o.mode == app::Options::Mode::Wizard && !app::windowDisplayUsable(noDisplay)) {
        std::cerr << "qelimport: the window needs a display (DISPLAY or WAYLAND_DISPLAY): " << noDisplay
                  << "\n(a batch run, --batch, needs no display)" << std::endl;
        return batch::kExitFailed;
    }
    const bool inWindow = o.mode == app::Options::Mode::Wizard || historyWindow;
    const QelWindowModule* window = inWindow ? windowModule() : nullptr;
    if (o.mode == app::Options::Mode::Wizard && !window) return batch::kExitFailed;
    if (!window) historyWindow = false;  // the text, after what windowModule() said

    std::vector<std::string> madeOutputs;  // a batch run's report and rejects files, made empty
    bool windowOpened = false;
    try {
        app::registerEverything();
        std::string context = app::contextFor(o.db);
        // A report or rejects file that cannot be: found before the database is made.
        if (o.mode == app::Options::Mode::Batch) {
            if (const int code = app::prepareBatchOutputs(o, context, madeOutputs, std::cerr)) return code;
            app::removeUnwrittenOnSignal(madeOutputs);
        }
        if (o.mode == app::Options::Mode::Where) {
            const auto where = app::describeDatabase(context);
            if (!where) {
                std::cerr << "qelimport: " << hostsys::kTextBadContext << std::endl;
                return batch::kExitFailed;
            }
            std::cout << *where << std::endl;
            return withOutputWritten(0);
        }
        // The commands that only read do not make a database at a mistyped path.
        const bool onlyReads = o.mode == app::Options::Mode::History || o.mode == app::Options::Mode::Show ||
                               (o.mode == app::Options::Mode::Gsp && o.gspAction == "show");
        const auto sqlitePath = app::sqlitePathOf(context);
        if (onlyReads && !o.db.empty() && sqlitePath && !sqlitePath->empty()) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(*sqlitePath, ec)) {
                std::cerr << "qelimport: no such database: " << *sqlitePath << std::endl;
                return batch::kExitFailed;
            }
        }
        app::prepareHost(context);
        if (o.mode == app::Options::Mode::Gsp) {
            const int code = gspCommand(o, context);
            return o.gspAction == "show" ? withOutputWritten(code) : code;  // on/off: the flag is set
        }
        if (historyWindow) {
            WindowSession session(*window, argc, argv);
            return window->showHistory(context.c_str());
        }
        if (o.mode == app::Options::Mode::History)
            return withOutputWritten(app::historyCommand(o, context, std::cout, std::cerr));
        if (o.mode == app::Options::Mode::Show) return withOutputWritten(app::showCommand(o, context, std::cout, std::cerr));
        if (o.mode == app::Options::Mode::Undo) return app::undoCommand(o, context, std::cout, std::cerr);

        if (o.mode == app::Options::Mode::Batch)
            return app::runBatch(
                o, context, [&] { return runImport(o); }, std::cout, std::cerr);

        windowOpened = true;
        WindowSession session(*window, argc, argv);
        hostsys::clearSaveOutcome();
        app::describeWindowBatches(window->askAboutDuplicates);
        // Released before the window's application ends: the wizard's form goes with it.
        const com::ObjectPtr import = runImport(o);
        app::showHeaderHint(import, context, o.importType);
        return app::windowExitStatus(import);
    } catch (const com::AutomationError& e) {
        app::removeUnwritten(madeOutputs);  // the run stopped before it wrote them
        const int code = fail(e);
        if (o.mode == app::Options::Mode::Wizard && window && !windowOpened) showStartFailure(*window, argc, argv, e);
        return code;
    }
}
