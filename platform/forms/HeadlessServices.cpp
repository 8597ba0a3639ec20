#include "forms/HeadlessServices.h"

#include <unistd.h>

#include "forms/Form.h"
#include "forms/UserInput.h"

namespace forms {

namespace {
std::shared_ptr<Services>& current() {
    static std::shared_ptr<Services> s = std::make_shared<HeadlessServices>();
    return s;
}
}  // namespace

Services& services() { return *current(); }

std::shared_ptr<Services> setServices(std::shared_ptr<Services> s) {
    auto old = current();
    current() = s ? std::move(s) : std::make_shared<HeadlessServices>();
    return old;
}

int defaultAnswer(int style) {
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

int HeadlessServices::messageBox(const std::string& prompt, int style, const std::string& title) {
    int answer = defaultAnswer(style);
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    messages_.push_back({prompt, style, title, answer});
    if (onMessage) onMessage(messages_.back());
    return answer;
}

void HeadlessServices::setMousePointer(int pointer) {
    pointer_ = pointer;
    pointerHistory_.push_back(pointer);
}

void HeadlessServices::doEvents() {
    ++doEventsCount_;
    if (Form* f = activeForm()) record(*f, "doEvents");
    // Only what was pending when the pass began runs in it.
    auto batch = std::move(pending_);
    pending_.clear();
    for (auto& action : batch) action();
}

std::string HeadlessServices::showOpenFile(OpenFileRequest& request) {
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

void HeadlessServices::queueClick(std::string name, int index) {
    queueAction([this, name = std::move(name), index](Form& f) {
        if (!click(f, name, index))
            ignored_.push_back("click " + name + (index == kNoIndex ? "" : "(" + std::to_string(index) + ")"));
    });
}

void HeadlessServices::queuePick(std::string name, std::string entry, int index) {
    queueAction([this, name = std::move(name), entry = std::move(entry), index](Form& f) {
        if (!pick(f, name, entry, index)) ignored_.push_back("pick " + name + " " + entry);
    });
}

void HeadlessServices::queueClose() {
    queueAction([this](Form& f) {
        if (!close(f)) ignored_.push_back("close");
    });
}

void HeadlessServices::runModal(Form& form) {
    modal_.push_back(&form);
    struct Pop {
        std::vector<Form*>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{modal_};
    while (form.isLoaded()) {
        if (!actions_.empty()) {
            Action next = std::move(actions_.front());
            actions_.pop_front();
            next(form);
            continue;
        }
        record(form, "idle");
        bool goOn = onIdle && onIdle(form);
        if (!goOn && form.isLoaded() && actions_.empty()) form.requestClose();
        // A close request that was cancelled, with nobody left to decide, ends the loop.
        if (!goOn && form.isLoaded() && actions_.empty()) form.unload();
    }
}

void HeadlessServices::clearRecords() {
    screens_.clear();
    ignored_.clear();
    messages_.clear();
    pointerHistory_.clear();
    openRequests_.clear();
    doEventsCount_ = 0;
}

}  // namespace forms
