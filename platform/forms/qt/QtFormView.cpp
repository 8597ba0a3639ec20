#include "forms/qt/QtFormView.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cstdio>

#include "com/AutomationError.h"
#include "forms/ComboBox.h"
#include "forms/CommandButton.h"
#include "forms/Frame.h"
#include "forms/Label.h"
#include "forms/Line.h"
#include "forms/Strip.h"
#include "forms/TextBox.h"
#include "forms/TextMetrics.h"
#include "forms/qt/QtConvert.h"

namespace forms::qt {

namespace {

// A container that draws the lines placed on it, in the order they were created.
class ContainerWidget : public QFrame {
public:
    // Keeps a reference to the model control and reads its lines at each paint, so the control
    // must outlive the widget.
    ContainerWidget(Control& model, QWidget* parent) : QFrame(parent), model_(model) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        QFrame::paintEvent(e);
        QPainter p(this);
        for (Control* c : model_.children()) {
            auto* line = dynamic_cast<Line*>(c);
            if (!line || !line->visible()) continue;
            const int w = std::max(1, line->borderWidth());
            QPen pen(toQColor(line->borderColor()), w);
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            // A wide pen grows downwards and to the right from the line, as on the
            // system the design was made on.
            const double off = (w % 2 == 0) ? w / 2.0 : (w - 1) / 2.0 + 0.5;
            // The offset puts the upper edge of a horizontal line's pen on y1: width 1 is centred
            // at y + 0.5, width 2 at y + 1 and width 3 at y + 1.5, which covers y to y + 3.
            p.drawLine(QPointF(toPixels(line->x1()), toPixels(line->y1()) + off),
                       QPointF(toPixels(line->x2()), toPixels(line->y2()) + off));
        }
    }

private:
    Control& model_;
};

// Enter on a focused button presses it, once however long the key is held; the model
// decides what Esc and a default do.
class Button : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
            if (!e->isAutoRepeat()) animateClick();
            return;
        }
        QPushButton::keyPressEvent(e);
    }
};

// A label drawn the way the design measured it: lines one em plus a pixel apart, the
// first baseline at the font's ascent. A CJK font here draws its glyphs a row taller
// than the system font of the design, so the widget reaches a little below the label's
// designed height rather than clip the glyphs' lowest strokes.
class LabelWidget : public QLabel {
public:
    using QLabel::QLabel;
    bool wrap = false;
    bool showKey = false;
    QString shown;  // the text without its access-key marker

    // A 12-pixel font gives a step of 13. The lower bound keeps the step positive for a font that
    // has no pixel size, where Qt reports -1.
    int lineStep() const { return std::max(1, font().pixelSize()) + 1; }
    // Lays the text out just as paintEvent() does, so the measured height matches what is drawn.
    // Without wrapping the line width is practically unlimited and only line breaks in the text
    // start a new line. An empty text counts as one line.
    int lineCount(int width) const {
        QTextLayout layout;
        setUp(layout);
        layout.beginLayout();
        int n = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(wrap ? width : 1e6);
            ++n;
        }
        layout.endLayout();
        return std::max(1, n);
    }
    // Height needed for the text at the given width.
    int neededHeight(int width) const {
        QFontMetrics fm(font());
        // Only the lines above the last take a full step; the last takes its glyph height. For two
        // lines of a 12-pixel font with ascent 11 and descent 3 this is 13 + 11 + 3 - 1 = 26
        // pixels.
        return (lineCount(width) - 1) * lineStep() + fm.ascent() + fm.descent() - 1;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QTextLayout layout;
        setUp(layout);
        QList<QTextLayout::FormatRange> formats;
        if (showKey) {
            // The position counts characters of the shown text, which is what the layout holds,
            // not of the raw text with its markers.
            int pos = keyPosition();
            if (pos >= 0) {
                QTextCharFormat underline;
                underline.setFontUnderline(true);
                formats.append({pos, 1, underline});
            }
        }
        layout.setFormats(formats);
        layout.beginLayout();
        int y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(wrap ? width() : 1e6);
            line.setPosition(QPointF(0, y));
            y += lineStep();
        }
        layout.endLayout();
        // The disabled group keeps the style's own colour because setForeground() leaves it alone,
        // so a disabled label looks greyed whatever its foreground colour.
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        layout.draw(&p, QPointF(0, 0));
    }

