#pragma once
// Batch mode: the same wizard, driven without a window. Names the file in the open
// dialog, browses, picks the sheet, then presses Next while it is enabled, printing
// every step it sees.
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "forms/HeadlessServices.h"

namespace qelimport {
class frmImport;
}

namespace app {

enum BatchExit : int {
    kExitDone = 0,
    kExitHeaderProblems = 2,
    kExitFailed = 3,
    kExitDiscarded = 4,   // saved, but some rows or fields were left out
    kExitDuplicates = 5,  // nothing saved: the records are already there (refuse)
    kExitUsage = 64
};

class BatchDriver {
public:
    BatchDriver(std::string file, std::optional<std::string> sheet, std::ostream& out, std::ostream& err);

    // Installs the headless services and attaches to the next wizard the component shows.
    void install();
    // The exit status after the import has returned.
    int exitStatus() const;

    // Stop at the reading result (step 5) instead of saving.
    void setDryRun(bool on) { dryRun_ = on; }
    // The wizard being driven (nullptr before it is shown); valid while it lives.
    qelimport::frmImport* form() const { return form_; }
    // The highest step shown, and the result text of step 3, 5 or 7 as it was shown.
    int highestStep() const { return highest_; }
    const std::string& resultText(int step) const { return results_[step & 7]; }
    // The worksheet the wizard went on with, as of its last step shown (the form itself
    // may be gone once the import has returned).
    const std::string& sheetChosen() const { return sheetChosen_; }

private:
    void attach(qelimport::frmImport& form);
    bool onIdle(forms::Form& form);
    void printStepIfNew();
    void printMessage(const forms::ShownMessage& m);

    std::string file_;
    std::optional<std::string> sheet_;
    std::ostream& out_;
    std::ostream& err_;
    std::shared_ptr<forms::HeadlessServices> services_;
    qelimport::frmImport* form_ = nullptr;
    int lastPrinted_ = 0;
    int highest_ = 0;
    bool headerProblems_ = false;
    bool started_ = false;
    bool sheetChecked_ = false;
    std::string lastTitle_, lastMessage_;  // the message box printed last
    bool dryRun_ = false;
    std::string results_[8];
    std::string sheetChosen_;
};

// The lines of a message text (CR LF or LF separated), without a trailing empty one.
std::string asLines(const std::string& text);

// Every line of `lines` is a line of `before` (both as asLines gives them).
bool isRepeat(const std::string& lines, const std::string& before);

}  // namespace app
