#include "qelhost/WindowDriver.h"

#include <chrono>
#include <cstdio>

namespace qelhost {

namespace {

constexpr wchar_t kNameProperty[] = L"QelControl";  // set by the Win32 renderer
constexpr wchar_t kFormClass[] = L"QelForm";
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr wchar_t kOpenTitle[] = L"选择引入的EXCEL文件";
constexpr wchar_t kBoxTitle[] = L"系统提示";
constexpr UINT kWait = 60000;  // a step may read a large sheet

struct Found {
    const wchar_t* cls;
    const wchar_t* title;  // nullptr: any
    HWND hwnd = nullptr;
};

BOOL CALLBACK findTop(HWND w, LPARAM p) {
    auto* f = reinterpret_cast<Found*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(w)) return TRUE;
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    if (std::wstring(cls) != f->cls) return TRUE;
    if (f->title) {
        wchar_t t[256] = {};
        InternalGetWindowText(w, t, 256);
        if (std::wstring(t) != f->title) return TRUE;
    }
    f->hwnd = w;
    return FALSE;
}

HWND topWindow(const wchar_t* cls, const wchar_t* title) {
    Found f{cls, title};
    EnumWindows(findTop, reinterpret_cast<LPARAM>(&f));
    return f.hwnd;
}

BOOL CALLBACK listTop(HWND w, LPARAM p) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(w)) return TRUE;
    wchar_t cls[64] = {}, title[256] = {};
    GetClassNameW(w, cls, 64);
    InternalGetWindowText(w, title, 256);
    auto* out = reinterpret_cast<std::wstring*>(p);
    *out += std::wstring(out->empty() ? L"" : L", ") + cls + L" \"" + title + L"\"";
    return TRUE;
}

// The process's visible top-level windows, for a failure's message.
std::wstring windowsUp() {
    std::wstring out;
    EnumWindows(listTop, reinterpret_cast<LPARAM>(&out));
    return L"windows up: " + (out.empty() ? std::wstring(L"none") : out);
}

// Text through the window's own thread, which answers once it pumps again.
std::wstring textOf(HWND w) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_BLOCK, kWait, &length)) return {};
    std::wstring s(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(w, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()), SMTO_BLOCK, kWait, &got);
    s.resize(got);
    return s;
}

// Returns once the window's thread takes messages again (its handler ended or a box is up).
bool settle(HWND form) {
    DWORD_PTR r = 0;
    return SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_BLOCK, kWait, &r) != 0;
}

std::map<std::wstring, HWND> controlsOf(HWND form) {
    std::map<std::wstring, HWND> out;
    for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        std::wstring name = controlName(c);
        if (!name.empty()) out[name] = c;
    }
    return out;
}

int visibleStep(const std::map<std::wstring, HWND>& controls) {
    for (int i = 1; i <= 7; ++i) {
        auto it = controls.find(L"fraBack(" + std::to_wstring(i) + L")");
        if (it != controls.end() && IsWindowVisible(it->second)) return i;
    }
    return 0;
}

// Answers the open message box, if any, with its first button; its text is noted.
bool answerBox(DriveResult& r) {
    HWND box = topWindow(kDialogClass, kBoxTitle);
    if (!box) return false;
    wchar_t t[4096] = {};
    GetDlgItemTextW(box, 0xFFFF, t, 4096);
    r.messages.push_back(t);
    for (int id : {IDOK, IDYES, IDABORT, IDRETRY, IDCANCEL})
        if (GetDlgItem(box, id)) {
            PostMessageW(box, WM_COMMAND, id, 0);
            break;
        }
    for (int i = 0; i < 500 && IsWindow(box) && IsWindowVisible(box); ++i) Sleep(10);
    return true;
}

}  // namespace

std::wstring controlName(HWND w) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<INT_PTR>(GetPropW(w, kNameProperty)));
    if (!atom) return {};
    wchar_t name[128] = {};
    return GlobalGetAtomNameW(atom, name, 128) ? std::wstring(name) : std::wstring();
}

WindowDriver::WindowDriver(std::wstring file, std::optional<std::wstring> sheet, int stopAt, int timeoutMs)
    : file_(std::move(file)), sheet_(std::move(sheet)), stopAt_(stopAt), timeoutMs_(timeoutMs) {}

WindowDriver::~WindowDriver() {
    if (thread_.joinable()) thread_.join();
}

void WindowDriver::start() {
    thread_ = std::thread([this] { run(); });
}

DriveResult WindowDriver::finish() {
    if (thread_.joinable()) thread_.join();
    return result_;
}

