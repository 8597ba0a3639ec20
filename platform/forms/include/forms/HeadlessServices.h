#pragma once
// Services without a display: message boxes are recorded and answered by script
// (or with the box's first button), the open dialog reports a scripted name, and the
// pending-message pass runs the actions queued for it.
//
// The headless driver. A form shown modally (Form::showModal) runs this modal loop:
//   1. while the form is loaded, the next queued action (queueAction, queueClick,
//      queuePick, queueClose) runs on it; input a person could not give (a hidden or
//      disabled control, a name that is not on the form) is ignored and noted in
//      ignoredInput();
//   2. when no action is left, the screen is recorded ("idle") and onIdle is called: it
//      may act on the form directly (forms::click, pick, close, Form::unload) or queue
//      actions, and returns true to go on; when it returns false, or there is no hook,
//      the loop closes the form as its close button would, so a script cannot hang.
// The loop returns once the form is unloaded; actions still queued then wait for the
// next form shown. Input follows the input gate (forms/InputGate.h) as at a real
// window: what is queued while the component is busy is dropped when it is done. Each pending-message pass (doEvents)
// records the screen ("doEvents") and then runs what queueDuringDoEvents queued, which
// is how an Exit click in the middle of a Next click is delivered. Batch programs read
// the controls through Form::control(name, index) and the records through messages(),
// screens() and openRequests().
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "forms/ProgressMeter.h"
#include "forms/Services.h"
#include "forms/Snapshot.h"

namespace forms {

struct ShownMessage {
    std::string prompt;
    int style = 0;
    std::string title;
    int answer = 0;
};

class HeadlessServices : public Services {
public:
    std::uint32_t processId() const override;
    void discardQueuedInput() override;
    void showProgress(const ProgressView& view) override;
    void hideProgress() override;

    // Script and record.
    void queueAnswer(int answer) { answers_.push_back(answer); }
    void queueFileName(std::string name) { fileNames_.push_back(std::move(name)); }
    // An action run during the next pending-message pass (e.g. a click on Exit).
    void queueDuringDoEvents(std::function<void()> action) { pending_.push_back(std::move(action)); }
    // Called for every message box after it is recorded (batch mode prints them).
    std::function<void(const ShownMessage&)> onMessage;

    // User input played by the modal loop, in order, on the form being shown.
    using Action = std::function<void(Form&)>;
    // An action queued while the input gate is closed (from inside a handler, or while
    // the hourglass shows) is input made while busy: it is dropped when the busy period
    // ends, and noted in ignoredInput().
    void queueAction(Action action, std::string what = "action");
    void queueClick(std::string name, int index = kNoIndex);
    void queuePick(std::string name, std::string entry, int index = kNoIndex);
    void queueClose();
    bool hasQueuedActions() const { return !actions_.empty(); }
    // Called when the modal loop is idle; see above.
    std::function<bool(Form&)> onIdle;
    // Called for every screen recorded (batch mode prints the steps it sees).
    std::function<void(const Screen&)> onScreen;

    // The form whose modal loop runs innermost, or nullptr.
    Form* activeForm() const { return modal_.empty() ? nullptr : modal_.back(); }

    const std::vector<ShownMessage>& messages() const { return messages_; }
    const std::vector<int>& pointerHistory() const { return pointerHistory_; }
    const std::vector<OpenFileRequest>& openRequests() const { return openRequests_; }
    int doEventsCount() const { return doEventsCount_; }
    const std::vector<Screen>& screens() const { return screens_; }
    const std::vector<std::string>& ignoredInput() const { return ignored_; }
    // The progress drawn, in order; with a stream set (batch mode on a terminal) each is
    // also written to it as one line that the next overwrites.
    const std::vector<ProgressView>& progressShown() const { return progress_; }
    void setProgressStream(std::FILE* stream) { progressStream_ = stream; }

    void clearRecords();

protected:
    int showMessageBox(const std::string& prompt, int style, const std::string& title) override;
    void applyMousePointer(int pointer) override;
    void processPendingMessages() override;
    std::string showOpenFileDialog(OpenFileRequest& request) override;
    void runModalLoop(Form& form) override;

private:
    struct Queued {
        Action action;
        std::string what;
        bool madeWhileBusy = false;
    };
    std::deque<int> answers_;
    std::deque<std::string> fileNames_;
    std::deque<std::function<void()>> pending_;
    std::vector<ShownMessage> messages_;
    std::vector<int> pointerHistory_;
    std::vector<OpenFileRequest> openRequests_;
    int doEventsCount_ = 0;
    std::deque<Queued> actions_;
    std::vector<ProgressView> progress_;
    std::FILE* progressStream_ = nullptr;
    bool progressOnStream_ = false;
    std::vector<Form*> modal_;
    std::vector<Screen> screens_;
    std::vector<std::string> ignored_;

    void record(Form& form, const char* moment);
};

// The first button's answer of a message-box style (OK for 0, Abort for 2, Yes for 3 and 4...).
int defaultAnswer(int style);

}  // namespace forms
