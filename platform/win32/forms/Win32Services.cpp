#include "forms/win32/Win32Services.h"

#include <commdlg.h>

#include <vector>

#include "forms/Form.h"
#include "forms/InputGate.h"
#include "forms/TextMetrics.h"
#include "forms/win32/UserLocale.h"
#include "forms/win32/Win32Convert.h"
#include "forms/win32/Win32FormView.h"

namespace forms::win32 {

namespace {

const wchar_t kOwnerClass[] = L"QelOwner";
// A pass over pending messages handles at most this many, so that a window that keeps
// asking to be painted cannot hold it.
constexpr int kPassLimit = 10000;

LPCWSTR cursorFor(int pointer) {
    switch (pointer) {
    case 2: return MAKEINTRESOURCEW(32515);   // IDC_CROSS
    case 3: return MAKEINTRESOURCEW(32513);   // IDC_IBEAM
    case 5: return MAKEINTRESOURCEW(32646);   // IDC_SIZEALL
    case 6: return MAKEINTRESOURCEW(32643);   // IDC_SIZENESW
    case 7: return MAKEINTRESOURCEW(32645);   // IDC_SIZENS
    case 8: return MAKEINTRESOURCEW(32642);   // IDC_SIZENWSE
    case 9: return MAKEINTRESOURCEW(32644);   // IDC_SIZEWE
    case 10: return MAKEINTRESOURCEW(32516);  // IDC_UPARROW
    case 11: return MAKEINTRESOURCEW(32514);  // IDC_WAIT
    case 12: return MAKEINTRESOURCEW(32648);  // IDC_NO
    case 13: return MAKEINTRESOURCEW(32650);  // IDC_APPSTARTING
    case 14: return MAKEINTRESOURCEW(32651);  // IDC_HELP
    case 15: return MAKEINTRESOURCEW(32646);  // IDC_SIZEALL
    default: return MAKEINTRESOURCEW(32512);  // IDC_ARROW
    }
}

bool isInput(UINT m) {
    return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
        (m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONDBLCLK);
}

// A press as the double-click rule counts them: a mouse button or a key going down, not
// a key held down and repeating (bit 30: the key was down already).
bool isPress(const MSG& m) {
    switch (m.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: return true;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: return (m.lParam & (1L << 30)) == 0;
    default: return false;
    }
}

// "desc|pattern|desc|pattern" to the dialog's "desc\0pattern\0...\0\0".
std::wstring dialogFilter(const std::string& filter) {
    std::wstring f = toWide(filter);
    for (wchar_t& ch : f)
        if (ch == L'|') ch = L'\0';
    f.push_back(L'\0');
    f.push_back(L'\0');
    return f;
}

}  // namespace

void installWindowServices() {
    setServices(std::make_shared<Win32Services>());
    installUserLocale();
}

Win32Services* installedWin32Services() { return dynamic_cast<Win32Services*>(&services()); }

Win32Services::Win32Services() { setTextMeasurer(win32TextExtent); }

Win32Services::~Win32Services() {
    if (cursorSet_) SetCursor(previousCursor_);
    // At the end of the process the owner may be gone already, or belong to a thread that
    // is not this one.
    if (hiddenOwner_ && IsWindow(hiddenOwner_) &&
        GetWindowThreadProcessId(hiddenOwner_, nullptr) == GetCurrentThreadId())
        DestroyWindow(hiddenOwner_);
    setTextMeasurer(nullptr);
}

HWND Win32Services::dialogOwner() const {
    if (Win32FormView* v = activeView()) return v->hwnd();
    if (owner_) return owner_;
    return GetActiveWindow();
}

int Win32Services::showMessageBox(const std::string& prompt, int style, const std::string& title) {
    // The component's style codes are the system's own: icon, button set, default button.
    const UINT flags = static_cast<UINT>(style) & (MB_ICONMASK | MB_TYPEMASK | MB_DEFMASK);
    return MessageBoxW(dialogOwner(), toDisplayText(prompt).c_str(), toWide(title).c_str(), flags);
}

void Win32Services::applyMousePointer(int pointer) {
    if (pointer == kPointerDefault) {
        if (cursorSet_) SetCursor(previousCursor_);
        cursorSet_ = false;
        return;
    }
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, cursorFor(pointer)));
    if (!cursorSet_) previousCursor_ = previous;
    cursorSet_ = true;
}

