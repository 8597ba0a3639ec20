// qelhost: the Windows test host of QelImport.dll. On its STA thread it serves the
// spreadsheet application and the host's servers to the component through COM
// (registered in this process only), publishes the context string, creates
// "QelImport.Import" through COM and calls Import, driven headless with --batch, through
// the wizard's real window with --window, or by the person at the window otherwise.
//
//   qelhost --type N [--batch|--window --file PATH [--sheet NAME]] [--received JSON]
//           [--settings FILE] [--extend KEY=VALUE ...] [--extend-made-by nvx|host]
//           [--no-spreadsheet] [--memory]
//   qelhost --screenshot DIR   (the wizard's seven steps in its window, as pictures)
// --no-spreadsheet: the host serves no "Excel.Application", as on a PC without a
// spreadsheet program. --memory: the save service prints the process's memory as it
// begins (for the benchmarks).
#include <windows.h>

#include <objbase.h>

#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HostServers.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "excel/SpreadsheetRegistration.h"
#include "qelhost/WindowBatch.h"
#include "qelhost/WizardPictures.h"
#include "win32/ClassFactory.h"
#include "win32/ComClasses.h"
#include "win32/ComRef.h"
#include "win32/Errors.h"
#include "win32/Identity.h"
#include "win32/Registration.h"
#include "win32/Text.h"

namespace {

constexpr int kExitDone = 0, kExitFailed = 3, kExitUsage = 64;

// The classes this process serves, with the class ids it registers them under.
struct Served {
    const char* progId;
    const char* clsid;
};
const Served kServed[] = {
    {"Excel.Application", "{8E1F0A52-6C3B-4D27-9A84-1B5E7D2C9F01}"},
    {"Dovrin.Tallyset", "{8E1F0A52-6C3B-4D27-9A84-1B5E7D2C9F02}"},
    {"orvqelconnection.connection", "{8E1F0A52-6C3B-4D27-9A84-1B5E7D2C9F03}"},
    {"OrvQelImport.SaveBasePriceTable", "{8E1F0A52-6C3B-4D27-9A84-1B5E7D2C9F04}"},
    {"OrvQelImport.SaveInitialData", "{8E1F0A52-6C3B-4D27-9A84-1B5E7D2C9F05}"},
    {"OrvQelImport.SaveCheckData", "{8E1F0A52-6C3B-4D27-9A84-1B5E7D2C9F06}"},
    {"ZUBEL.ZUF", "{8E1F0A52-6C3B-4D27-9A84-1B5E7D2C9F07}"},
};
const char* kNvxDictionary = "{3D8A5C24-7E4F-4B0A-9C63-58E1F2A4B7D0}";

struct Options {
    std::int32_t type = 0;
    bool batch = false;
    bool window = false;  // the batch run through the wizard's real window
    bool spreadsheet = true;
    bool memory = false;
    std::string screenshot;
    std::string file, sheet, received, settings, madeBy = "nvx";
    std::vector<std::pair<std::string, std::string>> extend;
};

bool parse(const std::vector<std::string>& a, Options& o) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto value = [&](std::string& out) {
            if (i + 1 >= a.size()) return false;
            out = a[++i];
            return true;
        };
        std::string v;
        if (a[i] == "--batch") {
            o.batch = true;
        } else if (a[i] == "--window") {
            o.window = true;
        } else if (a[i] == "--no-spreadsheet") {
            o.spreadsheet = false;
        } else if (a[i] == "--memory") {
            o.memory = true;
        } else if (a[i] == "--screenshot" && value(o.screenshot)) {
        } else if (a[i] == "--type" && value(v)) {
            o.type = std::stoi(v);
        } else if (a[i] == "--file" && value(o.file)) {
        } else if (a[i] == "--sheet" && value(o.sheet)) {
        } else if (a[i] == "--received" && value(o.received)) {
        } else if (a[i] == "--settings" && value(o.settings)) {
        } else if (a[i] == "--extend-made-by" && value(o.madeBy)) {
            if (o.madeBy != "nvx" && o.madeBy != "host") return false;
        } else if (a[i] == "--extend" && value(v)) {
            auto eq = v.find('=');
            if (eq == std::string::npos) return false;
            o.extend.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else {
            return false;
        }
    }
    if (!o.screenshot.empty()) return true;
    return o.type != 0 && !(o.batch && o.window) && (!(o.batch || o.window) || !o.file.empty());
}

