#pragma once
// The Win32 renderer: a real top-level window built from a form of the control model,
// owned by the host's window so that it stays over it and out of the taskbar. It mirrors
// every property change of the model into its windows and hands user input (clicks,
// picks, typing, the close button, Tab, access keys, Esc and Enter) back to the model,
// which runs the form's handlers.
//
// The windows are flat: every control is a child of the top-level window, placed at its
// container's offset, and a frame or strip is a child that paints its background, border
// and lines beneath them. So the model's tab order, which crosses containers, is the
// windows' Z order and the dialog manager's own Tab and access-key handling follows it.
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "forms/Form.h"
#include "forms/FormView.h"
#include "forms/Label.h"
#include "forms/ProgressMeter.h"

namespace forms::win32 {

// The window property holding a control's name ("lblTitle(1)") as a global atom.
extern const wchar_t kNameProperty[];

class Win32FormView : public FormView {
public:
    // owner: the window that owns the form's window (nullptr: none).
    Win32FormView(Form& form, HWND owner);
    ~Win32FormView() override;

    HWND hwnd() const { return hwnd_; }
    // The window showing a control (the top-level one for the form, nullptr for lines,
    // which their container draws).
    HWND windowFor(const Control& c) const;
    HWND windowFor(std::string_view name, int index = kNoIndex) const;
    const Control* controlFor(HWND w) const;
    int dpi() const { return dpi_; }

    // Gives the focus to the control the form asked for (else the first in tab order),
    // once the window is shown.
    void focusFirst();

    // Keyboard handling of the dialog manager for a message about to be dispatched;
    // true when it was used up.
    bool preTranslate(MSG& msg);

    // Progress of a long step: a thin bar under the strip's buttons and the count above
    // the strip, painted at once without taking any message from the queue.
    void paintProgress(const ProgressView& view);
    void hideProgress();
    HWND progressBar() const { return progressBar_; }
    HWND progressCount() const { return progressCount_; }

private:
    static LRESULT CALLBACK formProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK containerProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK progressProc(HWND, UINT, WPARAM, LPARAM);
    void placeProgress();
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
    void paintContainer(HWND w, const Control& c);
    // A label's text broken into the lines it shows at a width, and their distance.
    std::vector<std::wstring> labelLines(HDC dc, const Label& l, int width) const;
    int lineStep(const Font& f) const;
    void drawLabel(HDC dc, const RECT& rc, const Label& l);

    void build(Control& c);
    bool hasWidget(const Control& c) const override { return windowFor(c) != nullptr; }
    void applyToForm(Prop what) override;
    void applyToControl(Control& c, Prop what) override;
    void loadedChanged() override;
    void lineChanged(Control& line) override;
    void applyGeometry(Control& c);
    void applyShown(Control& c);
    void applyEnabled(Control& c);
    void applyTabOrder() override { applyZOrder(); }
    void applyZOrder();
    void applyIcon() override;
    void applyFocus() override;
    void command(HWND child, int code);
    HBRUSH brush(COLORREF color);
    HFONT fontFor(const Font& f);
    bool pressFirst(bool cancel);
    // The container's origin on the form, in pixels.
    POINT originOf(const Control& container) const;

    HWND owner_;
    HWND hwnd_ = nullptr;
    int dpi_ = 96;
    std::map<const Control*, HWND> windows_;
    std::map<HWND, Control*> controls_;
    std::vector<std::pair<Font, HFONT>> fonts_;
    std::map<COLORREF, HBRUSH> brushes_;
    std::vector<HICON> icons_;
    HWND progressBar_ = nullptr;
    HWND progressCount_ = nullptr;
    ProgressView progress_;
};

// Runs a handler of the model from a window message: an error must not unwind through
// the system's dispatch, so it is shown and the window goes on.
void runGuarded(HWND owner, const std::function<void()>& handler);

}  // namespace forms::win32
