#include "HeadlessWizard.h"

#include <windows.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "controller/Import.h"
#include "forms/HeadlessServices.h"
#include "forms/UserInput.h"
#include "forms/win32/Win32Services.h"
#include "win32/Text.h"
#include "wizard/frmImport.h"

namespace qelserver {

namespace {

std::optional<std::string> environment(const wchar_t* name) {
    wchar_t buf[4096];
    DWORD n = GetEnvironmentVariableW(name, buf, 4096);
    if (n == 0 || n >= 4096) return std::nullopt;
    return win32::narrow(buf, n);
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
    std::optional<std::string> file = environment(L"QELIMPORT_BATCH_FILE");
    if (!file) {
        if (!forms::win32::installedWin32Services()) forms::win32::installWindowServices();
        return;
    }
    driver = std::make_unique<Driver>(*file, environment(L"QELIMPORT_BATCH_SHEET"));
    driver->install();
}

}  // namespace qelserver