void Win32Services::discardQueuedInput() {
    // Reading the queue also takes in what the window system delivered meanwhile.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT)) ++dropped_;
}

void Win32Services::showProgress(const ProgressView& view) {
    if (Win32FormView* v = activeView()) v->paintProgress(view);
}

void Win32Services::hideProgress() {
    for (Win32FormView* v : views_) v->hideProgress();
}

void Win32Services::dispatch(MSG& msg) {
    if (isInput(msg.message) && !inputGate().open()) {
        ++dropped_;
        return;
    }
    if (isPress(msg)) inputGate().notePress(static_cast<std::uint32_t>(msg.time));
    for (auto it = views_.rbegin(); it != views_.rend(); ++it)
        if ((*it)->preTranslate(msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void Win32Services::processPendingMessages() {
    const DWORD start = GetTickCount();
    MSG msg;
    for (int n = 0; n < kPassLimit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        dispatch(msg);
        // One pass: what was posted after it began waits for the next one.
        if (msg.message != WM_PAINT && static_cast<LONG>(msg.time - start) > 0) break;
    }
}

std::string Win32Services::showOpenFileDialog(OpenFileRequest& request) {
    std::wstring filter = dialogFilter(request.filter);
    const std::wstring title = toWide(request.title);
    std::vector<wchar_t> name(32768, L'\0');
    auto run = [&](const std::wstring& initial) {
        std::fill(name.begin(), name.end(), L'\0');
        std::copy_n(initial.begin(), std::min(initial.size(), name.size() - 1), name.begin());
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = dialogOwner();
        ofn.lpstrFilter = filter.c_str();
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = name.data();
        ofn.nMaxFile = static_cast<DWORD>(name.size());
        ofn.lpstrTitle = title.c_str();
        ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
        return GetOpenFileNameW(&ofn) != FALSE;
    };
    const std::wstring current = toWide(request.fileName);
    bool chosen = run(current);
    // A name the dialog cannot start from (its folder is gone) starts it empty.
    if (!chosen && !current.empty() && CommDlgExtendedError() == FNERR_INVALIDFILENAME) chosen = run(L"");
    // A cancelled dialog keeps the name it had.
    if (chosen) request.fileName = toUtf8(name.data());
    return request.fileName;
}

std::uint32_t Win32Services::processId() const { return GetCurrentProcessId(); }

int Win32Services::doubleClickTime() const { return static_cast<int>(GetDoubleClickTime()); }

void Win32Services::runModalLoop(Form& form) {
    HWND owner = dialogOwner();
    if (!owner) {
        // Without a host window a hidden one owns the form, which keeps it out of the taskbar.
        if (!hiddenOwner_) {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = kOwnerClass;
            RegisterClassExW(&wc);
            hiddenOwner_ = CreateWindowExW(WS_EX_TOOLWINDOW, kOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                           GetModuleHandleW(nullptr), nullptr);
        }
        owner = hiddenOwner_;
    }
    Win32FormView view(form, owner);
    if (!form.isLoaded()) return;
    const bool ownerEnabled = owner && IsWindowEnabled(owner);
    if (owner) EnableWindow(owner, FALSE);
    views_.push_back(&view);
    struct Pop {
        std::vector<Win32FormView*>& v;
        ~Pop() { v.pop_back(); }
    } pop{views_};

    ShowWindow(view.hwnd(), SW_SHOW);
    SetForegroundWindow(view.hwnd());
    view.focusFirst();
    UpdateWindow(view.hwnd());
    MSG msg;
    while (form.isLoaded()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // WM_QUIT ends the program's loop too: pass it on, and close the form.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            form.unload();
            break;
        }
        dispatch(msg);
    }
    if (owner) {
        EnableWindow(owner, ownerEnabled ? TRUE : FALSE);
        if (owner != hiddenOwner_ && ownerEnabled) SetActiveWindow(owner);
    }
}

}  // namespace forms::win32
