#include "HeadlessWizard.h"

#include <windows.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/Object.h"
#include "controller/Import.h"
#include "forms/HeadlessServices.h"
#include "forms/UserInput.h"
#include "forms/win32/Win32Services.h"
#include "win32/Text.h"
#include "wizard/frmImport.h"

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

std::string asLines(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

class Driver {
public:
    Driver(std::string file, std::optional<std::string> sheet) : file_(std::move(file)), sheet_(std::move(sheet)) {}

    void install() {
        services_ = std::make_shared<forms::HeadlessServices>();
        services_->onMessage = [](const forms::ShownMessage& m) {
            std::cout.flush();
            std::cerr << m.title << ": " << asLines(m.prompt) << std::flush;
        };
        services_->onScreen = [this](const forms::Screen&) { printStepIfNew(); };
        services_->onIdle = [this](forms::Form& f) { return onIdle(f); };
        forms::setServices(services_);
        qelimport::Import::setFormCreatedHook([this](qelimport::frmImport& f) {
            form_ = &f;
            lastPrinted_ = 0;
            started_ = false;
        });
    }

private:
    void printStepIfNew() {
        if (!form_) return;
        int step = form_->FuncState();
        if (step < 1 || step > 7 || step == lastPrinted_) return;
        const qelimport::frmImport::StepTexts t = form_->StepControls(step);
        std::cout << "[" << step << "] " << t.title->caption() << "\n" << asLines(t.note->caption());
        if (t.result) std::cout << asLines(t.result->text());
        std::cout.flush();
        lastPrinted_ = step;
    }

    bool onIdle(forms::Form& f) {
        if (!form_ || &form_->form() != &f) return false;
        if (!started_) {
            started_ = true;
            services_->queueFileName(file_);
            services_->queueClick("cmdBro");
            if (sheet_) services_->queuePick("cboSheet", *sheet_);
            return true;
        }
        printStepIfNew();
        if (form_->FuncState() == 1 && sheet_ && f.control("cboSheet").text() != *sheet_) {
            std::cerr << "qelhost: 工作簿中没有名为“" << *sheet_ << "”的工作表" << std::endl;
            forms::click(f, "cmdExit");
            return true;
        }
        if (form_->FuncState() == 7 || f.control("cmdNext").enabled()) {
            forms::click(f, "cmdNext");  // at step 7 "导入完成" closes the wizard
            return true;
        }
        forms::click(f, "cmdExit");  // stuck: only Exit is left
        return true;
    }

    std::string file_;
    std::optional<std::string> sheet_;
    std::shared_ptr<forms::HeadlessServices> services_;
    qelimport::frmImport* form_ = nullptr;
    int lastPrinted_ = 0;
    bool started_ = false;
};

}  // namespace

void prepareWizardServices() {
    static std::unique_ptr<Driver> driver;
    std::optional<std::string> file = hostProperty(kBatchFileProperty);
    if (!file) {
        if (!forms::win32::installedWin32Services()) forms::win32::installWindowServices();
        return;
    }
    driver = std::make_unique<Driver>(*file, hostProperty(kBatchSheetProperty));
    driver->install();
}

}  // namespace qelserver
