#pragma once
// User input on the control model, as a person at the window could give it: a control
// that is hidden, disabled or inside a hidden or disabled container ignores it, and so
// does a form that is not loaded; input made while the component is busy is dropped
// (forms/InputGate.h). Each returns whether the input was taken.
#include <string>

#include "forms/Control.h"

namespace forms {

class Form;

// Presses a button (or clicks any other control that has a click event).
bool click(Form& form, const std::string& name, int index = kNoIndex);
// Picks the list entry whose text is entry.
bool pick(Form& form, const std::string& name, const std::string& entry, int index = kNoIndex);
// Types into a text box (replacing its text).
bool type(Form& form, const std::string& name, const std::string& text, int index = kNoIndex);
// The window's close button.
bool close(Form& form);

}  // namespace forms
