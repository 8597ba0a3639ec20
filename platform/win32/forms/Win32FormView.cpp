#include "forms/win32/Win32FormView.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "com/AutomationError.h"
#include "forms/ComboBox.h"
#include "forms/CommandButton.h"
#include "forms/Frame.h"
#include "forms/Label.h"
#include "forms/Line.h"
#include "forms/Strip.h"
#include "forms/TextBox.h"
#include "forms/win32/Win32Convert.h"
#include "forms/win32/Win32Services.h"

namespace forms::win32 {

// Window property holding a global atom with the control's name. build sets it, and the destructor
// has to remove it and free the atom, since global atoms outlive the window.
const wchar_t kNameProperty[] = L"QelControl";

namespace {

const wchar_t kFormClass[] = L"QelForm";
const wchar_t kPanelClass[] = L"QelPanel";
const wchar_t kProgressClass[] = L"QelProgress";
// The window property holding the control to focus when the window is next activated.
const wchar_t kFocusProperty[] = L"QelFocus";
// Control ids start above the dialog manager's IDOK and IDCANCEL.
constexpr int kFirstId = 1000;
// The drop-down part of a list, below its selection field.
constexpr int kDropDownPixels = 160;

// Window classes belong to the process, so the first view registers them for all later ones. That
// works because the procedures are static and find their view through the window's user data.
void registerClasses(WNDPROC formProc, WNDPROC panelProc, WNDPROC progressProc) {
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpfnWndProc = formProc;
    wc.lpszClassName = kFormClass;
    RegisterClassExW(&wc);
    wc.lpfnWndProc = panelProc;
    wc.lpszClassName = kPanelClass;
    RegisterClassExW(&wc);
    wc.lpfnWndProc = progressProc;
    wc.lpszClassName = kProgressClass;
    RegisterClassExW(&wc);
}

bool isContainer(const Control& c) { return c.kind() == ControlKind::Frame || c.kind() == ControlKind::Strip; }

bool hasBorder(const Control& c) {
    if (c.kind() == ControlKind::Frame) return static_cast<const Frame&>(c).borderStyle() == BorderStyle::Single;
    if (c.kind() == ControlKind::Strip) return static_cast<const Strip&>(c).borderStyle() == BorderStyle::Single;
    return false;
}

// Visible and enabled as a person sees them: the control and every container up to the form.
bool shownInForm(const Control& c) {
    // The walk stops short of the form, so a form that is still hidden does not make its controls
    // count as hidden.
    for (const Control* p = &c; p && p->kind() != ControlKind::Form; p = p->parent())
        if (!p->visible()) return false;
    return true;
}
bool enabledInForm(const Control& c) {
    for (const Control* p = &c; p && p->kind() != ControlKind::Form; p = p->parent())
        if (!p->enabled()) return false;
    return true;
}

// Visits the control itself first, then its children depth first.
void forEachBelow(Control& c, const std::function<void(Control&)>& f) {
    f(c);
    for (Control* child : c.children()) forEachBelow(*child, f);
}

// The reported length leaves out the terminating zero, which GetWindowTextW also writes. The
// buffer is therefore one longer and is cut back afterwards.
std::wstring windowText(HWND w) {
    const int n = GetWindowTextLengthW(w);
    std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
    GetWindowTextW(w, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

// A label's text as shown: the design's line breaks are CR LF, as edit boxes want them too.
std::wstring labelText(const Label& l) { return toDisplayText(l.caption()); }

// A text box's text for the model: CR LF as the edit box holds it.
std::string boxText(HWND w) { return toUtf8(windowText(w)); }

}  // namespace

// A C++ exception must not pass from a window procedure into the system code that called it. Model
// handlers started by window messages therefore run through here, and an error ends as a line on
// stderr and a message box while the form goes on.
void runGuarded(HWND owner, const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        com::AutomationError e = com::currentError("forms");
        std::fprintf(stderr, "runtime error %d: %s\n", e.number(), e.description().c_str());
        const std::wstring text = L"实时错误 '" + std::to_wstring(e.number()) + L"':\r\n\r\n" + toWide(e.description());
        MessageBoxW(owner, text.c_str(), L"", MB_OK | MB_ICONHAND);
    }
}

Win32FormView::Win32FormView(Form& form, HWND owner) : FormView(form), owner_(owner), dpi_(screenDpi()) {
    registerClasses(formProc, containerProc, progressProc);
    const int width = toPixels(form.width(), dpi_), height = toPixels(form.height(), dpi_);
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    // Owned windows stay out of the taskbar; WS_EX_APPWINDOW would put them there.
    const DWORD exStyle = WS_EX_CONTROLPARENT | (form.showInTaskbar() && !owner ? WS_EX_APPWINDOW : 0);
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    const int ww = r.right - r.left, wh = r.bottom - r.top;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    RECT area{};
    if (form.startUpPosition() == StartUpPosition::CenterScreen &&
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
        x = area.left + (area.right - area.left - ww) / 2;
        y = area.top + (area.bottom - area.top - wh) / 2;
    } else if (form.startUpPosition() == StartUpPosition::CenterOwner && owner && GetWindowRect(owner, &area)) {
        x = area.left + (area.right - area.left - ww) / 2;
        y = area.top + (area.bottom - area.top - wh) / 2;
    } else if (form.startUpPosition() == StartUpPosition::Manual) {
        x = toPixels(form.left(), dpi_);
        y = toPixels(form.top(), dpi_);
    }
    hwnd_ = CreateWindowExW(exStyle, kFormClass, toWide(form.caption()).c_str(), style, x, y, ww, wh, owner, nullptr,
                            GetModuleHandleW(nullptr), this);
    if (!hwnd_) throw com::AutomationError(7, "Form", "无法创建窗口（" + std::to_string(GetLastError()) + "）");
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(form.font())), FALSE);
    for (Control* c : form.children()) build(*c);
    applyZOrder();
    applyIcon();
    startObserving();
}

