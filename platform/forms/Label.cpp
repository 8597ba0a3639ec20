/*
 * Holds a label's style setters and its automatic sizing. A setter returns early on an unchanged
 * value, so observers hear only of real changes, while a new text or font leads to fitToText()
 * when autosize is on.
 */
#include "forms/Label.h"

#include "forms/TextMetrics.h"

namespace forms {

void Label::setWordWrap(bool w) {
    if (w == wordWrap_) return;
    wordWrap_ = w;
    notify(Prop::Style);
}

void Label::setAlignment(Alignment a) {
    if (a == alignment_) return;
    alignment_ = a;
    notify(Prop::Style);
}

void Label::setUseMnemonic(bool u) {
    if (u == useMnemonic_) return;
    useMnemonic_ = u;
    notify(Prop::Style);
}

void Label::setFont(const Font& f) {
    // The base call comes first because fitToText() measures with font().
    Control::setFont(f);
    if (autoSize_) fitToText();
}

void Label::textAssigned(const std::string&) {
    if (autoSize_) fitToText();
}

void Label::fitToText() {
    // Measures the caption without its mnemonic markers, so "&Name" takes the width of "Name".
    std::string shown = useMnemonic_ ? stripMnemonic(text()) : text();
    TextExtent e = measureText(font(), shown);
    // A wrapping label keeps its width and grows downwards.
    if (wordWrap_)
        resize(width(), e.height);
    else
        resize(e.width, e.height);
}

}  // namespace forms
