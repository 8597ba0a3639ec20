#pragma once
// The strip of the control model: a borderless area docked to an edge of the form that
// holds buttons and lines, such as the wizard's bottom strip.
#include "forms/Frame.h"

namespace forms {

enum class Align { None, Top, Bottom, Left, Right };

// A borderless picture area that can be docked to an edge of the form and holds
// other controls (buttons, lines).
class Strip : public Control {
public:
    Strip(Control& parent, std::string name, int index = kNoIndex)
        : Control(ControlKind::Strip, &parent, std::move(name), index) {}

    Align align() const { return align_; }
    void setAlign(Align a) { align_ = a, notify(Prop::Style); }
    BorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(BorderStyle b) { borderStyle_ = b, notify(Prop::Style); }

private:
    Align align_ = Align::None;
    BorderStyle borderStyle_ = BorderStyle::Single;
};

}  // namespace forms