Win32FormView::~Win32FormView() {
    stopObserving();
    for (auto& [w, c] : controls_) {
        (void)c;
        GlobalDeleteAtom(static_cast<ATOM>(reinterpret_cast<INT_PTR>(RemovePropW(w, kNameProperty))));
    }
    if (hwnd_) DestroyWindow(hwnd_);
    for (auto& f : fonts_) DeleteObject(f.second);
    for (auto& b : brushes_) DeleteObject(b.second);
    for (HICON i : icons_) DestroyIcon(i);
}

HWND Win32FormView::windowFor(const Control& c) const {
    if (&c == &form()) return hwnd_;
    auto it = windows_.find(&c);
    return it == windows_.end() ? nullptr : it->second;
}

HWND Win32FormView::windowFor(std::string_view name, int index) const {
    Control* c = form().find(name, index);
    return c ? windowFor(*c) : nullptr;
}

const Control* Win32FormView::controlFor(HWND w) const {
    if (w == hwnd_) return &form();
    auto it = controls_.find(w);
    return it == controls_.end() ? nullptr : it->second;
}

// One brush per colour, kept until the view is destroyed. Callers must not delete it: the
// WM_CTLCOLOR answers hand it to the system, which uses it after the handler has returned.
HBRUSH Win32FormView::brush(COLORREF color) {
    auto it = brushes_.find(color);
    if (it != brushes_.end()) return it->second;
    HBRUSH b = CreateSolidBrush(color);
    brushes_[color] = b;
    return b;
}

// Windows do not take ownership of a font set with WM_SETFONT, so the handles stay in fonts_ until
// the destructor. A font equal to an earlier one shares its handle.
HFONT Win32FormView::fontFor(const Font& f) {
    for (auto& known : fonts_)
        if (known.first == f) return known.second;
    HFONT h = createFont(f, dpi_);
    fonts_.emplace_back(f, h);
    return h;
}

// Sums the offsets of the container and those around it, since all control windows are direct
// children of the form's window. At 96 dpi, a frame at 300 twips inside one at 1500 starts at 20 +
// 100 = 120 pixels. Each level is rounded on its own, so a child keeps its pixel distance from its
// container wherever that stands.
POINT Win32FormView::originOf(const Control& container) const {
    POINT p{0, 0};
    for (const Control* c = &container; c && c->kind() != ControlKind::Form; c = c->parent()) {
        p.x += toPixels(c->left(), dpi_);
        p.y += toPixels(c->top(), dpi_);
    }
    return p;
}

