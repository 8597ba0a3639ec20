#pragma once
// What a form shows at one moment: its visible controls and their texts, in creation
// order. The headless services record one at every moment a real window would paint.
#include <string>
#include <vector>

#include "forms/Control.h"

namespace forms {

class Form;

struct ShownControl {
    ControlKind kind;
    std::string name;
    int index = kNoIndex;
    std::string text;  // caption or text; for a list, its text
    bool enabled = true;
};

struct Screen {
    std::string moment;   // "idle", "doEvents"
    std::string caption;  // the form's
    std::vector<ShownControl> controls;

    // The shown control of this name and index, or nullptr.
    const ShownControl* find(const std::string& name, int index = kNoIndex) const;
    // The first shown member of a group, whatever its index ("lblTitle", "lblNote").
    const ShownControl* first(const std::string& name) const;
};

Screen snapshot(const Form& form, std::string moment);
// One line per control: "lblTitle(1) Label \"指定文件\"" (disabled ones marked).
std::string describe(const Screen& screen);

}  // namespace forms
