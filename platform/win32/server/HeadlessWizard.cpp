#include "HeadlessWizard.h"

#include <windows.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "batch/BatchDriver.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/Object.h"
#include "forms/win32/Win32Services.h"

namespace qelserver {

namespace {

// A shared property the host published for its own process. Only code running in the
// host can publish one; the environment, by contrast, is inherited from whoever started
// the host, and must not be able to make the wizard open and save a workbook unattended.
// A host without such a property (every real one) gets the window.
std::optional<std::string> hostProperty(const std::string& name) {
    try {
        com::ObjectPtr manager = com::createObject("Dovrin.Tallyset");
        com::Variant v = com::callMethod(
            manager, "GetProperty",
            {com::Arg(com::Variant(static_cast<std::int32_t>(GetCurrentProcessId()))), com::Arg(com::Variant(name))});
        if (!v.isText() || v.str().empty()) return std::nullopt;
        return v.str();
    } catch (...) {  // no property manager, or one that does not know the name
        return std::nullopt;
    }
}

}  // namespace

void prepareWizardServices() {
    static std::unique_ptr<batch::BatchDriver> driver;
    std::optional<std::string> file = hostProperty(kBatchFileProperty);
    if (!file) {
        if (!forms::win32::installedWin32Services()) forms::win32::installWindowServices();
        return;
    }
    driver =
        std::make_unique<batch::BatchDriver>(*file, hostProperty(kBatchSheetProperty), std::cout, std::cerr, "qelhost");
    driver->install();
}

}  // namespace qelserver