// Creates the control's window as a child of the form's window, even if the model nests it in a
// frame or strip. Position, visibility and enabled state therefore have to be worked out through
// the model's parents, by originOf, shownInForm and enabledInForm. The window starts hidden and
// one pixel wide; applyAll gives it its real state.
void Win32FormView::build(Control& c) {
    if (c.kind() == ControlKind::Line) return;  // drawn by its container
    const DWORD common = WS_CHILD | WS_CLIPSIBLINGS;
    const wchar_t* cls = nullptr;
    DWORD style = common, exStyle = 0;
    int extraHeight = 0;
    switch (c.kind()) {
    case ControlKind::Frame:
    case ControlKind::Strip:
        cls = kPanelClass;
        if (hasBorder(c)) style |= WS_BORDER;
        break;
    case ControlKind::Label: {
        auto& l = static_cast<Label&>(c);
        // Drawn here, lines one em and a pixel apart as the design measured them; the
        // static control still carries the text and the access key for the dialog manager.
        cls = L"STATIC";
        style |= SS_OWNERDRAW;
        if (!l.useMnemonic()) style |= SS_NOPREFIX;
        break;
    }
    case ControlKind::TextBox: {
        auto& t = static_cast<TextBox&>(c);
        cls = L"EDIT";
        exStyle |= WS_EX_CLIENTEDGE;
        if (t.multiLine()) {
            style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
            const bool hs = t.scrollBars() == ScrollBars::Horizontal || t.scrollBars() == ScrollBars::Both;
            const bool vs = t.scrollBars() == ScrollBars::Vertical || t.scrollBars() == ScrollBars::Both;
            // A multi-line edit box wraps at its right edge unless ES_AUTOHSCROLL is set, so long
            // lines stay whole only where there is a horizontal bar.
            if (hs) style |= WS_HSCROLL | ES_AUTOHSCROLL;
            if (vs) style |= WS_VSCROLL;
        } else {
            style |= ES_AUTOHSCROLL;
        }
        if (t.locked()) style |= ES_READONLY;
        break;
    }
    case ControlKind::ComboBox: {
        auto& l = static_cast<ComboBox&>(c);
        cls = L"COMBOBOX";
        style |= WS_VSCROLL |
            (l.style() == ComboStyle::DropdownList ? CBS_DROPDOWNLIST
                 : l.style() == ComboStyle::Simple ? CBS_SIMPLE
                                                   : CBS_DROPDOWN | CBS_AUTOHSCROLL);
        // The height of a combo box window includes its dropped-down list; without the extra
        // pixels the list would have no room to open.
        extraHeight = kDropDownPixels;
        break;
    }
    case ControlKind::CommandButton:
        cls = L"BUTTON";
        style |= static_cast<CommandButton&>(c).isDefault() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        break;
    case ControlKind::Line:
    case ControlKind::Form: return;
    }
    if (c.tabStop()) style |= WS_TABSTOP;
    // Ids run 1000, 1001 and so on in the order of building. command finds the control by its
    // window handle, not by this id.
    const int id = kFirstId + static_cast<int>(windows_.size());
    HWND w = CreateWindowExW(exStyle, cls, L"", style, 0, 0, 1, 1 + extraHeight, hwnd_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), this);
    if (!w) throw com::AutomationError(7, "Form", "无法创建控件 " + c.displayName());
    // Both maps must be filled before applyAll, which looks the window up and does nothing without
    // it. Children are built after that; until then the walks over the container's children skip
    // them for want of a window.
    windows_[&c] = w;
    controls_[w] = &c;
    // The control's name on its window, so that a program driving the window from
    // outside the model (the test host's batch mode) finds "cmdNext" or "fraBack(3)".
    const ATOM name = GlobalAddAtomW(toWide(c.displayName()).c_str());
    SetPropW(w, kNameProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(name)));
    applyAll(c);
    for (Control* child : c.children()) build(*child);
}

void Win32FormView::loadedChanged() {
    if (!form().isLoaded()) {
        // The owner takes the activation back before this window goes.
        if (owner_) EnableWindow(owner_, TRUE);
        ShowWindow(hwnd_, SW_HIDE);
    }
}

// Its container repaints it.
void Win32FormView::lineChanged(Control& line) {
    if (line.parent())
        if (HWND w = windowFor(*line.parent())) InvalidateRect(w, nullptr, TRUE);
}

void Win32FormView::applyGeometry(Control& c) {
    HWND w = windowFor(c);
    if (!w || &c == &form()) return;
    const POINT o = originOf(*c.parent());
    const int x = o.x + toPixels(c.left(), dpi_), y = o.y + toPixels(c.top(), dpi_);
    const int width = toPixels(c.width(), dpi_);
    int height = toPixels(c.height(), dpi_);
    if (c.kind() == ControlKind::Label) {
        // A label reaches lower than designed rather than cut its glyphs' lowest strokes.
        auto& l = static_cast<Label&>(c);
        HDC dc = GetDC(w);
        HGDIOBJ old = SelectObject(dc, fontFor(c.font()));
        const int lines = static_cast<int>(labelLines(dc, l, width).size());
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(w, dc);
        height = std::max(height, (lines - 1) * lineStep(l.font()) + static_cast<int>(tm.tmHeight) - 1);
    }
    if (c.kind() == ControlKind::ComboBox) {
        // The selection field is as tall as designed; the window reaches down over the list.
        SetWindowPos(w, nullptr, x, y, width, height + kDropDownPixels, SWP_NOZORDER | SWP_NOACTIVATE);
        RECT closed{};
        GetWindowRect(w, &closed);
        const int field = closed.bottom - closed.top;
        const LRESULT item = SendMessageW(w, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
        if (item > 0 && field != height && item + height - field > 0)
            SendMessageW(w, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), item + height - field);

        return;
    }
    SetWindowPos(w, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (isContainer(c))
        for (Control* child : c.children()) applyGeometry(*child);
}

void Win32FormView::applyShown(Control& c) {
    forEachBelow(c, [this](Control& d) {
        if (HWND w = windowFor(d); w && &d != &form()) ShowWindow(w, shownInForm(d) ? SW_SHOWNA : SW_HIDE);
    });
}

void Win32FormView::applyEnabled(Control& c) {
    if (&c == &form()) {
        EnableWindow(hwnd_, c.enabled());
        return;
    }
    forEachBelow(c, [this](Control& d) {
        if (HWND w = windowFor(d)) EnableWindow(w, enabledInForm(d));
    });
}

void Win32FormView::applyToForm(Prop what) {
    Control& c = form();
    switch (what) {
    case Prop::Text: SetWindowTextW(hwnd_, toWide(c.caption()).c_str()); break;
    case Prop::Geometry: {
        RECT r{0, 0, toPixels(c.width(), dpi_), toPixels(c.height(), dpi_)};
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
        SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    }
    case Prop::Font: SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(c.font())), FALSE); break;
    case Prop::Colors: InvalidateRect(hwnd_, nullptr, TRUE); break;
    case Prop::Enabled: applyEnabled(c); break;
    default: break;
    }
}

