/*
 * Stands in for the user and the desktop: input and replies are queued ahead, and what the program
 * shows is recorded. runModalLoop applies queued actions to its form one at a time; once the queue
 * is empty it records the screen and asks onIdle whether to go on. Message boxes and file dialogs
 * take the next queued reply at once instead of waiting. The process-wide current Services lives
 * here too, a HeadlessServices until setServices installs another.
 */
#include "forms/HeadlessServices.h"

#include <unistd.h>

#include "forms/Form.h"
#include "forms/InputGate.h"
#include "forms/UserInput.h"

namespace forms {

namespace {
std::shared_ptr<Services>& current() {
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    static std::shared_ptr<Services> s = std::make_shared<HeadlessServices>();
    return s;
}
}  // namespace

Services& services() { return *current(); }

// Returns the previous services so that the caller can put them back; null installs a fresh
// HeadlessServices. A reference from services() stays valid only while someone still holds that
// object.
std::shared_ptr<Services> setServices(std::shared_ptr<Services> s) {
    auto old = current();
    current() = s ? std::move(s) : std::make_shared<HeadlessServices>();
    return old;
}

int defaultAnswer(int style) {
    // Only the low four bits choose the answer: style 36 is 0x24, which leaves 4 and gives IdYes.
    switch (style & 0xF) {
    case 0: return IdOk;
    case 1: return IdOk;
    case 2: return IdAbort;
    case 3: return IdYes;
    case 4: return IdYes;
    case 5: return IdRetry;
    default: return IdOk;
    }
}

int HeadlessServices::showMessageBox(const std::string& prompt, int style, const std::string& title) {
    int answer = defaultAnswer(style);
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    // Recorded with its answer before the callback runs, so a reply queued from onMessage serves
    // the next box, not this one.
    messages_.push_back({prompt, style, title, answer});
    if (onMessage) onMessage(messages_.back());
    return answer;
}

void HeadlessServices::applyMousePointer(int pointer) { pointerHistory_.push_back(pointer); }

void HeadlessServices::processPendingMessages() {
    ++doEventsCount_;
    if (Form* f = activeForm()) record(*f, "doEvents");
    // Only what was pending when the pass began runs in it.
    auto batch = std::move(pending_);
    // A moved-from container has no guaranteed content, so it is emptied explicitly; actions added
    // while the batch runs then wait for the next pass.
    pending_.clear();
    for (auto& action : batch) action();
}

std::string HeadlessServices::showOpenFileDialog(OpenFileRequest& request) {
    // Recorded before a queued name is filled in. With no name queued, the request's own fileName
    // is returned unchanged.
    openRequests_.push_back(request);
    if (!fileNames_.empty()) {
        request.fileName = fileNames_.front();
        fileNames_.pop_front();
    }
    return request.fileName;
}

// The id cannot change while the process runs; the edition-flag read asks for it twice
// per data row, so it is taken from the system once.
std::uint32_t HeadlessServices::processId() const {
    static const auto pid = static_cast<std::uint32_t>(::getpid());
    return pid;
}

void HeadlessServices::record(Form& form, const char* moment) {
    screens_.push_back(snapshot(form, moment));
    if (onScreen) onScreen(screens_.back());
}

void HeadlessServices::queueAction(Action action, std::string what) {
    // The last field notes whether the gate was closed at the time of queueing; discardQueuedInput
    // later drops exactly those entries.
    actions_.push_back({std::move(action), std::move(what), !inputGate().open()});
}

void HeadlessServices::queueClick(std::string name, int index) {
    // Built before name is moved into the action below, which needs this label to report a click
    // that was not accepted.
    std::string what = "click " + name + (index == kNoIndex ? "" : "(" + std::to_string(index) + ")");
    queueAction(
        [this, name = std::move(name), index, what](Form& f) {
            if (!click(f, name, index)) ignored_.push_back(what);
        },
        what);
}

void HeadlessServices::queuePick(std::string name, std::string entry, int index) {
    std::string what = "pick " + name + " " + entry;
    queueAction(
        [this, name = std::move(name), entry = std::move(entry), index, what](Form& f) {
            if (!pick(f, name, entry, index)) ignored_.push_back(what);
        },
        what);
}

void HeadlessServices::queueClose() {
    queueAction(
        [this](Form& f) {
            if (!close(f)) ignored_.push_back("close");
        },
        "close");
}

void HeadlessServices::discardQueuedInput() {
    for (auto it = actions_.begin(); it != actions_.end();) {
        if (!it->madeWhileBusy) {
            ++it;
            continue;
        }
        ignored_.push_back(it->what + " (made while busy)");
        it = actions_.erase(it);
    }
}

void HeadlessServices::showProgress(const ProgressView& view) {
    progress_.push_back(view);
    if (!progressStream_) return;
    // Returns to the start of the line and erases what follows the text, so that "Done" after
    // "Saving 100%" does not leave "ng 100%" behind.
    std::fprintf(progressStream_, "\r%s\x1b[K", view.text.c_str());
    std::fflush(progressStream_);
    progressOnStream_ = true;
}

void HeadlessServices::hideProgress() {
    if (!progressOnStream_) return;
    std::fputs("\r\x1b[K", progressStream_);
    std::fflush(progressStream_);
    progressOnStream_ = false;
}

void HeadlessServices::runModalLoop(Form& form) {
    modal_.push_back(&form);
    struct Pop {
        std::vector<Form*>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{modal_};
    while (form.isLoaded()) {
        if (!actions_.empty()) {
            // Taken off the queue before it runs, because the action may queue more or open
            // another modal form, whose nested loop draws on the same queue.
            Action next = std::move(actions_.front().action);
            actions_.pop_front();
            next(form);
            continue;
        }
        record(form, "idle");
        // True keeps the loop going even with nothing queued, so onIdle must in time queue an
        // action, close the form or return false.
        bool goOn = onIdle && onIdle(form);
        // The queue is tested again here and below because onIdle or the close handlers may have
        // added actions, which then run before the form is forced shut.
        if (!goOn && form.isLoaded() && actions_.empty()) form.requestClose();
        // A close request that was cancelled, with nobody left to decide, ends the loop.
        if (!goOn && form.isLoaded() && actions_.empty()) form.unload();
    }
}

// Drops only what was recorded; queued actions, answers and file names stay for later use.
void HeadlessServices::clearRecords() {
    screens_.clear();
    ignored_.clear();
    messages_.clear();
    pointerHistory_.clear();
    openRequests_.clear();
    progress_.clear();
    doEventsCount_ = 0;
}

}  // namespace forms
