#pragma once
// Services without a display: message boxes are recorded and answered by script
// (or with the box's first button), the open dialog reports a scripted name, and the
// pending-message pass runs the actions queued for it.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Services.h"

namespace forms {

struct ShownMessage {
    std::string prompt;
    int style = 0;
    std::string title;
    int answer = 0;
};

class HeadlessServices : public Services {
public:
    int messageBox(const std::string& prompt, int style, const std::string& title) override;
    void setMousePointer(int pointer) override;
    int mousePointer() const override { return pointer_; }
    void doEvents() override;
    std::string showOpenFile(OpenFileRequest& request) override;
    std::uint32_t processId() const override;

    // Script and record.
    void queueAnswer(int answer) { answers_.push_back(answer); }
    void queueFileName(std::string name) { fileNames_.push_back(std::move(name)); }
    // An action run during the next pending-message pass (e.g. a click on Exit).
    void queueDuringDoEvents(std::function<void()> action) { pending_.push_back(std::move(action)); }
    // Called for every message box after it is recorded (batch mode prints them).
    std::function<void(const ShownMessage&)> onMessage;

    const std::vector<ShownMessage>& messages() const { return messages_; }
    const std::vector<int>& pointerHistory() const { return pointerHistory_; }
    const std::vector<OpenFileRequest>& openRequests() const { return openRequests_; }
    int doEventsCount() const { return doEventsCount_; }
    void clearRecords();

private:
    int pointer_ = kPointerDefault;
    std::deque<int> answers_;
    std::deque<std::string> fileNames_;
    std::deque<std::function<void()>> pending_;
    std::vector<ShownMessage> messages_;
    std::vector<int> pointerHistory_;
    std::vector<OpenFileRequest> openRequests_;
    int doEventsCount_ = 0;
};

// The first button's answer of a message-box style (OK for 0, Abort for 2, Yes for 3 and 4...).
int defaultAnswer(int style);

}  // namespace forms
