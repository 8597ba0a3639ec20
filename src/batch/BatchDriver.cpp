#include "batch/BatchDriver.h"

#include <ostream>
#include <string_view>

#include "com/AsciiText.h"
#include "controller/Import.h"
#include "forms/ComboBox.h"
#include "forms/UserInput.h"
#include "wizard/frmImport.h"

namespace batch {

namespace {
// The sheet asked for names no sheet of the workbook: "工作簿中没有名为“NAME”的工作表".
constexpr std::string_view kNoSuchSheetStart = "工作簿中没有名为“";
constexpr std::string_view kNoSuchSheetEnd = "”的工作表";
}  // namespace

std::string asLines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

BatchDriver::BatchDriver(std::string file, std::optional<std::string> sheet, std::ostream& out, std::ostream& err,
                         std::string program)
    : file_(std::move(file)), sheet_(std::move(sheet)), out_(out), err_(err), program_(std::move(program)) {}

void BatchDriver::install() {
    services_ = std::make_shared<forms::HeadlessServices>();
    services_->onMessage = [this](const forms::ShownMessage& m) { printMessage(m); };
    services_->onScreen = [this](const forms::Screen&) { printStepIfNew(); };
    services_->onIdle = [this](forms::Form& f) { return onIdle(f); };
    if (progress_) services_->setProgressStream(progress_);
    forms::setServices(services_);
    qelimport::Import::setFormCreatedHook([this](qelimport::frmImport& f) { attach(f); });
}

// A box that repeats what the one before it said (the wizard's detailed "cannot open"
// followed by the controller's plain one) is not printed a second time.
void BatchDriver::printMessage(const forms::ShownMessage& m) {
    messages_.push_back(m);
    std::string text = asLines(m.prompt);
    const bool repeated = m.title == lastTitle_ && isRepeat(text, lastMessage_);
    lastTitle_ = m.title;
    lastMessage_ = text;
    boxShown_ = true;
    if (repeated) return;
    out_.flush();
    err_ << m.title << ": " << text << std::flush;
}

bool isRepeat(const std::string& lines, const std::string& before) {
    if (lines.empty()) return before.empty();
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find('\n', start);
        std::string_view line(lines.data() + start, end - start + 1);  // with its line end
        bool found = false;
        for (std::size_t b = 0; b < before.size() && !found;) {
            std::size_t e = before.find('\n', b);
            found = std::string_view(before.data() + b, e - b + 1) == line;
            b = e + 1;
        }
        if (!found) return false;
        start = end + 1;
    }
    return true;
}

void BatchDriver::attach(qelimport::frmImport& form) {
    form_ = &form;
    lastPrinted_ = 0;
    started_ = false;
}

void BatchDriver::printStepIfNew() {
    if (!form_) return;
    int step = form_->FuncState();
    if (step < 1 || step > 7 || step == lastPrinted_) return;
    const qelimport::frmImport::StepTexts c = form_->StepControls(step);
    out_ << "[" << step << "] " << c.title->caption() << "\n";
    out_ << asLines(c.note->caption());
    if (step >= 2) sheetChosen_ = form_->WorkSheet();
    if (c.result) {
        results_[step] = c.result->text();
        out_ << asLines(results_[step]);
    }
    out_.flush();
    lastPrinted_ = step;
    if (step > highest_) highest_ = step;
}

bool BatchDriver::onIdle(forms::Form& f) {
    if (!form_ || &form_->form() != &f) return false;
    if (!started_) {
        started_ = true;
        services_->queueFileName(file_);
        services_->queueClick("cmdBro");
        if (sheet_) services_->queuePick("cboSheet", *sheet_);
        return true;
    }
    printStepIfNew();
    if (form_->FuncState() == 1 && sheet_ && !sheetChecked_) {
        sheetChecked_ = true;
        if (f.control("cboSheet").text() != *sheet_ && !pickSheetAnyCase(f)) {
            // A workbook that did not open has said so in its box; it has no sheets to miss.
            if (!boxShown_)
                err_ << program_ << ": " << kNoSuchSheetStart << *sheet_ << kNoSuchSheetEnd << std::endl;
            forms::click(f, "cmdExit");
            return true;
        }
    }
    const forms::Control& next = f.control("cmdNext");
    if (form_->FuncState() == 7) {
        forms::click(f, "cmdNext");  // "导入完成" closes the wizard
        return true;
    }
    if (next.enabled()) {
        forms::click(f, "cmdNext");
        return true;
    }
    // Stuck: only Exit is left.
    if (form_->FuncState() == 3) headerProblems_ = true;
    forms::click(f, "cmdExit");
    return true;
}

// Sheet names compare without regard to ASCII letter case, as the spreadsheet's own
// lookup by name does: "--sheet sheet1" picks the workbook's "Sheet1". An entry that
// matches exactly was picked already; otherwise the first that matches any case.
bool BatchDriver::pickSheetAnyCase(forms::Form& f) {
    const auto* list = dynamic_cast<const forms::ComboBox*>(&f.control("cboSheet"));
    if (!list) return false;
    for (const std::string& entry : list->items())
        if (com::equalsAsciiNoCase(entry, *sheet_)) return forms::pick(f, "cboSheet", entry);
    return false;
}

int BatchDriver::exitStatus() const {
    if (highest_ >= 7) return kExitDone;
    if (headerProblems_) return kExitHeaderProblems;
    return kExitFailed;
}

}  // namespace batch
