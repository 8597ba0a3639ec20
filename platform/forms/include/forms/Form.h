#pragma once
// A form: the top control, owner of every control on it, with its load / unload
// lifecycle and modal show. Controls are found by name and index, so indexed groups
// (lblTitle(1), fraBack(7)) are addressed by number.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "forms/Control.h"

namespace forms {

enum class FormBorder { None, FixedSingle, Sizable, FixedDialog, FixedToolWindow, SizableToolWindow };
enum class StartUpPosition { Manual, CenterOwner, CenterScreen, WindowsDefault };

// Told of every property change of the form and its controls (the renderer).
class FormObserver {
public:
    virtual ~FormObserver() = default;
    virtual void propertyChanged(Control& control, Prop what) = 0;
};

class Form : public Control {
public:
    explicit Form(std::string name);
    ~Form() override;

    // Creates a control on a container of this form.
    template <class T>
    T& add(Control& parent, std::string name, int index = kNoIndex) {
        if (&parent.form() != this) throw std::logic_error("container belongs to another form");
        auto owned = std::make_unique<T>(parent, std::move(name), index);
        T& ref = *owned;
        controls_.push_back(&ref);
        owned_.push_back(std::move(owned));
        return ref;
    }
    // The control with this name and group index (kNoIndex for a single control), or nullptr.
    Control* find(std::string_view name, int index = kNoIndex) const;
    // As find, but a missing control throws std::out_of_range.
    Control& control(std::string_view name, int index = kNoIndex) const;
    template <class T>
    T& get(std::string_view name, int index = kNoIndex) const {
        T* t = dynamic_cast<T*>(&control(name, index));
        if (!t) throw std::out_of_range("control " + std::string(name) + " is of another kind");
        return *t;
    }
    // The first control of this name that is shown on screen, whatever its index
    // (the step's visible title of the group "lblTitle"), or nullptr.
    Control* firstShown(std::string_view name) const;
    // Every control of the form in creation order (the form itself not included).
    const std::vector<Control*>& controls() const { return controls_; }

    // The client area is the form's width and height.
    FormBorder borderStyle() const { return borderStyle_; }
    void setBorderStyle(FormBorder b) { borderStyle_ = b, notify(Prop::Style); }
    StartUpPosition startUpPosition() const { return startUpPosition_; }
    void setStartUpPosition(StartUpPosition p) { startUpPosition_ = p, notify(Prop::Style); }
    bool showInTaskbar() const { return showInTaskbar_; }
    void setShowInTaskbar(bool s) { showInTaskbar_ = s, notify(Prop::Style); }
    // The control the form's code last gave the focus to (Control::setFocus), or nullptr.
    Control* focusRequest() const { return focusRequest_; }

    // The contents of an .ico file (one or more images).
    const std::vector<std::uint8_t>& icon() const { return icon_; }
    void setIcon(std::vector<std::uint8_t> icoFile) { icon_ = std::move(icoFile), notify(Prop::Icon); }

    // Lifecycle. load() fires onLoad when the form was not loaded; unload() fires
    // onUnload when it was. Both are safe to call more than once and from inside any
    // event handler; an unloaded form keeps its controls and their properties.
    bool isLoaded() const { return loaded_; }
    void load();
    void unload();
    // Loads the form and runs the installed services' modal loop until it is unloaded.
    // Raises 400 when the form is already shown modally.
    void showModal();
    bool isShownModally() const { return modal_; }
    // The window's close button: onQueryUnload may cancel, otherwise the form unloads.
    // Dropped (false) while the input gate is closed, like any other input.
    bool requestClose();

    std::function<void()> onLoad;
    std::function<void()> onUnload;
    std::function<void(bool& cancel)> onQueryUnload;

    void addObserver(FormObserver* o);
    void removeObserver(FormObserver* o);
    // Called by controls when a property changed.
    void announce(Control& c, Prop what);

private:
    friend class Control;
    std::vector<std::unique_ptr<Control>> owned_;
    std::vector<Control*> controls_;
    std::vector<FormObserver*> observers_;
    FormBorder borderStyle_ = FormBorder::Sizable;
    StartUpPosition startUpPosition_ = StartUpPosition::WindowsDefault;
    bool showInTaskbar_ = true;
    std::vector<std::uint8_t> icon_;
    bool loaded_ = false;
    bool modal_ = false;
    Control* focusRequest_ = nullptr;
};

}  // namespace forms
