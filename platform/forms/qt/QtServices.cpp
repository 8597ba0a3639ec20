#include "forms/qt/QtServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <map>
#include <QStyleHints>

#include "forms/Form.h"
#include "forms/InputGate.h"
#include "forms/ProgressMeter.h"
#include "forms/TextMetrics.h"
#include "forms/qt/QtConvert.h"
#include "forms/qt/QtFileIconProvider.h"
#include "forms/qt/QtFormView.h"
#include "forms/qt/QtTranslations.h"

namespace forms::qt {

namespace {

Qt::CursorShape shapeFor(int pointer) {
    switch (pointer) {
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 5: return Qt::SizeAllCursor;
    case 6: return Qt::SizeBDiagCursor;
    case 7: return Qt::SizeVerCursor;
    case 8: return Qt::SizeFDiagCursor;
    case 9: return Qt::SizeHorCursor;
    case 10: return Qt::UpArrowCursor;
    case 11: return Qt::WaitCursor;
    case 12: return Qt::ForbiddenCursor;
    case 13: return Qt::BusyCursor;
    case 14: return Qt::WhatsThisCursor;
    case 15: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

struct ButtonSet {
    std::vector<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton escape;  // NoButton: Esc does nothing
};

ButtonSet buttonsFor(int set) {
    using B = QMessageBox;
    switch (set) {
    case 1: return {{B::Ok, B::Cancel}, B::Cancel};
    case 2: return {{B::Abort, B::Retry, B::Ignore}, B::NoButton};
    case 3: return {{B::Yes, B::No, B::Cancel}, B::Cancel};
    case 4: return {{B::Yes, B::No}, B::NoButton};
    case 5: return {{B::Retry, B::Cancel}, B::Cancel};
    default: return {{B::Ok}, B::Ok};  // an OK box answers OK to Esc
    }
}

// A box without an Esc answer (Yes/No, Abort/Retry/Ignore) ignores Esc and its close
// button, where Qt would pick No or the like by itself.
class Box : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool escapable = true;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!escapable && e->key() == Qt::Key_Escape) return;
        QMessageBox::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (!escapable) {
            e->ignore();
            return;
        }
        QMessageBox::closeEvent(e);
    }
};

QMessageBox::Icon iconFor(int style) {
    switch (style & 0xF0) {
    case 16: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case 48: return QMessageBox::Warning;
    case 64: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// "desc|pattern|desc|pattern" to Qt's "desc (pattern);;desc (pattern)". Qt shows each
// entry as written and filters by the last parenthesised list in it, its patterns split at
// spaces: a description that ends in its own list ("Excel (*.xls;*.xlsx)") gets that list
// in Qt's form instead of a second one after it.
QString qtFilter(const std::string& filter) {
    QStringList parts = toQString(filter).split(QChar('|'));
    QStringList entries;
    auto patternList = [](const QString& text) {
        return text.split(QRegularExpression(QStringLiteral("[; ]")), Qt::SkipEmptyParts);
    };
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i].trimmed();
        QStringList patterns = patternList(parts[i + 1]);
        QString list = QStringLiteral("(") + patterns.join(QChar(' ')) + QStringLiteral(")");
        qsizetype open = desc.lastIndexOf(QChar('('));
        if (desc.endsWith(QChar(')')) && open >= 0 &&
            patternList(desc.mid(open + 1, desc.size() - open - 2)) == patterns)
            desc.truncate(open);
        else if (!desc.isEmpty())
            desc += QChar(' ');
        entries << desc + list;
    }
    return entries.join(QStringLiteral(";;"));
}

// The window under a box that closed is active again, as its owner is on Windows, so the
// keyboard reaches it whether or not a window manager hands the activation back.
void takeActivationBack(QWidget* owner) {
    if (owner && owner->window()->isVisible()) owner->window()->activateWindow();
}

// A press as the double-click rule counts them: a mouse button or a key going down, not
// a key held down and repeating.
bool isPress(const QEvent& e) {
    switch (e.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: return true;
    case QEvent::KeyPress: return !static_cast<const QKeyEvent&>(e).isAutoRepeat();
    default: return false;
    }
}

// Drops user input while the input gate is closed, and tells the gate when each press
// that it lets through was made. An event made up by a program rather than the window
// system carries no time (0) and is not counted.
//
// A modal dialog that does not come through the services (a host's own question box, an
// error box, a dialog of Qt's own over the open dialog) is a modal frame of the gate for
// as long as it is shown, as the services' boxes are: its input is delivered even when it
// opens inside a handler.
class InputFilter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::Hide) trackDialog(watched, e->type() == QEvent::Show);
        if (isUserInput(e->type()) && !inputGate().open()) return true;
        if (isPress(*e))
            if (const auto time = static_cast<QInputEvent*>(e)->timestamp())
                inputGate().notePress(static_cast<std::uint32_t>(time));
        return QObject::eventFilter(watched, e);
    }

private:
    void trackDialog(QObject* watched, bool shown) {
        if (!watched->isWidgetType()) return;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow()) return;
        auto it = frames_.find(w);
        if (!shown) {
            if (it == frames_.end()) return;
            frames_.erase(it);  // closes its frame
            takeActivationBack(w->parentWidget());
            return;
        }
        if (it != frames_.end() || !w->isModal() || isGated(w)) return;
        QObject::connect(w, &QObject::destroyed, this, [this, w] { frames_.erase(w); });
        frames_.emplace(w, std::make_unique<InputGate::Scope>(InputGate::Frame::Modal));
    }
    std::map<QObject*, std::unique_ptr<InputGate::Scope>> frames_;
};

}  // namespace

