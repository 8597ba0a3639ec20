#pragma once
// Batch mode: the component's wizard driven without a window, the same way by every host
// that asks for it (the host client's --batch, and QelImport.dll when its host publishes a
// batch file). Names the file in the open dialog, browses, picks the sheet, then presses
// Next while it is enabled, printing every step it sees.
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/HeadlessServices.h"

namespace qelimport {
class frmImport;
}

namespace batch {

// How a batch run ends, as the host client's exit status.
enum BatchExit : int {
    kExitDone = 0,
    kExitHeaderProblems = 2,
    kExitFailed = 3,
    kExitDiscarded = 4,   // saved, but some rows or fields were left out
    kExitDuplicates = 5,  // nothing saved: the records are already there (refuse, or every one skipped)
    kExitAllDiscarded = 6,  // nothing saved: every row read was left out
    kExitUsage = 64
};

class BatchDriver {
public:
    // `program` starts the driver's own lines on `err` ("qelimport: ...").
    BatchDriver(std::string file, std::optional<std::string> sheet, std::ostream& out, std::ostream& err,
                std::string program);
    BatchDriver(const BatchDriver&) = delete;
    BatchDriver& operator=(const BatchDriver&) = delete;

    // Where long steps show their progress as one updating line (none by default); set
    // before install().
    void setProgressStream(std::FILE* stream) { progress_ = stream; }

    // Installs the headless services and attaches to the next wizard the component shows.
    // The driver must outlive the import it drives.
    void install();
    // The exit status after the import has returned: kExitDone, kExitHeaderProblems or
    // kExitFailed.
    int exitStatus() const;

    // The wizard being driven (nullptr before it is shown); valid while it lives.
    qelimport::frmImport* form() const { return form_; }
    // The highest step shown, and the result text of step 3, 5 or 7 as it was shown.
    int highestStep() const { return highest_; }
    const std::string& resultText(int step) const { return results_[step & 7]; }
    // The worksheet the wizard went on with, as of its last step shown (the form itself
    // may be gone once the import has returned).
    const std::string& sheetChosen() const { return sheetChosen_; }
    // Every message box shown during the run, in order.
    const std::vector<forms::ShownMessage>& messagesShown() const { return messages_; }

private:
    void attach(qelimport::frmImport& form);
    bool onIdle(forms::Form& form);
    bool pickSheetAnyCase(forms::Form& form);
    void printStepIfNew();
    void printMessage(const forms::ShownMessage& m);

    std::string file_;
    std::optional<std::string> sheet_;
    std::ostream& out_;
    std::ostream& err_;
    std::string program_;
    std::FILE* progress_ = nullptr;
    std::shared_ptr<forms::HeadlessServices> services_;
    qelimport::frmImport* form_ = nullptr;  // not owned: the controller's
    int lastPrinted_ = 0;
    int highest_ = 0;
    bool headerProblems_ = false;
    bool started_ = false;
    bool sheetChecked_ = false;
    std::string lastTitle_, lastMessage_;  // the message box printed last
    bool boxShown_ = false;                // any message box so far
    std::string results_[8];
    std::string sheetChosen_;
    std::vector<forms::ShownMessage> messages_;
};

// The lines of a message text (CR LF or LF separated), without a trailing empty one.
std::string asLines(const std::string& text);

// Every line of `lines` is a line of `before` (both as asLines gives them).
bool isRepeat(const std::string& lines, const std::string& before);

}  // namespace batch
