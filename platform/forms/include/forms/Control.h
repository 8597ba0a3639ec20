#pragma once
// The control model: a tree of controls owned by their form. Positions and sizes are
// in twips relative to the container. Every property change is announced to the
// form's observers (the renderer); events are plain callbacks the form's code binds.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/Color.h"
#include "forms/Font.h"

namespace forms {

class Form;

enum class ControlKind { Form, Frame, Label, TextBox, ComboBox, CommandButton, Line, Strip };
std::string_view kindName(ControlKind kind);

// A control that is not a member of an indexed group.
inline constexpr int kNoIndex = -1;

// What changed, for observers.
enum class Prop { Text, Geometry, Visible, Enabled, Font, Colors, Style, Items, ListIndex, TabOrder, Icon, Loaded, Focus };

enum class BackStyle { Transparent, Opaque };

class Control {
public:
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    ControlKind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    int index() const { return index_; }
    Control* parent() const { return parent_; }
    Form& form() const { return *form_; }
    const std::vector<Control*>& children() const { return children_; }
    // "lblTitle(1)" or "cmdNext".
    std::string displayName() const;

    int left() const { return left_; }
    int top() const { return top_; }
    int width() const { return width_; }
    int height() const { return height_; }
    void move(int left, int top, int width, int height);
    void resize(int width, int height) { move(left_, top_, width, height); }

    bool visible() const { return visible_; }
    void setVisible(bool v);
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    // Shown on screen: the form is loaded and this control and all its containers are visible.
    bool isShown() const;
    // Can take user input: shown, and this control and all its containers are enabled.
    bool acceptsInput() const;

    // Caption and Text are one property under the two names the kinds use.
    const std::string& text() const { return text_; }
    virtual void setText(const std::string& t);
    const std::string& caption() const { return text_; }
    void setCaption(const std::string& t) { setText(t); }

    const Font& font() const { return font_; }
    virtual void setFont(const Font& f);
    Color foreColor() const { return foreColor_; }
    Color backColor() const { return backColor_; }
    void setForeColor(Color c);
    void setBackColor(Color c);
    BackStyle backStyle() const { return backStyle_; }
    void setBackStyle(BackStyle s);

    // Tab order; -1 for controls that never take the focus.
    int tabIndex() const { return tabIndex_; }
    bool tabStop() const { return tabStop_; }
    void setTabIndex(int i);
    void setTabStop(bool s);
    // Moves the keyboard focus here (the form itself: to no control, so that Enter and
    // Space press nothing). The renderer follows; the form remembers the request for a
    // window built after it (Form::focusRequest).
    void setFocus();

    // Events. Click: a button pressed, a list entry selected. Change: the text changed.
    std::function<void()> onClick;
    std::function<void()> onChange;
    void fireClick();
    void fireChange();

protected:
    Control(ControlKind kind, Control* parent, std::string name, int index);
    void notify(Prop p);
    // Lets a kind react to a text assignment before observers hear of it.
    virtual void textAssigned(const std::string& /*old*/) {}
    void assignText(const std::string& t) { text_ = t; }

private:
    friend class Form;
    ControlKind kind_;
    Control* parent_;
    Form* form_;
    std::string name_;
    int index_;
    std::vector<Control*> children_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    std::string text_;
    Font font_;
    Color foreColor_ = systemColor(syscolor::ButtonText);
    Color backColor_ = systemColor(syscolor::ButtonFace);
    BackStyle backStyle_ = BackStyle::Opaque;
    int tabIndex_ = -1;
    bool tabStop_ = false;
};

}  // namespace forms