void Win32FormView::applyToControl(Control& c, Prop what) {
    HWND w = windowFor(c);
    switch (what) {
    case Prop::Geometry: applyGeometry(c); break;
    case Prop::Visible: applyShown(c); break;
    case Prop::Enabled: applyEnabled(c); break;
    case Prop::Font:
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(c.font())), TRUE);
        if (c.kind() == ControlKind::Label || c.kind() == ControlKind::ComboBox) applyGeometry(c);
        break;
    case Prop::Colors: InvalidateRect(w, nullptr, TRUE); break;
    case Prop::Style:
        switch (c.kind()) {
        case ControlKind::Frame:
        case ControlKind::Strip: {
            LONG_PTR s = GetWindowLongPtrW(w, GWL_STYLE);
            s = hasBorder(c) ? (s | WS_BORDER) : (s & ~static_cast<LONG_PTR>(WS_BORDER));
            SetWindowLongPtrW(w, GWL_STYLE, s);
            SetWindowPos(w, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            break;
        }
        case ControlKind::Label: {
            auto& l = static_cast<Label&>(c);
            LONG_PTR s = GetWindowLongPtrW(w, GWL_STYLE) & ~static_cast<LONG_PTR>(SS_NOPREFIX);
            if (!l.useMnemonic()) s |= SS_NOPREFIX;
            SetWindowLongPtrW(w, GWL_STYLE, s);
            InvalidateRect(w, nullptr, TRUE);
            applyGeometry(c);
            break;
        }
        case ControlKind::TextBox:
            SendMessageW(w, EM_SETREADONLY, static_cast<TextBox&>(c).locked() ? TRUE : FALSE, 0);
            break;
        case ControlKind::CommandButton:
            SendMessageW(w, BM_SETSTYLE, static_cast<CommandButton&>(c).isDefault() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON,
                         TRUE);
            break;
        default: break;
        }
        break;
    case Prop::Text:
        switch (c.kind()) {
        case ControlKind::Label:
            SetWindowTextW(w, labelText(static_cast<Label&>(c)).c_str());
            applyGeometry(c);  // a new text may need another line
            break;
        case ControlKind::CommandButton: SetWindowTextW(w, toWide(c.caption()).c_str()); break;
        case ControlKind::TextBox: {
            const std::wstring s = toDisplayText(c.text());
            if (windowText(w) != s) SetWindowTextW(w, s.c_str());
            break;
        }
        case ControlKind::ComboBox:
            if (static_cast<ComboBox&>(c).style() != ComboStyle::DropdownList) {
                const std::wstring s = toWide(c.text());
                if (windowText(w) != s) SetWindowTextW(w, s.c_str());
            }
            break;
        default: break;
        }
        break;
    case Prop::Items:
        if (c.kind() == ControlKind::ComboBox) {
            auto& m = static_cast<ComboBox&>(c);
            SendMessageW(w, CB_RESETCONTENT, 0, 0);
            for (const std::string& item : m.items())
                SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWide(item).c_str()));
            SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(m.listIndex()), 0);
            if (m.style() != ComboStyle::DropdownList) SetWindowTextW(w, toWide(m.text()).c_str());
        }
        break;
    case Prop::ListIndex:
        if (c.kind() == ControlKind::ComboBox)
            SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(static_cast<ComboBox&>(c).listIndex()), 0);
        break;
    default: break;
    }
}

