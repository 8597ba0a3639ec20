/*
 * Manages a combo box's entries, selected index and text. A new selection goes through
 * setListIndex, whether it comes from setText or from userPick, and is stored before observers are
 * told and the events fire. userPick passes the input gate first. For a drop-down list setText can
 * only select an existing entry or clear the selection, while the other styles take free text.
 */
#include "forms/ComboBox.h"

#include "forms/InputGate.h"

#include "com/AutomationError.h"

namespace forms {

namespace {
constexpr std::int32_t kInvalidPropertyValue = 380;
constexpr std::int32_t kTextReadOnly = 383;
}  // namespace

ComboBox::ComboBox(Control& parent, std::string name, int index)
    : Control(ControlKind::ComboBox, &parent, std::move(name), index) {
    setBackColor(systemColor(syscolor::Window));
    setForeColor(systemColor(syscolor::WindowText));
    setTabStop(true);
}

void ComboBox::setStyle(ComboStyle s) {
    if (s == style_) return;
    style_ = s;
    notify(Prop::Style);
}

void ComboBox::addItem(const std::string& item) {
    items_.push_back(item);
    notify(Prop::Items);
}

void ComboBox::clear() {
    items_.clear();
    // Set directly rather than through setListIndex, so losing the selection this way does not
    // call fireClick.
    listIndex_ = -1;
    assignText("");
    notify(Prop::Items);
}

void ComboBox::setListIndex(int i) {
    if (i < -1 || i >= listCount()) throw com::AutomationError(kInvalidPropertyValue, "ComboBox", "无效属性值");
    if (i == listIndex_) return;
    listIndex_ = i;
    // Kept for the comparison below: moving between two entries with equal text fires Click but
    // not Change.
    std::string old = text();
    assignText(i < 0 ? std::string() : items_[static_cast<std::size_t>(i)]);
    notify(Prop::ListIndex);
    fireClick();
    // An editable list also reports the text it took from the entry.
    if (style_ != ComboStyle::DropdownList && text() != old) fireChange();
}

void ComboBox::setText(const std::string& t) {
    if (style_ != ComboStyle::DropdownList) {
        Control::setText(t);
        return;
    }
    // The first equal entry wins: with "a", "b", "a" and index 2, assigning "a" moves the
    // selection to index 0.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == t) {
            setListIndex(static_cast<int>(i));
            return;
        }
    }
    if (!t.empty()) throw com::AutomationError(kTextReadOnly, "ComboBox", "“Text”属性为只读");
    setListIndex(-1);
}

// Reached only for the editable styles: a typed or assigned text.
void ComboBox::textAssigned(const std::string&) { fireChange(); }

bool ComboBox::userPick(int i) {
    if (!acceptsInput() || i < 0 || i >= listCount()) return false;
    return inputGate().deliver([&] {
        // setListIndex returns early for the current index, so picking the same entry again needs
        // its own click.
        if (i == listIndex_)
            fireClick();
        else
            setListIndex(i);
    });
}

bool ComboBox::userPick(const std::string& entry) {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == entry) return userPick(static_cast<int>(i));
    return false;
}

}  // namespace forms
