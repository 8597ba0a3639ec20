#pragma once
// Services on Windows: MessageBoxW and GetOpenFileNameW owned by the form on screen,
// the wait cursor as the application's pointer, one PeekMessage pass for pending
// messages, and a modal window per form with its own message loop.
//
// Input that arrives while the component is busy, a handler of the form running or the
// wait pointer shown, is dropped when the work ends rather than delivered to whatever
// is under the pointer by then; the pass over pending messages that a handler asks for
// delivers input as usual unless the wait pointer is up.
#include <windows.h>

#include <vector>

#include "forms/Services.h"

namespace forms::win32 {

class Win32FormView;

class Win32Services : public Services {
public:
    Win32Services();
    ~Win32Services() override;

    int messageBox(const std::string& prompt, int style, const std::string& title) override;
    void setMousePointer(int pointer) override;
    int mousePointer() const override { return pointer_; }
    void doEvents() override;
    std::string showOpenFile(OpenFileRequest& request) override;
    std::uint32_t processId() const override;
    void runModal(Form& form) override;

    // The host's window, owner of the forms and dialogs shown while no form is up.
    // Without one the window that is active when a form is shown owns it.
    void setOwnerWindow(HWND owner) { owner_ = owner; }
    // The window of the innermost modal form, or nullptr.
    Win32FormView* activeView() const { return views_.empty() ? nullptr : views_.back(); }

    // Called from the form's message handling around every handler it runs.
    void handlerEntered();
    void handlerLeft();
    bool busy() const { return handlers_ > 0 || pointer_ != kPointerDefault; }
    // Input messages dropped so far because they came while busy.
    int droppedInput() const { return dropped_; }

private:
    HWND dialogOwner() const;
    void dropQueuedInput();
    bool dispatch(MSG& msg);

    int pointer_ = kPointerDefault;
    HCURSOR previousCursor_ = nullptr;
    bool cursorSet_ = false;
    HWND owner_ = nullptr;
    HWND hiddenOwner_ = nullptr;
    int handlers_ = 0;
    DWORD handlerStart_ = 0;
    int dropped_ = 0;
    std::vector<Win32FormView*> views_;
};

// The services installed now when they are the Win32 ones, else nullptr.
Win32Services* installedWin32Services();

}  // namespace forms::win32
