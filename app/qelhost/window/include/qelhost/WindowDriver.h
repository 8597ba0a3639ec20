#pragma once
// Batch mode through the real window: a thread of its own drives the wizard window of
// this process as a person would, with nothing but the system's calls, so it works on
// the window of any module (QelImport.dll's included). It browses (filling the open
// dialog), picks the sheet, presses Next while it is enabled, answers every message box
// with its first button, and notes each step's texts and each message.
#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qelhost {

struct ShownStep {
    int step = 0;                                // the visible step frame
    std::map<std::wstring, std::wstring> texts;  // visible control name -> its text
};

struct DriveResult {
    bool windowSeen = false;
    bool reachedLastStep = false;  // Next pressed on step 7
    int highestStep = 0;
    std::vector<ShownStep> steps;        // one entry per step reached, in order
    std::vector<std::wstring> messages;  // the message boxes' texts
    std::wstring failure;                // why the drive stopped early, if it did
};

class WindowDriver {
public:
    // file: the workbook the open dialog gets; sheet: the list entry to pick (none: the
    // first, which the wizard selects itself); stopAt: the last step to go on from.
    WindowDriver(std::wstring file, std::optional<std::wstring> sheet, int stopAt = 7, int timeoutMs = 120000);
    ~WindowDriver();
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    // Called on the driver's thread when it gives up while the window is still up (it did
    // not appear, a dialog did not close, the deadline passed), with the failure set.
    void onGiveUp(std::function<void(const DriveResult&)> f) { onGiveUp_ = std::move(f); }
    void start();
    // Waits for the drive to end and returns what it saw.
    DriveResult finish();

private:
    void run();
    std::wstring file_;
    std::optional<std::wstring> sheet_;
    int stopAt_;
    int timeoutMs_;
    DriveResult result_;
    std::function<void(const DriveResult&)> onGiveUp_;
    std::thread thread_;
};

// The name a control's window carries ("cmdNext", "fraBack(3)"), empty for others.
std::wstring controlName(HWND w);

}  // namespace qelhost
