#pragma once
// The windowing services the component uses besides its form: message box,
// application-wide mouse pointer, the pass over pending window messages, the
// open-file dialog and the current process id. One implementation is installed per
// process: the headless one by default, the Qt one by a program with a display.
//
// The public calls are the same for every implementation and keep the input gate
// (forms/InputGate.h) informed: a box, a dialog or a modal form takes input while it is
// up, a message pass takes what is pending, and the hourglass pointer marks the
// component busy. Implementations provide the protected parts.
#include <cstdint>
#include <memory>
#include <string>

namespace forms {

class Form;
struct ProgressView;

// Mouse pointer codes.
inline constexpr int kPointerDefault = 0;
inline constexpr int kPointerHourglass = 11;

// Message-box answer codes.
enum Answer : int { IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };

struct OpenFileRequest {
    std::string title;
    std::string filter;    // "description|pattern[|description|pattern...]"
    std::string fileName;  // the dialog's current name; kept when the user cancels
};

class Services {
public:
    virtual ~Services() = default;
    // Shows a modal message box; style: icon (16/32/48/64) plus button set (0..5).
    int messageBox(const std::string& prompt, int style, const std::string& title);
    void setMousePointer(int pointer);
    int mousePointer() const { return pointer_; }
    // Processes the window messages pending at this moment: one pass, no loop.
    void doEvents();
    // Shows the open-file dialog; returns the file name the dialog reports afterwards.
    std::string showOpenFile(OpenFileRequest& request);
    virtual std::uint32_t processId() const = 0;
    // The longest time between the two presses of a double click, in milliseconds: the
    // platform's setting (500, the common default, without a display).
    virtual int doubleClickTime() const { return 500; }
    // Shows a loaded form modally and returns once it has been unloaded.
    void runModal(Form& form);

    // Called by the input gate when a busy period ends (or a box opens over one): the
    // input the window system queued meanwhile is read and dropped, never replayed.
    // The gate is still closed while this runs.
    virtual void discardQueuedInput() {}
    // Progress of a long step, drawn by painting only: nothing may process input or
    // run a handler here. hideProgress is called when the busy period ends.
    virtual void showProgress(const ProgressView& /*view*/) {}
    virtual void hideProgress() {}

protected:
    virtual int showMessageBox(const std::string& prompt, int style, const std::string& title) = 0;
    virtual void applyMousePointer(int pointer) = 0;
    virtual void processPendingMessages() = 0;
    virtual std::string showOpenFileDialog(OpenFileRequest& request) = 0;
    // Without a user to close it, the base implementation closes the form at once, as
    // the window's close button would.
    virtual void runModalLoop(Form& form);

private:
    int pointer_ = kPointerDefault;
};

// The process's current services (headless until a program installs others).
Services& services();
// Installs services; returns the previous ones. nullptr restores the headless default.
std::shared_ptr<Services> setServices(std::shared_ptr<Services> s);

}  // namespace forms
