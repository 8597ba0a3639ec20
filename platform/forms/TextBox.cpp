#include "forms/TextBox.h"

#include "forms/InputGate.h"

namespace forms {

TextBox::TextBox(Control& parent, std::string name, int index)
    : Control(ControlKind::TextBox, &parent, std::move(name), index) {
    setBackColor(systemColor(syscolor::Window));
    setForeColor(systemColor(syscolor::WindowText));
    setTabStop(true);
}

void TextBox::setMultiLine(bool m) {
    if (m == multiLine_) return;
    multiLine_ = m;
    notify(Prop::Style);
}

void TextBox::setScrollBars(ScrollBars s) {
    if (s == scrollBars_) return;
    scrollBars_ = s;
    notify(Prop::Style);
}

void TextBox::setLocked(bool l) {
    if (l == locked_) return;
    locked_ = l;
    notify(Prop::Style);
}

bool TextBox::userEdit(const std::string& text) {
    if (locked_ || !acceptsInput()) return false;
    return inputGate().deliver([&] { setText(text); });
}

// A text box reports every change of its text, made in code or by the user.
void TextBox::textAssigned(const std::string&) { fireChange(); }

}  // namespace forms