void markGated(QWidget& dialog) { dialog.setProperty(kGatedProperty, true); }

bool isGated(const QWidget* dialog) { return dialog->property(kGatedProperty).toBool(); }

bool isUserInput(int eventType) {
    switch (eventType) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod: return true;
    default: return false;
    }
}

int answerFor(int standardButton) {
    switch (standardButton) {
    case QMessageBox::Ok: return IdOk;
    case QMessageBox::Cancel: return IdCancel;
    case QMessageBox::Abort: return IdAbort;
    case QMessageBox::Retry: return IdRetry;
    case QMessageBox::Ignore: return IdIgnore;
    case QMessageBox::Yes: return IdYes;
    case QMessageBox::No: return IdNo;
    default: return IdCancel;
    }
}

QtServices::QtServices() : inputFilter_(std::make_unique<InputFilter>()) {
    setTextMeasurer(qtTextExtent);
    installQtTranslations();
    QCoreApplication::instance()->installEventFilter(inputFilter_.get());
}

QtServices::~QtServices() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(inputFilter_.get());
    while (overrides_ > 0) {
        QApplication::restoreOverrideCursor();
        --overrides_;
    }
    setTextMeasurer(nullptr);
}

QWidget* QtServices::dialogParent() const {
    if (QtFormView* v = activeView()) return v;
    return owner_;
}

int QtServices::showMessageBox(const std::string& prompt, int style, const std::string& title) {
    Box box(iconFor(style), toQString(title), toDisplayText(prompt), QMessageBox::NoButton, dialogParent());
    ButtonSet set = buttonsFor(style & 0xF);
    std::vector<QPushButton*> pushed;
    for (auto b : set.buttons) pushed.push_back(box.addButton(b));
    const std::size_t def = static_cast<std::size_t>((style >> 8) & 0x3);
    box.setDefaultButton(pushed[def < pushed.size() ? def : 0]);
    if (set.escape != QMessageBox::NoButton)
        box.setEscapeButton(box.button(set.escape));
    else
        box.escapable = false;
    // The box's text keeps the design font of the component's texts.
    box.setFont(toQFont(Font{"宋体", 9, false, false, false, charset::Gb2312}));
    markGated(box);
    box.exec();
    takeActivationBack(box.parentWidget());
    return answerFor(box.standardButton(box.clickedButton()));
}

void QtServices::applyMousePointer(int pointer) {
    if (pointer == kPointerDefault) {
        while (overrides_ > 0) {
            QApplication::restoreOverrideCursor();
            --overrides_;
        }
        return;
    }
    QCursor cursor(shapeFor(pointer));
    if (overrides_ > 0) {
        QApplication::changeOverrideCursor(cursor);
    } else {
        QApplication::setOverrideCursor(cursor);
        overrides_ = 1;
    }
}

void QtServices::processPendingMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// The filter drops the input this pass delivers; timers wait for the event loop, so no
// script or timer of the window runs here.
void QtServices::discardQueuedInput() {
    // Twice: a window system may hand over its queue in one pass and deliver it in the next.
    for (int pass = 0; pass < 2; ++pass)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
}

std::string QtServices::showOpenFileDialog(OpenFileRequest& request) {
    // Qt's own dialog with a provider that reads no file (QtFileIconProvider.h): a desktop's
    // dialog would sniff the files in this process as Qt's provider does. The provider
    // outlives the dialog, whose model asks it from a thread of its own.
    QtFileIconProvider names;
    QFileDialog dialog(dialogParent(), toQString(request.title));
    markGated(dialog);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&names);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(qtFilter(request.filter));
    if (!request.fileName.empty()) {
        QFileInfo current(toQString(request.fileName));
        dialog.setDirectory(current.absolutePath());
        dialog.selectFile(current.fileName());
    }
    // A cancelled dialog keeps the name it had.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    takeActivationBack(dialog.parentWidget());
    if (accepted && !dialog.selectedFiles().isEmpty()) request.fileName = toUtf8(dialog.selectedFiles().front());
    return request.fileName;
}

void QtServices::showProgress(const ProgressView& view) {
    if (QtFormView* v = activeView()) v->paintProgress(view);
}

void QtServices::hideProgress() {
    for (QtFormView* v : views_) v->hideProgress();
}

int QtServices::doubleClickTime() const { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

std::uint32_t QtServices::processId() const {
    static const auto pid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
    return pid;
}

void QtServices::runModalLoop(Form& form) {
    QtFormView view(form, owner_);
    if (!form.isLoaded()) return;
    markGated(view);
    if (form.startUpPosition() == StartUpPosition::CenterScreen) {
        // Centred on the screen even when a host window owns the dialog.
        QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
        if (screen) view.move(screen->availableGeometry().center() - view.rect().center());
    }
    views_.push_back(&view);
    struct Pop {
        std::vector<QtFormView*>& v;
        ~Pop() { v.pop_back(); }
    } pop{views_};
    view.exec();
}

}  // namespace forms::qt
