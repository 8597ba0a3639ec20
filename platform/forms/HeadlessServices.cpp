#include "HeadlessServices.h"

#include <unistd.h>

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

std::uint32_t HeadlessServices::processId() const { return static_cast<std::uint32_t>(::getpid()); }

void HeadlessServices::clearRecords() {
    messages_.clear();
    pointerHistory_.clear();
    openRequests_.clear();
    doEventsCount_ = 0;
}

}  // namespace forms