void Win32FormView::applyZOrder() {
    // Tab order first (labels among them, so that an access key reaches the control after
    // the label), then the other controls, then the containers beneath them all, the last
    // created on top as a container drawn later covers the earlier ones.
    std::vector<Control*> tabbed, rest, containers;
    for (Control* c : form().controls()) {
        if (!windowFor(*c)) continue;
        if (isContainer(*c))
            containers.push_back(c);
        else if (c->tabIndex() >= 0)
            tabbed.push_back(c);
        else
            rest.push_back(c);
    }
    std::stable_sort(tabbed.begin(), tabbed.end(),
                     [](Control* a, Control* b) { return a->tabIndex() < b->tabIndex(); });
    std::reverse(containers.begin(), containers.end());
    HWND after = HWND_TOP;
    for (auto* list : {&tabbed, &rest, &containers}) {
        for (Control* c : *list) {
            HWND w = windowFor(*c);
            SetWindowPos(w, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            after = w;
        }
    }
}

void Win32FormView::applyIcon() {
    const auto& ico = form().icon();
    // ICONDIR: reserved, type 1, count; then 16-byte entries: width, height, colours,
    // reserved, planes, bits, size of the image, offset of the image.
    auto u16 = [&](std::size_t at) { return static_cast<unsigned>(ico[at] | (ico[at + 1] << 8)); };
    auto u32 = [&](std::size_t at) { return static_cast<std::size_t>(u16(at) | (u16(at + 2) << 16)); };
    if (ico.size() < 6 || u16(2) != 1) return;
    const std::size_t count = u16(4);
    HICON small = nullptr, big = nullptr;
    for (std::size_t i = 0; i < count && 6 + 16 * (i + 1) <= ico.size(); ++i) {
        const std::size_t e = 6 + 16 * i;
        const int width = ico[e] ? ico[e] : 256, height = ico[e + 1] ? ico[e + 1] : 256;
        const std::size_t size = u32(e + 8), offset = u32(e + 12);
        if (offset > ico.size() || size > ico.size() - offset) continue;
        HICON h = CreateIconFromResourceEx(const_cast<PBYTE>(ico.data() + offset), static_cast<DWORD>(size), TRUE,
                                           0x00030000, width, height, LR_DEFAULTCOLOR);
        if (!h) continue;
        icons_.push_back(h);
        if (width == 16 && !small) small = h;
        if (width == 32 && !big) big = h;
    }
    if (!big && !icons_.empty()) big = icons_.front();
    if (!small) small = big;
    if (small) SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    if (big) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
}

void Win32FormView::applyFocus() {
    HWND target = nullptr;
    if (const Control* c = form().focusRequest()) target = windowFor(*c);
    if (!target) return;
    if (GetActiveWindow() == hwnd_)
        SetFocus(target);
    else
        SetPropW(hwnd_, kFocusProperty, target);  // taken when the window is activated
}

void Win32FormView::focusFirst() {
    HWND target = nullptr;
    if (const Control* c = form().focusRequest()) target = windowFor(*c);
    if (target && target != hwnd_ && (!IsWindowVisible(target) || !IsWindowEnabled(target))) target = nullptr;
    if (!target) target = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
    if (target) SetFocus(target);
}

bool Win32FormView::pressFirst(bool cancel) {
    for (Control* c : form().controls()) {
        auto* b = dynamic_cast<CommandButton*>(c);
        if (b && (cancel ? b->isCancel() : b->isDefault()) && b->acceptsInput()) {
            SendMessageW(windowFor(*b), BM_CLICK, 0, 0);
            return true;
        }
    }
    return false;
}

// Offers a message to the form before it is dispatched; true means it has been dealt with and must
// not be dispatched again. Enter and Esc are handled here because IsDialogMessageW would turn them
// into IDOK and IDCANCEL commands, which no control here has as its id.
bool Win32FormView::preTranslate(MSG& msg) {
    if (!hwnd_ || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) return false;
    if (msg.message == WM_KEYDOWN && (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN)) {
        // With Ctrl, Alt or Shift held, the key goes on to the dialog manager below.
        const bool plain = !(GetKeyState(VK_CONTROL) & 0x8000) && !(GetKeyState(VK_MENU) & 0x8000) &&
            !(GetKeyState(VK_SHIFT) & 0x8000);
        if (plain) {
            if (msg.wParam == VK_ESCAPE) {
                pressFirst(true);  // without a cancel button Esc does nothing
                return true;
            }
            // Enter presses the focused button, else the default one if there is one.
            HWND focus = GetFocus();
            // Null when the focus is in the edit field of a combo box; Enter then goes to the
            // default button, as it does from a control that is not a button.
            const Control* c = controlFor(focus);
            if (c && c->kind() == ControlKind::CommandButton)
                SendMessageW(focus, BM_CLICK, 0, 0);
            else
                pressFirst(false);
            return true;
        }
    }
    // The release belongs to a press handled above, so it is kept from the control that has the
    // focus by now.
    if (msg.message == WM_KEYUP && (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN)) return true;
    return IsDialogMessageW(hwnd_, &msg) != FALSE;
}

void Win32FormView::command(HWND child, int code) {
    auto it = controls_.find(child);
    if (it == controls_.end() || syncing()) return;
    Control& c = *it->second;
    switch (c.kind()) {
    case ControlKind::CommandButton:
        if (code == BN_CLICKED) runGuarded(hwnd_, [&] { static_cast<CommandButton&>(c).userClick(); });
        break;
    case ControlKind::TextBox:
        if (code == EN_CHANGE) {
            auto& box = static_cast<TextBox&>(c);
            const std::string typed = boxText(child);
            if (typed != box.text()) runGuarded(hwnd_, [&] { box.userEdit(typed); });
        }
        break;
    case ControlKind::ComboBox: {
        auto& list = static_cast<ComboBox&>(c);
        if (code == CBN_SELCHANGE) {
            const int i = static_cast<int>(SendMessageW(child, CB_GETCURSEL, 0, 0));
            if (i >= 0) runGuarded(hwnd_, [&] { list.userPick(i); });
        } else if (code == CBN_EDITCHANGE && list.style() != ComboStyle::DropdownList) {
            const std::string typed = boxText(child);
            runGuarded(hwnd_, [&] { list.setText(typed); });
        }
        break;
    }
    default: break;
    }
}

// WM_NCCREATE brings the view pointer given to CreateWindowExW. hwnd_ is set here because more
// messages arrive before that call returns, and handle relies on it. Messages that come before
// WM_NCCREATE, or after WM_DESTROY has cleared hwnd_, get the default treatment.
LRESULT CALLBACK Win32FormView::formProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        reinterpret_cast<Win32FormView*>(cs->lpCreateParams)->hwnd_ = w;
    }
    auto* self = reinterpret_cast<Win32FormView*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (!self || self->hwnd_ != w) return DefWindowProcW(w, msg, wp, lp);
    return self->handle(msg, wp, lp);
}