void WindowDriver::run() {
    DriveResult& r = result_;
    // Given up with the window still up: what was seen goes into the failure, and the
    // owner hears of it now, as the window's thread will not return by itself.
    auto giveUp = [&](const std::wstring& why) {
        r.failure = why + L"; " + windowsUp();
        if (onGiveUp_) onGiveUp_(r);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
    auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
    // Looks every 20 ms until `done` holds, doing `between` after each look that found it
    // not yet; past the deadline gives up, saying `why()`, and answers false.
    auto waitUntil = [&](auto done, auto why, auto between) {
        while (!done()) {
            if (late()) {
                giveUp(why());
                return false;
            }
            between();
            Sleep(20);
        }
        return true;
    };
    auto nothing = [] {};
    HWND form = nullptr;
    if (!waitUntil([&] { return (form = topWindow(kFormClass, nullptr)) != nullptr; },
                   [] { return std::wstring(L"the wizard did not appear"); }, nothing))
        return;
    r.windowSeen = true;
    settle(form);
    auto controls = controlsOf(form);
    auto note = [&](int step) {
        ShownStep s{step, {}};
        for (auto& [name, w] : controls)
            if (IsWindowVisible(w) && name.rfind(L"fraBack", 0) != 0 && name != L"picWizard") s.texts[name] = textOf(w);
        r.steps.push_back(std::move(s));
        r.highestStep = std::max(r.highestStep, step);
    };

    // Step 1: browse, fill the open dialog, pick the sheet.
    PostMessageW(controls[L"cmdBro"], BM_CLICK, 0, 0);
    HWND open = nullptr;
    if (!waitUntil([&] { return (open = topWindow(kDialogClass, kOpenTitle)) != nullptr; },
                   [] { return std::wstring(L"the open dialog did not appear"); }, nothing))
        return;
    // The name field is edt1 in the old-style dialog and cmb13 in the explorer one. The
    // dialog may still be setting itself up when it shows, and OK with an empty field keeps
    // it open: the name goes in once the dialog's thread takes messages, and again, with OK
    // again, whenever the field is found without it while the dialog stays open (it also
    // empties the field itself while it takes the name, before it closes).
    settle(open);
    HWND name = GetDlgItem(open, 0x480) ? GetDlgItem(open, 0x480) : GetDlgItem(open, 0x47C);
    if (!name) {
        giveUp(L"the open dialog has no name field");
        return;
    }
    int sets = 0;
    const bool openClosed = waitUntil(
        [&] { return !IsWindow(open) || !IsWindowVisible(open); },
        [&] { return L"the open dialog did not close; its name field holds \"" + textOf(name) + L"\""; },
        [&] {
            if (const std::wstring held = textOf(name); held != file_) {
                if (sets++ > 0)
                    std::fwprintf(stderr, L"open dialog: its name field held \"%ls\"; set again\n", held.c_str());
                SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file_.c_str()), SMTO_BLOCK, kWait,
                                    nullptr);
                PostMessageW(open, WM_COMMAND, IDOK, 0);
            }
            answerBox(r);  // the dialog's own complaint, or the wizard's
        });
    if (!openClosed) return;
    HWND next = controls[L"cmdNext"];
    auto closed = [&] { return !IsWindow(form) || !IsWindowVisible(form); };
    // The window is idle when two looks a little apart, each after its thread took a
    // message, find no box and the same step; a handler at work takes no message, so
    // the second look waits for it to end.
    auto idle = [&] {
        std::wstring before = L"?";
        while (!late() && !closed()) {
            while (answerBox(r)) {}
            if (!settle(form)) return;
            Sleep(100);
            if (topWindow(kDialogClass, kBoxTitle)) continue;
            std::wstring now = std::to_wstring(visibleStep(controls)) + (IsWindowEnabled(next) ? L"+" : L"-");
            if (now == before) return;
            before = now;
        }
    };
    idle();
    if (sheet_ && !closed()) {
        HWND list = controls[L"cboSheet"];
        DWORD_PTR i = static_cast<DWORD_PTR>(CB_ERR);
        SendMessageTimeoutW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(sheet_->c_str()), SMTO_BLOCK, kWait, &i);
        if (static_cast<LRESULT>(i) == CB_ERR) {
            r.failure = L"no sheet of that name in the list";
            note(1);
            PostMessageW(form, WM_CLOSE, 0, 0);
            return;
        }
        SendMessageTimeoutW(list, CB_SETCURSEL, i, 0, SMTO_BLOCK, kWait, nullptr);
        PostMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        idle();
    }

    // Then Next while it is enabled, noting each step the window rests on.
    while (!closed()) {
        if (late()) {
            giveUp(L"the wizard did not finish in time, at step " + std::to_wstring(visibleStep(controls)));
            return;
        }
        const int step = visibleStep(controls);
        note(step);
        if (!IsWindowEnabled(next) || (step >= stopAt_ && step != 7)) {
            // Stuck (a failed step, problems found) or asked to stop here: Exit.
            PostMessageW(controls[L"cmdExit"], BM_CLICK, 0, 0);
            idle();
            break;
        }
        if (step == 7) r.reachedLastStep = true;
        PostMessageW(next, BM_CLICK, 0, 0);
        // The click shows the waiting step at once; then wait for the step's work.
        while (!closed() && !late() && visibleStep(controls) == step) {
            answerBox(r);
            Sleep(10);
        }
        idle();
    }
}

}  // namespace qelhost
