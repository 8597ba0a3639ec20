/*
 * Supplies the helpers the window tests share and the main function that installs the Win32
 * services before the tests run. A modal dialog blocks the thread that opens it, so there are two
 * ways to act on one: whenModal runs a callback on the same thread from the dialog's message loop,
 * and Robot polls for the dialog from a second thread. Robot finds its dialog by title through
 * findDialog, and must be started before the call that opens it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "WindowTestSupport.h"
#include "forms/Services.h"
#include "forms/win32/Win32Services.h"

namespace wintest {

namespace {
// A single slot: a second whenModal before the timer fires replaces the first body.
std::function<void()>& pendingBody() {
    static std::function<void()> body;
    return body;
}
void CALLBACK runPending(HWND, UINT, UINT_PTR id, DWORD) {
    // The timer would repeat, and the body may itself pump messages, so the timer is stopped
    // first. The slot is also emptied before the call, which lets the body schedule another one.
    KillTimer(nullptr, id);
    auto body = std::exchange(pendingBody(), {});
    if (body) body();
}

struct Search {
    std::wstring title;
    HWND found = nullptr;
};
BOOL CALLBACK checkWindow(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<Search*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    // "#32770" is the system's class for dialogs. The process check skips dialogs of the same
    // title in other programs.
    if (pid == GetCurrentProcessId() && std::wstring(cls) == L"#32770" && IsWindowVisible(w)) {
        wchar_t t[256] = {};
        // Sent to the dialog's thread, which runs the dialog's own loop.
        GetWindowTextW(w, t, 256);
        if (s->title == t) {
            s->found = w;
            return FALSE;
        }
    }
    return TRUE;
}
}  // namespace

void whenModal(std::function<void()> body) {
    pendingBody() = std::move(body);
    // Without a window the timer message goes to this thread's queue, so the body waits until some
    // loop on this thread, such as a dialog's, dispatches it.
    SetTimer(nullptr, 0, 0, runPending);
}

std::wstring textOf(HWND w) {
    const int n = GetWindowTextLengthW(w);
    std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
    GetWindowTextW(w, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

RECT rectIn(HWND w, HWND container, bool relativeToClient) {
    RECT r{}, c{};
    GetWindowRect(w, &r);
    if (relativeToClient) {
        POINT o{0, 0};
        ClientToScreen(container, &o);
        // Only the left and top of c are used, so an empty rectangle at the client origin will do.
        // A window at 110, 220 with the origin at 100, 200 gives 10, 20.
        c = {o.x, o.y, o.x, o.y};
    } else {
        GetWindowRect(container, &c);
    }
    return {r.left - c.left, r.top - c.top, r.right - c.left, r.bottom - c.top};
}

void pump(int ms) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    // The signed difference stays right when the tick count wraps: with end at 0x10 and the clock
    // at 0xFFFFFFF0 it is -32, so the loop goes on.
    while (static_cast<LONG>(GetTickCount() - end) < 0) {
        forms::services().doEvents();
        Sleep(5);
    }
}

HWND findDialog(const std::wstring& title) {
    Search s{title};
    EnumWindows(checkWindow, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// The process id in the folder name keeps parallel runs apart. An existing folder is fine, and an
// existing file is emptied.
std::wstring scratchFile(const std::wstring& name) {
    wchar_t tmp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tmp);
    std::wstring dir = std::wstring(tmp) + L"qelwin-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring path = dir + L"\\" + name;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return path;
}

void chooseFile(HWND dialog, const std::wstring& path) {
    // The name field is edt1 in the old-style dialog and cmb13 in the explorer one.
    SetDlgItemTextW(dialog, 0x480, path.c_str());
    // Both ids are set because setting the text of a control that is absent merely fails.
    SetDlgItemTextW(dialog, 0x47C, path.c_str());
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

Robot::Robot(std::wstring title, std::function<void(HWND)> act, int timeoutMs)
    : thread_([this, title, act, timeoutMs] {
          // Counts only the sleeps, so the real wait can run somewhat past timeoutMs.
          for (int waited = 0; waited < timeoutMs; waited += 20) {
              if (HWND d = findDialog(title)) {
                  Sleep(50);  // let the dialog finish setting itself up
                  found_ = true;
                  act(d);
                  return;
              }
              Sleep(20);
          }
      }) {}

Robot::~Robot() {
    // Destroying a thread that is still joinable ends the program; joining also keeps the test's
    // locals alive while the callback uses them.
    if (thread_.joinable()) thread_.join();
}

// False means the dialog did not appear in time and the callback was not run.
bool Robot::join() {
    if (thread_.joinable()) thread_.join();
    return found_;
}

}  // namespace wintest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    forms::setServices(std::make_shared<forms::win32::Win32Services>());
    const int rc = RUN_ALL_TESTS();
    // Lets go of the services while main is still running, before static objects are destroyed.
    forms::setServices(nullptr);
    return rc;
}
