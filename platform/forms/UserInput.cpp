/*
 * Plays a person's actions on a form by control name. Each function returns false when the input
 * was not taken, whether the control is missing, of the wrong kind or refuses it.
 */
#include "forms/UserInput.h"

#include "forms/ComboBox.h"
#include "forms/CommandButton.h"
#include "forms/Form.h"
#include "forms/TextBox.h"

namespace forms {

bool click(Form& form, const std::string& name, int index) {
    Control* c = form.find(name, index);
    if (!c || !c->acceptsInput()) return false;
    // A button passes through the input gate and can still refuse; other kinds fire Click
    // directly.
    if (auto* b = dynamic_cast<CommandButton*>(c)) return b->userClick();
    c->fireClick();
    return true;
}

bool pick(Form& form, const std::string& name, const std::string& entry, int index) {
    auto* list = dynamic_cast<ComboBox*>(form.find(name, index));
    return list && list->userPick(entry);
}

bool type(Form& form, const std::string& name, const std::string& text, int index) {
    // The cast gives null for a missing control as well as for another kind, so one test covers
    // both.
    auto* box = dynamic_cast<TextBox*>(form.find(name, index));
    return box && box->userEdit(text);
}

bool close(Form& form) { return form.requestClose(); }

}  // namespace forms
