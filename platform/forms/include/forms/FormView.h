#pragma once
// What every renderer of a form shares (the Qt one, the Win32 one): it observes the form,
// sends each change of the model to the part of the renderer that mirrors it, and marks
// the time it is writing into its own widgets (syncing), so that the notifications those
// writes raise in the toolkit are not taken for the user's input.
//
// All inline: qelimport's window module builds its views from this while the forms model
// comes from the executable, which would not carry a part no code of its own uses.
#include "forms/Form.h"

namespace forms {

class FormView : public FormObserver {
public:
    explicit FormView(Form& form) : form_(form) {}
    ~FormView() override { stopObserving(); }
    FormView(const FormView&) = delete;
    FormView& operator=(const FormView&) = delete;

    Form& form() const { return form_; }

    // The model's changes, routed: the form's load state, the tab order, the icon and the
    // focus go to their own parts; a line to its container, which draws it; anything else
    // to apply().
    void propertyChanged(Control& c, Prop what) final {
        switch (what) {
        case Prop::Loaded:
            if (&c == &form_) loadedChanged();
            return;
        case Prop::TabOrder: applyTabOrder(); return;
        case Prop::Icon: applyIcon(); return;
        case Prop::Focus: applyFocus(); return;
        default: break;
        }
        if (c.kind() == ControlKind::Line) {
            lineChanged(c);
            return;
        }
        apply(c, what);
    }

protected:
    // Called by the renderer once its widgets are built, and before it tears them down.
    void startObserving() { form_.addObserver(this); }
    void stopObserving() { form_.removeObserver(this); }

    // The renderer is writing the model into its widgets now.
    bool syncing() const { return syncing_; }
    // Every property of a control, in the order a new widget takes them.
    void applyAll(Control& c) {
        for (Prop p : {Prop::Style, Prop::Font, Prop::Colors, Prop::Items, Prop::Text, Prop::ListIndex, Prop::Geometry,
                       Prop::Enabled, Prop::Visible})
            apply(c, p);
    }
    // One property of one control, with syncing() set; nothing for a control the renderer
    // made no widget for.
    void apply(Control& c, Prop what) {
        if (!hasWidget(c)) return;
        const bool was = syncing_;
        syncing_ = true;
        struct Restore {
            bool& flag;
            bool old;
            ~Restore() { flag = old; }
        } restore{syncing_, was};
        if (&c == &form_)
            applyToForm(what);
        else
            applyToControl(c, what);
    }

    // The renderer's parts.
    virtual bool hasWidget(const Control& c) const = 0;
    virtual void applyToForm(Prop what) = 0;
    virtual void applyToControl(Control& c, Prop what) = 0;
    virtual void loadedChanged() = 0;
    virtual void applyTabOrder() = 0;
    virtual void applyIcon() = 0;
    virtual void applyFocus() = 0;
    virtual void lineChanged(Control& line) = 0;

private:
    Form& form_;
    bool syncing_ = false;
};

}  // namespace forms
