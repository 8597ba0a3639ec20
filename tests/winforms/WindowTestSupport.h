#pragma once
// Helpers for tests of the Win32 renderer under Wine: run a body once the modal loop is
// up, read windows back through the system, and a robot thread that answers the
// system's own dialogs (message boxes, the open dialog) as a person would.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace wintest {

// Runs body from the innermost message loop as soon as it pumps (a thread timer).
void whenModal(std::function<void()> body);

std::wstring textOf(HWND w);
// The window's rectangle relative to another window's rectangle (or the client area of
// a top-level window when relativeToClient).
RECT rectIn(HWND w, HWND container, bool relativeToClient = false);

// Dispatches what is pending for about ms milliseconds, as an idle loop would.
void pump(int ms);

// A top-level dialog (class #32770) of this process with this title, or nullptr.
HWND findDialog(const std::wstring& title);

// An empty file of this name in a fresh folder under the temporary folder; its full path.
std::wstring scratchFile(const std::wstring& name);
// Fills the open dialog's file-name field and presses Open.
void chooseFile(HWND dialog, const std::wstring& path);

// A thread that waits for a dialog and acts on it; join() waits for it and reports
// whether it found one.
class Robot {
public:
    Robot(std::wstring title, std::function<void(HWND)> act, int timeoutMs = 10000);
    ~Robot();
    bool join();

private:
    std::atomic<bool> found_{false};
    std::thread thread_;
};

}  // namespace wintest
