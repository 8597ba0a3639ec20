#pragma once
// The frame of the control model: a container with an optional border, which the
// wizard stacks one per step.
#include "forms/Control.h"

namespace forms {

enum class BorderStyle { None = 0, Single = 1 };

// A container; its caption, if any, is drawn in its border.
class Frame : public Control {
public:
    Frame(Control& parent, std::string name, int index = kNoIndex)
        : Control(ControlKind::Frame, &parent, std::move(name), index) {}

    BorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(BorderStyle b) { borderStyle_ = b, notify(Prop::Style); }

private:
    BorderStyle borderStyle_ = BorderStyle::Single;
};

}  // namespace forms