private:
    void setUp(QTextLayout& layout) const {
        QString t = shown;
        // QTextLayout does not break lines at '\n'; it needs the Unicode line separator.
        t.replace(QChar('\n'), QChar::LineSeparator);
        layout.setText(t);
        layout.setFont(font());
        QTextOption opt(alignment());
        opt.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout.setTextOption(opt);
    }
    // Walks the raw text while counting shown characters. "&&" counts as one, and so does a single
    // '&' at the very end. In "A&&B&C", shown as "A&BC", the result is 3, the place of the C.
    // Without a marker it is -1 and nothing is underlined.
    int keyPosition() const {
        const QString raw = text();
        int shownPos = 0;
        for (int i = 0; i < raw.size(); ++i) {
            if (raw[i] == QChar('&') && i + 1 < raw.size()) {
                if (raw[i + 1] != QChar('&')) return shownPos;
                ++i;
            }
            ++shownPos;
        }
        return -1;
    }
};

// The bar of a busy period's progress: a sunken outline, filled by the share done.
class ProgressBarWidget : public QWidget {
public:
    using QWidget::QWidget;
    double fraction = -1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect().adjusted(0, 0, -1, -1);
        p.setPen(toQColor(systemColor(syscolor::GrayText)));
        p.setBrush(palette().color(QPalette::Base));
        p.drawRect(r);
        // Zero and the -1 of an unknown total both leave the outline empty.
        if (fraction <= 0) return;
        QRect fill = r.adjusted(1, 1, 0, 0);
        // The fill lies inside the outline: a bar 202 pixels wide has 200 to fill, so a fraction
        // of 0.5 paints 100. A count beyond its total is held at a full bar.
        fill.setWidth(static_cast<int>(fill.width() * std::min(1.0, fraction)));
        p.fillRect(fill, palette().color(QPalette::Highlight));
    }
};

// The count beside it ("已读入 12,000 / 65,535 行"), right-aligned over the bar's end.
class ProgressCountWidget : public QWidget {
public:
    using QWidget::QWidget;
    QString text;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The count lies over other parts of the form, so its background is filled first to keep
        // them from showing through the text.
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text);
    }
};

// Window and Base both get the colour, since some widgets paint their background from one and some
// from the other. The disabled group is included, so disabling a control does not change its
// background. Without fill, a plain widget lets its container show through.
void setBackground(QWidget* w, const QColor& c, bool fill) {
    QPalette pal = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, c);
        pal.setColor(group, QPalette::Base, c);
    }
    w->setPalette(pal);
    w->setAutoFillBackground(fill);
}

// The disabled group is left out on purpose of the palette: disabled controls keep the style's
// grey text.
void setForeground(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::WindowText, c);
        pal.setColor(group, QPalette::Text, c);
        pal.setColor(group, QPalette::ButtonText, c);
    }
    w->setPalette(pal);
}

// Applying the model to the widgets, one function per control kind. Each handles the
// properties its kind has beyond those every control shares (applyCommon).

void applyToDialog(QDialog& dlg, const Control& form, Prop what) {
    switch (what) {
    case Prop::Text: dlg.setWindowTitle(toQString(form.caption())); break;
    case Prop::Geometry: dlg.setFixedSize(toPixels(form.width()), toPixels(form.height())); break;
    case Prop::Font: dlg.setFont(toQFont(form.font())); break;
    case Prop::Colors: setBackground(&dlg, toQColor(form.backColor()), true); break;
    case Prop::Enabled: dlg.setEnabled(form.enabled()); break;
    // Visible ends up here too, so applying all properties to the form does not show the dialog;
    // whoever runs it does.
    default: break;
    }
}

// A label reaches as low as its text needs (see LabelWidget).
void place(const Control& c, QWidget& w) {
    // For a label the height depends on the widget's current font, text and wrapping, so it has to
    // be placed again after any of these changes. A label of designed height 12 whose text needs
    // 26 pixels becomes 26 high; one designed higher keeps its height.
    int height = toPixels(c.height());
    if (c.kind() == ControlKind::Label)
        height = std::max(height, static_cast<LabelWidget&>(w).neededHeight(toPixels(c.width())));
    w.setGeometry(toPixels(c.left()), toPixels(c.top()), toPixels(c.width()), height);
}

