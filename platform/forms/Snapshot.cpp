/*
 * Records what a form shows at one moment and renders it as text. snapshot() walks the controls in
 * creation order, and the lookups and describe() work on that record alone.
 */
#include "forms/Snapshot.h"

#include "forms/Form.h"

namespace forms {

// Name and index must both match; the pointer refers into this screen's list and lives no longer
// than it.
const ShownControl* Screen::find(const std::string& name, int index) const {
    for (const ShownControl& c : controls)
        if (c.name == name && c.index == index) return &c;
    return nullptr;
}

const ShownControl* Screen::first(const std::string& name) const {
    for (const ShownControl& c : controls)
        if (c.name == name) return &c;
    return nullptr;
}

Screen snapshot(const Form& form, std::string moment) {
    Screen s;
    s.moment = std::move(moment);
    s.caption = form.caption();
    for (const Control* c : form.controls()) {
        // Hidden controls are left out, so a lookup returning null can mean hidden as well as
        // absent.
        if (!c->isShown()) continue;
        s.controls.push_back({c->kind(), c->name(), c->index(), c->text(), c->acceptsInput()});
    }
    return s;
}

std::string describe(const Screen& screen) {
    std::string out = "[" + screen.moment + "] " + screen.caption + "\n";
    for (const ShownControl& c : screen.controls) {
        // A group member gets its index, as in lblTitle(1); a single control shows its name alone.
        out += "  " + (c.index == kNoIndex ? c.name : c.name + "(" + std::to_string(c.index) + ")");
        out += " " + std::string(kindName(c.kind));
        if (!c.text.empty()) out += " \"" + c.text + "\"";
        if (!c.enabled) out += " (disabled)";
        out += "\n";
    }
    return out;
}

}  // namespace forms