LRESULT Win32FormView::handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND:
        if (lp) command(reinterpret_cast<HWND>(lp), HIWORD(wp));
        return 0;
    case WM_CLOSE:
        // The close button closes the form through the model, which then ends the loop.
        if (form().isLoaded()) runGuarded(hwnd_, [&] { form().requestClose(); });
        return 0;
    case WM_NEXTDLGCTL:
        if (LOWORD(lp))
            SetFocus(reinterpret_cast<HWND>(wp));
        else if (HWND next = GetNextDlgTabItem(hwnd_, GetFocus(), wp != 0))
            SetFocus(next);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE) {
            HWND f = GetFocus();
            if (f && (f == hwnd_ || IsChild(hwnd_, f))) SetPropW(hwnd_, kFocusProperty, f);
        } else {
            // The focus the window had, or the one its form gave it meanwhile; the window
            // itself when the form took it from every control.
            HWND f = static_cast<HWND>(GetPropW(hwnd_, kFocusProperty));
            if (f != hwnd_ && (!f || !IsWindowVisible(f) || !IsWindowEnabled(f)))
                f = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
            if (f) SetFocus(f);
        }
        return 0;
    case WM_SETCURSOR:
        if (services().mousePointer() != kPointerDefault) {
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
            return TRUE;
        }
        break;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd_, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, brush(toColorRef(form().backColor())));
        return 1;
    }
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        const Control* c = controlFor(di->hwndItem);
        if (c && c->kind() == ControlKind::Label) {
            drawLabel(di->hDC, di->rcItem, static_cast<const Label&>(*c));
            return TRUE;
        }
        break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN: {
        const Control* c = controlFor(reinterpret_cast<HWND>(lp));
        if (!c || c->kind() == ControlKind::CommandButton || c->kind() == ControlKind::ComboBox) break;
        HDC dc = reinterpret_cast<HDC>(wp);
        COLORREF back = toColorRef(c->backColor());
        if (c->kind() == ControlKind::Label && c->backStyle() == BackStyle::Transparent)
            back = toColorRef(c->parent()->backColor());
        SetTextColor(dc, toColorRef(c->foreColor()));
        SetBkColor(dc, back);
        SetBkMode(dc, c->kind() == ControlKind::Label ? TRANSPARENT : OPAQUE);
        return reinterpret_cast<LRESULT>(brush(back));
    }
    case WM_DESTROY: hwnd_ = nullptr; return 0;
    default: break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

// Distance in pixels from one line of a label to the next: the em plus one, so 9 points at 96 dpi
// give 12 + 1 = 13.
int Win32FormView::lineStep(const Font& f) const {
    return MulDiv(static_cast<int>(f.size * 100 + 0.5), dpi_, 7200) + 1;
}

