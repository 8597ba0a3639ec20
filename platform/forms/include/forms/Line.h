#pragma once
// The line of the control model: a straight line its container draws, such as the
// separator lines of the wizard's button strip.
#include "forms/Control.h"

namespace forms {

// A line drawn on its container, from (x1, y1) to (x2, y2) in twips; its width is in
// pixels. Lines are drawn in the order they were created.
class Line : public Control {
public:
    Line(Control& parent, std::string name, int index = kNoIndex)
        : Control(ControlKind::Line, &parent, std::move(name), index) {
        setForeColor(systemColor(syscolor::WindowText));
    }

    int x1() const { return x1_; }
    int y1() const { return y1_; }
    int x2() const { return x2_; }
    int y2() const { return y2_; }
    void setPoints(int x1, int y1, int x2, int y2) {
        x1_ = x1, y1_ = y1, x2_ = x2, y2_ = y2;
        notify(Prop::Geometry);
    }
    Color borderColor() const { return foreColor(); }
    void setBorderColor(Color c) { setForeColor(c); }
    int borderWidth() const { return borderWidth_; }
    void setBorderWidth(int px) { borderWidth_ = px, notify(Prop::Style); }

private:
    int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
    int borderWidth_ = 1;
};

}  // namespace forms
