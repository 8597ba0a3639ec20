#pragma once
// The combo box of the control model: a list of entries with a text, in the three styles
// of the system the forms were designed for (the wizard's sheet list is pick-only).
#include <vector>

#include "forms/Control.h"

namespace forms {

enum class ComboStyle { DropdownCombo = 0, Simple = 1, DropdownList = 2 };

// A list with a text. In the pick-only style (DropdownList) the text is always the
// selected entry (or empty), the user cannot type, and assigning a text that is not an
// entry raises error 383; a selection that changes the entry fires Click.
class ComboBox : public Control {
public:
    ComboBox(Control& parent, std::string name, int index = kNoIndex);

    ComboStyle style() const { return style_; }
    void setStyle(ComboStyle s);

    const std::vector<std::string>& items() const { return items_; }
    int listCount() const { return static_cast<int>(items_.size()); }
    // Appends an entry; no event.
    void addItem(const std::string& item);
    // Removes every entry and the text; no event.
    void clear();

    int listIndex() const { return listIndex_; }
    // Selects an entry (-1: none). Fires Click when the selection changes. Out of range: 380.
    void setListIndex(int i);
    // Assigns the text. Pick-only: selects the first entry equal to it; the empty text
    // clears the selection; any other text raises 383.
    void setText(const std::string& t) override;

    // The user picks an entry: fires Click even when it was already selected.
    bool userPick(int i);
    bool userPick(const std::string& entry);

protected:
    void textAssigned(const std::string& old) override;

private:
    ComboStyle style_ = ComboStyle::DropdownCombo;
    std::vector<std::string> items_;
    int listIndex_ = -1;
};

}  // namespace forms
