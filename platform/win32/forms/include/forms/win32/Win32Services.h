#pragma once
// Services on Windows: MessageBoxW and GetOpenFileNameW owned by the form on screen,
// the wait cursor as the application's pointer, one PeekMessage pass for pending
// messages, and a modal window per form with its own message loop.
//
// Input follows the input gate (forms/InputGate.h): while it is closed, input messages
// are dropped instead of dispatched, and what the system queued during a busy period is
// read and dropped when the period ends, never delivered to whatever is under the
// pointer by then.
#include <windows.h>

#include <vector>

#include "forms/Services.h"

namespace forms::win32 {

class Win32FormView;

class Win32Services : public Services {
public:
    Win32Services();
    ~Win32Services() override;

    std::uint32_t processId() const override;
    int doubleClickTime() const override;
    void discardQueuedInput() override;
    void showProgress(const ProgressView& view) override;
    void hideProgress() override;

    // The host's window, owner of the forms and dialogs shown while no form is up.
    // Without one the window that is active when a form is shown owns it.
    void setOwnerWindow(HWND owner) { owner_ = owner; }
    // The window of the innermost modal form, or nullptr.
    Win32FormView* activeView() const { return views_.empty() ? nullptr : views_.back(); }
    // Input messages dropped so far because they came while the component was busy.
    int droppedInput() const { return dropped_; }

protected:
    int showMessageBox(const std::string& prompt, int style, const std::string& title) override;
    void applyMousePointer(int pointer) override;
    void processPendingMessages() override;
    std::string showOpenFileDialog(OpenFileRequest& request) override;
    void runModalLoop(Form& form) override;

private:
    HWND dialogOwner() const;
    void dispatch(MSG& msg);

    HCURSOR previousCursor_ = nullptr;
    bool cursorSet_ = false;
    HWND owner_ = nullptr;
    HWND hiddenOwner_ = nullptr;
    int dropped_ = 0;
    std::vector<Win32FormView*> views_;
};

// Installs the Win32 services as the process's (or module's) services and the user's
// locale as the value tests' locale: what a Windows host of the component sees.
void installWindowServices();

// The services installed now when they are the Win32 ones, else nullptr.
Win32Services* installedWin32Services();

}  // namespace forms::win32
