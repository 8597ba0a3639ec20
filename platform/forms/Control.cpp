#include "forms/Control.h"

#include "forms/Form.h"

namespace forms {

std::string_view kindName(ControlKind kind) {
    switch (kind) {
    case ControlKind::Form: return "Form";
    case ControlKind::Frame: return "Frame";
    case ControlKind::Label: return "Label";
    case ControlKind::TextBox: return "TextBox";
    case ControlKind::ComboBox: return "ComboBox";
    case ControlKind::CommandButton: return "CommandButton";
    case ControlKind::Line: return "Line";
    case ControlKind::Strip: return "PictureBox";
    }
    return "Control";
}

// Without a parent form_ starts as null and notify does nothing; the Form constructor then points
// it at the form itself.
Control::Control(ControlKind kind, Control* parent, std::string name, int index)
    : kind_(kind), parent_(parent), form_(parent ? &parent->form() : nullptr), name_(std::move(name)), index_(index) {
    if (parent_) {
        parent_->children_.push_back(this);
        font_ = parent_->font_;  // controls start with their container's font
    }
}

std::string Control::displayName() const {
    // A control named "Option" with index 2 gives "Option(2)"; with kNoIndex it gives just
    // "Option".
    return index_ == kNoIndex ? name_ : name_ + "(" + std::to_string(index_) + ")";
}

void Control::notify(Prop p) {
    if (form_) form_->announce(*this, p);
}

void Control::setFocus() {
    if (!form_) return;
    form_->focusRequest_ = this;
    notify(Prop::Focus);
}

void Control::move(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left, top_ = top, width_ = width, height_ = height;
    notify(Prop::Geometry);
}

void Control::setVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    notify(Prop::Visible);
}

void Control::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    notify(Prop::Enabled);
}

bool Control::isShown() const {
    if (!form_ || !form_->isLoaded()) return false;
    // The walk starts at the control and ends at the root, so hiding a container hides its
    // contents while their own flags stay as they were.
    for (const Control* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

bool Control::acceptsInput() const {
    if (!isShown()) return false;
    for (const Control* c = this; c; c = c->parent_)
        if (!c->enabled_) return false;
    return true;
}

void Control::setText(const std::string& t) {
    if (t == text_) return;
    // An argument that is text_ itself has already returned as equal, so moving from text_ cannot
    // empty t. The hook below runs with the new text stored, but before observers hear of it.
    std::string old = std::move(text_);
    text_ = t;
    textAssigned(old);
    notify(Prop::Text);
}

void Control::setFont(const Font& f) {
    if (f == font_) return;
    font_ = f;
    notify(Prop::Font);
}

void Control::setForeColor(Color c) {
    if (c == foreColor_) return;
    foreColor_ = c;
    notify(Prop::Colors);
}

void Control::setBackColor(Color c) {
    if (c == backColor_) return;
    backColor_ = c;
    notify(Prop::Colors);
}

void Control::setBackStyle(BackStyle s) {
    if (s == backStyle_) return;
    backStyle_ = s;
    notify(Prop::Colors);
}

void Control::setTabIndex(int i) {
    if (i == tabIndex_) return;
    tabIndex_ = i;
    notify(Prop::TabOrder);
}

void Control::setTabStop(bool s) {
    if (s == tabStop_) return;
    tabStop_ = s;
    notify(Prop::TabOrder);
}

void Control::fireClick() {
    if (onClick) {
        auto handler = onClick;  // the handler may rebind the event
        handler();
    }
}

void Control::fireChange() {
    if (onChange) {
        // Run from a copy as in fireClick: assigning onChange inside the handler would otherwise
        // destroy the function being executed.
        auto handler = onChange;
        handler();
    }
}

}  // namespace forms