// Serves the registry's classes to COM for the life of the object.
class ServedClasses {
public:
    explicit ServedClasses(bool spreadsheet) {
        for (const Served& s : kServed) {
            std::string progId = s.progId;
            if (!spreadsheet && progId == excel::kProgId) continue;
            win32::ComRef<win32::ClassFactory> factory(new win32::ClassFactory(
                [progId]() -> IUnknown* { return win32::dispatchFor(com::ClassRegistry::instance().create(progId)); }));
            CLSID clsid;
            win32::parseGuid(s.clsid, clsid);
            DWORD cookie = 0;
            HRESULT hr = CoRegisterClassObject(clsid, factory.get(), CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER,
                                               REGCLS_MULTIPLEUSE, &cookie);
            if (FAILED(hr)) throw com::AutomationError(win32::numberOf(hr), "qelhost", "cannot serve " + progId);
            cookies_.push_back(cookie);
            // The component finds the class by its ProgID.
            win32::registerProgId(progId, s.clsid, progId);
        }
    }
    ~ServedClasses() {
        for (DWORD c : cookies_) CoRevokeClassObject(c);
        for (const Served& s : kServed) win32::unregisterProgId(s.progId);
    }

private:
    std::vector<DWORD> cookies_;
};

std::string pathOf(const std::string& p) {
    if (p.empty()) return p;
    wchar_t full[MAX_PATH * 4];
    std::wstring w = win32::widen(p);
    DWORD n = GetFullPathNameW(w.c_str(), MAX_PATH * 4, full, nullptr);
    return n ? win32::narrow(full, n) : p;
}

com::ObjectPtr makeExtension(const Options& o) {
    if (o.extend.empty()) return nullptr;
    com::ObjectPtr d = o.madeBy == "nvx" ? win32::createComObject(kNvxDictionary) : qelhost::makeHostDictionary();
    if (!d) throw com::AutomationError(com::err::CannotCreateObject, "qelhost", "nvx10.dll is not registered");
    for (const auto& [k, v] : o.extend)
        com::callMethod(d, "SetValue", {com::Arg(com::Variant(k)), com::Arg(com::Variant(v))});
    return d;
}

int run(const Options& o) {
    excel::registerClasses();
    qelhost::registerHostServers();
    win32::installComFallback();
    qelhost::host().settingsFile = pathOf(o.settings);
    qelhost::host().noteMemory = o.memory;
    qelhost::host().receivedFile = o.received.empty() ? "received.json" : o.received;
    qelhost::host().context = "qelhost:" + qelhost::host().settingsFile;
    ServedClasses served(o.spreadsheet);

    // In batch mode the host names what to open in its own shared properties, and the
    // component's wizard runs headless.
    if (o.batch) {
        qelhost::host().batchFile = pathOf(o.file);
        qelhost::host().batchSheet = o.sheet;
    }
    std::optional<qelhost::WindowBatch> windowBatch;
    if (o.window) {
        windowBatch.emplace(pathOf(o.file), o.sheet);
        windowBatch->start();
    }
    com::ObjectPtr import = win32::createComObject("QelImport.Import");
    if (!import) throw com::AutomationError(com::err::CannotCreateObject, "qelhost", "QelImport.dll is not registered");
    std::vector<com::Arg> args;
    args.emplace_back(com::Variant(o.type));
    if (com::ObjectPtr ext = makeExtension(o)) args.emplace_back(com::Variant(ext));
    com::Variant r = com::callMethod(import, "Import", std::move(args));
    import.reset();  // its termination quits its spreadsheet instance
    (void)r;
    if (windowBatch && !windowBatch->finish(std::cout, std::cerr)) return kExitFailed;
    return qelhost::host().saved ? kExitDone : kExitFailed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> a;
    for (int i = 1; i < argc; ++i) a.push_back(win32::narrow(argv[i], wcslen(argv[i])));
    Options o;
    try {
        if (!parse(a, o)) {
            std::cerr << "usage: qelhost --type N [--batch|--window --file PATH [--sheet NAME]] [--received JSON] "
                         "[--settings FILE] [--extend KEY=VALUE ...] [--extend-made-by nvx|host] [--no-spreadsheet] [--memory]\n"
                         "       qelhost --screenshot DIR\n";
            return kExitUsage;
        }
    } catch (const std::exception&) {
        return kExitUsage;
    }
    if (!o.screenshot.empty()) return renderWizardPictures(win32::widen(o.screenshot));
    // The component's apartment: single-threaded, on this thread.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return kExitFailed;
    int status = kExitFailed;
    try {
        status = run(o);
    } catch (const com::AutomationError& e) {
        std::cerr << "qelhost: " << e.description() << " (" << e.number() << ")" << std::endl;
    }
    CoUninitialize();
    return status;
}