// Splits a label's text into the lines shown within width pixels. applyGeometry measures with it
// and drawLabel draws with it, so both agree on the number of lines. The label's font must already
// be selected into dc. There is at least one line, and an empty paragraph gives an empty one.
std::vector<std::wstring> Win32FormView::labelLines(HDC dc, const Label& l, int width) const {
    const std::wstring text = labelText(l);
    // A label that sizes itself and does not wrap breaks just at the line ends in its text.
    const bool wrap = l.wordWrap() || !l.autoSize();
    const UINT prefix = l.useMnemonic() ? 0 : DT_NOPREFIX;
    auto extent = [&](const std::wstring& s) {
        RECT r{0, 0, 0, 0};
        // Measured with the same prefix flag as the drawing, so that an & marking the access key
        // takes up no width.
        if (!s.empty()) DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, DT_CALCRECT | DT_SINGLELINE | prefix);
        return static_cast<int>(r.right);
    };
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(L"\r\n", start);
        const std::wstring para = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!wrap) {
            lines.push_back(para);
        } else {
            // Break before the character that would pass the width: at the last blank of
            // the line when the character belongs to a word of Latin letters, else there.
            std::wstring line;
            for (std::size_t i = 0; i < para.size(); ++i) {
                const wchar_t ch = para[i];
                // The test for an empty line lets a character wider than the label stand on a line
                // of its own instead of leaving an empty line before it.
                if (!line.empty() && extent(line + ch) > width) {
                    std::size_t blank = line.find_last_of(L' ');
                    const bool latin = ch < 0x2E80 && ch != L' ';
                    // A blank that would pass the width ends the line and is dropped, so the next
                    // line does not start with it.
                    if (ch == L' ') {
                        lines.push_back(line);
                        line.clear();
                        continue;
                    }
                    if (latin && blank != std::wstring::npos && blank > 0) {
                        // With room for five equal characters, "one two" reaches "one t" and the w
                        // does not fit. "one" becomes a line, and "t" is carried over and grows to
                        // "two".
                        lines.push_back(line.substr(0, blank));
                        line = line.substr(blank + 1);
                    } else {
                        lines.push_back(line);
                        line.clear();
                    }
                }
                line += ch;
            }
            lines.push_back(line);
        }
        if (end == std::wstring::npos) break;
        start = end + 2;
    }
    return lines;
}

// Paints the whole label, background included, as an owner-drawn static control paints nothing
// itself. A label that is disabled, or stands in a disabled container, gets the system's grey
// text.
void Win32FormView::drawLabel(HDC dc, const RECT& rc, const Label& l) {
    COLORREF back =
        toColorRef(l.backStyle() == BackStyle::Transparent && l.parent() ? l.parent()->backColor() : l.backColor());
    FillRect(dc, &rc, brush(back));
    HGDIOBJ old = SelectObject(dc, fontFor(l.font()));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, enabledInForm(l) ? toColorRef(l.foreColor()) : GetSysColor(COLOR_GRAYTEXT));
    const UINT align = l.alignment() == Alignment::Right ? DT_RIGHT
        : l.alignment() == Alignment::Center             ? DT_CENTER
                                                         : DT_LEFT;
    const UINT prefix = l.useMnemonic() ? 0 : DT_NOPREFIX;
    int y = rc.top;
    for (const std::wstring& line : labelLines(dc, l, rc.right - rc.left)) {
        RECT r{rc.left, y, rc.right, rc.bottom};
        DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &r, DT_SINGLELINE | DT_NOCLIP | align | prefix);
        y += lineStep(l.font());
    }
    SelectObject(dc, old);
}

void Win32FormView::placeProgress() {
    // The bar under the strip's buttons, from the leftmost button's left to the rightmost's
    // right; the count above the strip, ending where the bar ends.
    const Control* strip = nullptr;
    for (const Control* c : form().controls())
        if (c->kind() == ControlKind::Strip && static_cast<const Strip*>(c)->align() == Align::Bottom) strip = c;
    RECT client{};
    GetClientRect(hwnd_, &client);
    RECT area{0, client.bottom - 40, client.right, client.bottom};
    if (strip) {
        const POINT o = originOf(*strip);
        area = {o.x, o.y, o.x + toPixels(strip->width(), dpi_), o.y + toPixels(strip->height(), dpi_)};
    }
    int left = area.right, right = area.left, bottom = area.top;
    if (strip)
        for (const Control* b : strip->children()) {
            HWND w = windowFor(*b);
            if (b->kind() != ControlKind::CommandButton || !w || !IsWindowVisible(w)) continue;
            const POINT o = originOf(*strip);
            const int x = o.x + toPixels(b->left(), dpi_), y = o.y + toPixels(b->top(), dpi_);
            left = std::min(left, x);
            right = std::max(right, x + toPixels(b->width(), dpi_));
            bottom = std::max(bottom, y + toPixels(b->height(), dpi_));
        }
    if (right <= left) left = area.left + 8, right = area.right - 8;
    constexpr int kBarHeight = 4;
    const int height = static_cast<int>(area.bottom - area.top);
    const int barTop =
        std::min(height - kBarHeight - 1, std::max(static_cast<int>(bottom - area.top) + 1, height - kBarHeight - 3));
    SetWindowPos(progressBar_, HWND_TOP, left, area.top + barTop, right - left, kBarHeight, SWP_NOACTIVATE);
    HDC dc = GetDC(progressCount_);
    HGDIOBJ old = SelectObject(dc, fontFor(Font{"宋体", 9, false, false, false, charset::Gb2312}));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(progressCount_, dc);
    const int countHeight = static_cast<int>(tm.tmHeight) + 2;
    SetWindowPos(progressCount_, HWND_TOP, left, area.top - countHeight - 2, right - left, countHeight, SWP_NOACTIVATE);
}

