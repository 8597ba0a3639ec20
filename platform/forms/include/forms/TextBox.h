#pragma once
// The text box of the control model: one line or many, with scroll bars, locked for
// reading only, and the user's typing.
#include "forms/Control.h"

namespace forms {

enum class ScrollBars { None = 0, Horizontal = 1, Vertical = 2, Both = 3 };

class TextBox : public Control {
public:
    TextBox(Control& parent, std::string name, int index = kNoIndex);

    bool multiLine() const { return multiLine_; }
    void setMultiLine(bool m);
    // A multi-line box with a horizontal scroll bar does not wrap its lines.
    ScrollBars scrollBars() const { return scrollBars_; }
    void setScrollBars(ScrollBars s);
    // Locked: the user can select and scroll, not edit.
    bool locked() const { return locked_; }
    void setLocked(bool l);

    // What the user typed; ignored when the box is locked or cannot take input.
    bool userEdit(const std::string& text);

protected:
    void textAssigned(const std::string& old) override;

private:
    bool multiLine_ = false;
    ScrollBars scrollBars_ = ScrollBars::None;
    bool locked_ = false;
};

}  // namespace forms
