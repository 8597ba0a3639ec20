#pragma once
// The label of the control model: a caption that may size itself to its text, wrap, and
// mark an access key.
#include "forms/Control.h"

namespace forms {

enum class Alignment { Left, Right, Center };

class Label : public Control {
public:
    Label(Control& parent, std::string name, int index = kNoIndex)
        : Control(ControlKind::Label, &parent, std::move(name), index) {}

    // A label sized to its text keeps its designed size until its text or font changes,
    // then takes the extent of the new text (wider or narrower).
    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool a) { autoSize_ = a; }
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool w);
    Alignment alignment() const { return alignment_; }
    void setAlignment(Alignment a);
    // '&' marks the access key that moves the focus to the next control in tab order.
    bool useMnemonic() const { return useMnemonic_; }
    void setUseMnemonic(bool u);

    void setFont(const Font& f) override;

protected:
    void textAssigned(const std::string& old) override;

private:
    void fitToText();
    bool autoSize_ = false;
    bool wordWrap_ = false;
    Alignment alignment_ = Alignment::Left;
    bool useMnemonic_ = true;
};

}  // namespace forms