// Geometry, visibility, enabled state, font and colours; false for anything else.
bool applyCommon(const Control& c, QWidget& w, Prop what) {
    switch (what) {
    case Prop::Geometry: place(c, w); return true;
    case Prop::Visible: w.setVisible(c.visible()); return true;
    case Prop::Enabled: w.setEnabled(c.enabled()); return true;
    case Prop::Font:
        w.setFont(toQFont(c.font()));
        if (c.kind() == ControlKind::Label) place(c, w);
        return true;
    case Prop::Colors: {
        if (c.kind() == ControlKind::CommandButton) return true;  // buttons keep the style's colours
        // A combo box is filled whatever its back style. A text box is left out below because it
        // paints its own background from the palette's Base colour.
        const bool fill = c.kind() == ControlKind::ComboBox || c.backStyle() == BackStyle::Opaque;
        setBackground(&w, toQColor(c.backColor()), fill && c.kind() != ControlKind::TextBox);
        setForeground(&w, toQColor(c.foreColor()));
        return true;
    }
    default: return false;
    }
}

void applyToContainer(const Control& c, QFrame& f, Prop what) {
    if (what != Prop::Style) return;
    // The cast to Strip holds because apply() sends only frames and strips here.
    const bool border = c.kind() == ControlKind::Frame
        ? static_cast<const Frame&>(c).borderStyle() == BorderStyle::Single
        : static_cast<const Strip&>(c).borderStyle() == BorderStyle::Single;
    f.setFrameStyle(border ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
}

void applyToLabel(const Label& m, LabelWidget& lw, Prop what) {
    switch (what) {
    case Prop::Style: {
        // A label that does not size itself wraps its text within its width.
        lw.wrap = m.wordWrap() || !m.autoSize();
        lw.setWordWrap(lw.wrap);
        const Qt::Alignment h = m.alignment() == Alignment::Right ? Qt::AlignRight
            : m.alignment() == Alignment::Center                  ? Qt::AlignHCenter
                                                                  : Qt::AlignLeft;
        lw.setAlignment(h | Qt::AlignTop);
        // Plain text keeps a caption such as "<b>" from being read as rich text.
        lw.setTextFormat(Qt::PlainText);
        // Wrapping decides how many lines the text takes, so the text is applied again, which also
        // recomputes the label's height.
        applyToLabel(m, lw, Prop::Text);
        break;
    }
    case Prop::Text: {
        // With a buddy Qt draws the access key itself; otherwise show the text as it reads.
        const bool key = m.useMnemonic() && lw.buddy() && mnemonicOf(m.caption()) != 0;
        // QLabel gets the marker only when it has a buddy to focus, as it makes the Alt shortcut
        // from it. "&Name" with a buddy is stored as "&Name" and drawn as "Name" with the N
        // underlined; without a buddy it is stored and drawn as "Name". With mnemonics off, every
        // '&' stays visible.
        lw.setText(toDisplayText(key || !m.useMnemonic() ? m.caption() : stripMnemonic(m.caption())));
        lw.shown = toDisplayText(m.useMnemonic() ? stripMnemonic(m.caption()) : m.caption());
        lw.showKey = key;
        lw.update();
        place(m, lw);  // a new text may need another line
        break;
    }
    default: break;
    }
}

void applyToTextBox(const TextBox& m, QWidget& w, Prop what) {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(&w)) {
        if (what == Prop::Style) {
            const bool hs = m.scrollBars() == ScrollBars::Horizontal || m.scrollBars() == ScrollBars::Both;
            const bool vs = m.scrollBars() == ScrollBars::Vertical || m.scrollBars() == ScrollBars::Both;
            edit->setHorizontalScrollBarPolicy(hs ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            edit->setVerticalScrollBarPolicy(vs ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            // Wrapping follows the horizontal bar: with one, long lines scroll; without one, they
            // wrap at the widget's width.
            edit->setLineWrapMode(hs ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
            edit->setReadOnly(m.locked());
            // Comes after setReadOnly(), which assigns interaction flags of its own and would
            // overwrite these.
            if (m.locked()) edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        } else if (what == Prop::Text) {
            const QString s = toDisplayText(m.text());
            // setPlainText() resets the cursor and the undo history. When the model reports back
            // what the user has just typed, the texts are equal and the cursor stays where it is.
            if (edit->toPlainText() != s) edit->setPlainText(s);
        }
    } else if (auto* line = qobject_cast<QLineEdit*>(&w)) {
        if (what == Prop::Style) {
            line->setReadOnly(m.locked());
        } else if (what == Prop::Text) {
            const QString s = toQString(m.text());
            if (line->text() != s) line->setText(s);
        }
    }
}

void applyToComboBox(const ComboBox& m, QComboBox& combo, Prop what) {
    switch (what) {
    case Prop::Style: combo.setEditable(m.style() != ComboStyle::DropdownList); break;
    case Prop::Text:
        // In a plain drop-down list the text follows from the selected entry, so there is nothing
        // to set.
        if (combo.isEditable()) combo.setEditText(toQString(m.text()));
        break;
    case Prop::Items:
        combo.clear();
        for (const std::string& item : m.items()) combo.addItem(toQString(item));
        // Adding the first entry to an empty combo box selects it, so the model's index is set
        // explicitly, with -1 for no selection. Refilling also disturbs the edit text, which is
        // why that is written last.
        combo.setCurrentIndex(m.listIndex());
        if (combo.isEditable()) combo.setEditText(toQString(m.text()));
        break;
    case Prop::ListIndex: combo.setCurrentIndex(m.listIndex()); break;
    default: break;
    }
}

void applyToButton(const CommandButton& m, QPushButton& b, Prop what) {
    if (what == Prop::Style) b.setDefault(m.isDefault());
    // The '&' stays in the caption, since QPushButton makes its own Alt shortcut from it.
    if (what == Prop::Text) b.setText(toQString(m.caption()));
}

}  // namespace

// Every call from a Qt signal or event into the model runs through here, because an exception must
// not escape into Qt's event loop. The error is fetched inside the catch block, while the
// exception is still current, then printed and shown in a box that blocks until it is dismissed.
// Callers carry on afterwards as if the handler had returned.
void runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        com::AutomationError e = com::currentError("forms");
        std::fprintf(stderr, "runtime error %d: %s\n", e.number(), e.description().c_str());
        QMessageBox::critical(QApplication::activeWindow(), QString(),
                              QStringLiteral("实时错误 '%1':\n\n%2").arg(e.number()).arg(toQString(e.description())));
    }
}