// Shows the given state at once. The two windows are created on first use, and disabled so that
// they take neither clicks nor focus.
void Win32FormView::paintProgress(const ProgressView& view) {
    if (!progressBar_) {
        for (HWND* w : {&progressBar_, &progressCount_})
            *w = CreateWindowExW(0, kProgressClass, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_DISABLED, 0, 0, 1, 1, hwnd_,
                                 nullptr, GetModuleHandleW(nullptr), this);
    }
    // Stored before the redraw below, because progressProc paints from progress_.
    progress_ = view;
    SetWindowTextW(progressCount_, toWide(view.text).c_str());
    // Placed when it comes into view, not at each step; after hideProgress the next call takes up
    // any change in the buttons.
    if (!IsWindowVisible(progressBar_)) {
        placeProgress();
        ShowWindow(progressBar_, SW_SHOWNA);
        ShowWindow(progressCount_, SW_SHOWNA);
    }
    // Painted now, not queued: the message loop does not run until the step ends.
    for (HWND w : {progressBar_, progressCount_})
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// The windows are kept for the next paintProgress. Does nothing if none was ever shown.
void Win32FormView::hideProgress() {
    if (!progressBar_) return;
    ShowWindow(progressBar_, SW_HIDE);
    ShowWindow(progressCount_, SW_HIDE);
}

LRESULT CALLBACK Win32FormView::progressProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32FormView*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (!self) return DefWindowProcW(w, msg, wp, lp);
    switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r{};
        GetClientRect(w, &r);
        if (w == self->progressBar_) {
            // A grey outline on the window colour, filled from the left by the share done.
            FillRect(dc, &r, self->brush(GetSysColor(COLOR_WINDOW)));
            FrameRect(dc, &r, self->brush(GetSysColor(COLOR_GRAYTEXT)));
            if (self->progress_.fraction > 0) {
                RECT fill{r.left + 1, r.top + 1, r.left + 1, r.bottom - 1};
                fill.right += static_cast<LONG>((r.right - r.left - 2) * std::min(1.0, self->progress_.fraction));
                FillRect(dc, &fill, self->brush(GetSysColor(COLOR_HIGHLIGHT)));
            }
        } else {
            FillRect(dc, &r, self->brush(toColorRef(self->form().backColor())));
            HGDIOBJ old = SelectObject(dc, self->fontFor(Font{"宋体", 9, false, false, false, charset::Gb2312}));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            const std::wstring text = toWide(self->progress_.text);
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                      DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(dc, old);
        }
        EndPaint(w, &ps);
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

// Draws the container's visible lines, which have no windows of their own. Their points are
// relative to the container, so they need no offset from originOf. BeginPaint and EndPaint are
// needed even with no line to draw, or Windows would send WM_PAINT again and again.
void Win32FormView::paintContainer(HWND w, const Control& c) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    for (const Control* child : c.children()) {
        auto* line = dynamic_cast<const Line*>(child);
        if (!line || !line->visible()) continue;
        const int width = std::max(1, line->borderWidth());
        const int x1 = toPixels(line->x1(), dpi_), y1 = toPixels(line->y1(), dpi_);
        const int x2 = toPixels(line->x2(), dpi_), y2 = toPixels(line->y2(), dpi_);
        HBRUSH b = brush(toColorRef(line->borderColor()));
        // A wide line grows downwards and to the right from its points, as on the system
        // the design was made on.
        if (y1 == y2) {
            RECT r{std::min(x1, x2), y1, std::max(x1, x2), y1 + width};
            FillRect(dc, &r, b);
        } else if (x1 == x2) {
            RECT r{x1, std::min(y1, y2), x1 + width, std::max(y1, y2)};
            FillRect(dc, &r, b);
        } else {
            HPEN pen = CreatePen(PS_SOLID, width, toColorRef(line->borderColor()));
            HGDIOBJ old = SelectObject(dc, pen);
            MoveToEx(dc, x1, y1, nullptr);
            LineTo(dc, x2, y2);
            // The pen must be out of the device context before it is deleted.
            SelectObject(dc, old);
            DeleteObject(pen);
        }
    }
    EndPaint(w, &ps);
}

// Window procedure of frames and strips. build enters the window into controls_ after
// CreateWindowExW has returned, so messages sent during creation find no control and get the
// default handling.
LRESULT CALLBACK Win32FormView::containerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32FormView*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    const Control* c = self ? self->controlFor(w) : nullptr;
    if (!c) return DefWindowProcW(w, msg, wp, lp);
    switch (msg) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(w, &r);
        // A transparent container is filled with its parent's colour; what lies behind it is not
        // drawn through.
        const Control& from = c->backStyle() == BackStyle::Transparent && c->parent() ? *c->parent() : *c;
        FillRect(reinterpret_cast<HDC>(wp), &r, self->brush(toColorRef(from.backColor())));
        return 1;
    }
    case WM_PAINT: self->paintContainer(w, *c); return 0;
    case WM_SETCURSOR:
        if (services().mousePointer() != kPointerDefault) {
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
            return TRUE;
        }
        break;
    default: break;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

}  // namespace forms::win32
