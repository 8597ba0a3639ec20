#pragma once
// The push button of the control model: a caption, the default and cancel roles a
// dialog gives its buttons, and the user's press.
#include "forms/Control.h"
#include "forms/InputGate.h"

namespace forms {

class CommandButton : public Control {
public:
    CommandButton(Control& parent, std::string name, int index = kNoIndex)
        : Control(ControlKind::CommandButton, &parent, std::move(name), index) {
        setTabStop(true);
    }

    // The dialog's default button (Enter anywhere) and cancel button (Esc).
    bool isDefault() const { return default_; }
    bool isCancel() const { return cancel_; }
    void setDefault(bool d) { default_ = d, notify(Prop::Style); }
    void setCancel(bool c) { cancel_ = c, notify(Prop::Style); }

    // The user presses the button; ignored unless it can take input now, and when it is
    // the second press of a double click (forms/InputGate.h).
    bool userClick() {
        return acceptsInput() && inputGate().deliverClick([this] { fireClick(); });
    }

private:
    bool default_ = false;
    bool cancel_ = false;
};

}  // namespace forms