QtFormView::QtFormView(Form& form, QWidget* parent) : QDialog(parent), FormView(form) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    for (Control* c : form.children()) build(*c, this);
    applyAll(form);
    applyTabOrder();
    applyIcon();
    applyFocus();
    startObserving();
}

QtFormView::~QtFormView() { stopObserving(); }

QWidget* QtFormView::widgetFor(const Control& c) const {
    if (&c == &form()) return const_cast<QtFormView*>(this);
    auto it = widgets_.find(&c);
    return it == widgets_.end() ? nullptr : it->second;
}

QWidget* QtFormView::widgetFor(std::string_view name, int index) const {
    Control* c = form().find(name, index);
    return c ? widgetFor(*c) : nullptr;
}

void QtFormView::build(Control& c, QWidget* parent) {
    QWidget* w = nullptr;
    switch (c.kind()) {
    case ControlKind::Frame:
    case ControlKind::Strip: w = new ContainerWidget(c, parent); break;
    case ControlKind::Label: w = new LabelWidget(parent); break;
    case ControlKind::TextBox: {
        auto& box = static_cast<TextBox&>(c);
        if (box.multiLine()) {
            auto* edit = new QPlainTextEdit(parent);
            QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this, &box, edit] {
                if (syncing()) return;
                runGuarded([&] { box.userEdit(toUtf8(edit->toPlainText())); });
            });
            w = edit;
        } else {
            auto* edit = new QLineEdit(parent);
            QObject::connect(edit, &QLineEdit::textEdited, edit, [this, &box](const QString& s) {
                if (syncing()) return;
                runGuarded([&] { box.userEdit(toUtf8(s)); });
            });
            w = edit;
        }
        break;
    }
    case ControlKind::ComboBox: {
        auto& list = static_cast<ComboBox&>(c);
        auto* combo = new QComboBox(parent);
        QObject::connect(combo, &QComboBox::activated, combo, [this, &list](int i) {
            if (syncing()) return;
            runGuarded([&] { list.userPick(i); });
        });
        QObject::connect(combo, &QComboBox::editTextChanged, combo, [this, &list](const QString& s) {
            if (syncing() || list.style() == ComboStyle::DropdownList) return;
            runGuarded([&] { list.setText(toUtf8(s)); });
        });
        w = combo;
        break;
    }
    case ControlKind::CommandButton: {
        auto& model = static_cast<CommandButton&>(c);
        auto* button = new Button(parent);
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, button, [&model] { runGuarded([&] { model.userClick(); }); });
        w = button;
        break;
    }
    case ControlKind::Line:
    case ControlKind::Form: return;  // lines are drawn by their container
    }
    widgets_[&c] = w;
    for (Control* child : c.children()) build(*child, w);
    applyAll(c);
}

void QtFormView::loadedChanged() {
    if (!form().isLoaded()) done(QDialog::Rejected);
}

// A line's container repaints it.
void QtFormView::lineChanged(Control& line) {
    if (line.parent())
        if (QWidget* w = widgetFor(*line.parent())) w->update();
}

void QtFormView::applyToForm(Prop what) { applyToDialog(*this, form(), what); }

void QtFormView::applyToControl(Control& c, Prop what) {
    QWidget* w = widgetFor(c);
    if (applyCommon(c, *w, what)) return;
    // The widget of each kind is the one build() made for it.
    switch (c.kind()) {
    case ControlKind::Frame:
    case ControlKind::Strip: applyToContainer(c, static_cast<QFrame&>(*w), what); break;
    case ControlKind::Label: applyToLabel(static_cast<Label&>(c), static_cast<LabelWidget&>(*w), what); break;
    case ControlKind::TextBox: applyToTextBox(static_cast<TextBox&>(c), *w, what); break;
    case ControlKind::ComboBox: applyToComboBox(static_cast<ComboBox&>(c), static_cast<QComboBox&>(*w), what); break;
    case ControlKind::CommandButton:
        applyToButton(static_cast<CommandButton&>(c), static_cast<QPushButton&>(*w), what);
        break;
    case ControlKind::Line:
    case ControlKind::Form: break;
    }
}

void QtFormView::applyTabOrder() {
    std::vector<Control*> order;
    for (Control* c : form().controls())
        if (c->tabIndex() >= 0) order.push_back(c);
    std::stable_sort(order.begin(), order.end(), [](Control* a, Control* b) { return a->tabIndex() < b->tabIndex(); });
    QWidget* previous = nullptr;
    for (std::size_t i = 0; i < order.size(); ++i) {
        Control* c = order[i];
        QWidget* w = widgetFor(*c);
        if (!w) continue;
        if (auto* lbl = dynamic_cast<QLabel*>(w)) {
            // A label's access key moves the focus to the next control in tab order.
            for (std::size_t j = i + 1; j < order.size(); ++j) {
                if (!order[j]->tabStop()) continue;
                lbl->setBuddy(widgetFor(*order[j]));
                break;
            }
            apply(*c, Prop::Text);
            continue;
        }
        w->setFocusPolicy(c->tabStop() ? Qt::StrongFocus : Qt::ClickFocus);
        if (!c->tabStop()) continue;
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// A window that is not active yet (not shown, or under a dialog) takes the control as the
// one to focus when it becomes active.
void QtFormView::applyFocus() {
    Control* c = form().focusRequest();
    if (!c) return;
    if (c == &form()) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget* w = widgetFor(*c)) w->setFocus(Qt::OtherFocusReason);
}

void QtFormView::applyIcon() {
    const auto& bytes = form().icon();
    if (bytes.empty()) return;
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QIcon icon;
    for (int i = 0; i < std::max(1, reader.imageCount()); ++i) {
        QImage img = reader.read();
        if (img.isNull()) break;
        icon.addPixmap(QPixmap::fromImage(img));
        if (!reader.jumpToNextImage()) break;
    }
    if (!icon.isNull()) setWindowIcon(icon);
}

// Bar under the strip's buttons, from the leftmost button's left to the rightmost's
// right; the count above the strip, ending where the bar ends.
void QtFormView::placeProgress() {
    QWidget* strip = nullptr;
    for (Control* c : form().controls())
        if (c->kind() == ControlKind::Strip && static_cast<Strip*>(c)->align() == Align::Bottom) strip = widgetFor(*c);
    QRect area = strip ? strip->geometry() : QRect(0, height() - 40, width(), 40);
    int left = area.width(), right = 0, bottom = 0;
    if (strip)
        for (QWidget* b : strip->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
            if (!b->isVisible()) continue;
            left = std::min(left, b->x());
            right = std::max(right, b->geometry().right() + 1);
            bottom = std::max(bottom, b->geometry().bottom() + 1);
        }
    if (right <= left) left = 8, right = area.width() - 8;
    constexpr int kBarHeight = 4;
    const int barTop = std::min(area.height() - kBarHeight - 1, std::max(bottom + 1, area.height() - kBarHeight - 3));
    progressBar_->setGeometry(area.x() + left, area.y() + barTop, right - left, kBarHeight);
    const int countHeight = QFontMetrics(progressCount_->font()).height() + 2;
    progressCount_->setGeometry(area.x() + left, area.y() - countHeight - 2, right - left, countHeight);
}

void QtFormView::paintProgress(const ProgressView& view) {
    // Both widgets are made on the first report and kept; later busy periods show them again.
    if (!progressBar_) {
        progressBar_ = new ProgressBarWidget(this);
        progressBar_->setObjectName(QStringLiteral("progressBar"));
        progressCount_ = new ProgressCountWidget(this);
        progressCount_->setObjectName(QStringLiteral("progressCount"));
        progressCount_->setFont(toQFont(Font{"宋体", 9, false, false, false, charset::Gb2312}));
        // A click on them goes to whatever lies underneath.
        for (QWidget* w : {progressBar_, progressCount_}) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    static_cast<ProgressBarWidget*>(progressBar_)->fraction = view.fraction;
    static_cast<ProgressCountWidget*>(progressCount_)->text = toQString(view.text);
    // Position and stacking are worked out when the bar appears, not on each report, so later
    // reports of the same period just repaint.
    if (!progressBar_->isVisible()) {
        placeProgress();
        for (QWidget* w : {progressBar_, progressCount_}) {
            w->raise();
            w->show();
        }
    }
    // Painted now, not queued: the event loop does not run until the step ends.
    progressCount_->repaint();
    progressBar_->repaint();
}

// Gives the last count painted, even after it was hidden, and an empty string before the first.
QString QtFormView::progressText() const {
    return progressCount_ ? static_cast<ProgressCountWidget*>(progressCount_)->text : QString();
}

void QtFormView::hideProgress() {
    // A busy period may end before anything was drawn, and then there is nothing to hide.
    if (!progressBar_) return;
    progressBar_->hide();
    progressCount_->hide();
}

void QtFormView::closeEvent(QCloseEvent* e) {
    // The close button closes the form through the model, which then ends the dialog.
    if (form().isLoaded()) runGuarded([&] { form().requestClose(); });
    if (form().isLoaded())
        e->ignore();
    else
        e->accept();
}

void QtFormView::keyPressEvent(QKeyEvent* e) {
    auto pressFirst = [&](auto pred) {
        for (Control* c : form().controls()) {
            auto* b = dynamic_cast<CommandButton*>(c);
            if (b && pred(*b) && b->acceptsInput()) {
                if (auto* w = dynamic_cast<QPushButton*>(widgetFor(*b))) w->animateClick();
                return true;
            }
        }
        return false;
    };
    if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
        if (e->key() == Qt::Key_Escape) {
            pressFirst([](CommandButton& b) { return b.isCancel(); });
            return;  // without a cancel button Esc does nothing
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            pressFirst([](CommandButton& b) { return b.isDefault(); });
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

// Nothing but the model closes the dialog.
void QtFormView::reject() {}

}  // namespace forms::qt
