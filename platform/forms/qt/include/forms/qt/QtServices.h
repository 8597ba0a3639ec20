#pragma once
// Services with a display: real message boxes and open dialogs, the application's
// override cursor, a Qt event pass for pending messages, and a modal dialog per form.
// A QApplication must exist. Creating them also installs the Qt text measurer and Qt's
// translations for the user's locale (QtTranslations.h).
//
// While they exist, an application-wide event filter drops mouse and key input when the
// input gate is closed, and the end of a busy period reads what the window system queued
// meanwhile and drops it too (one event pass that runs no timers), so a click made on a
// greyed button is not replayed on the button the next step enables.
#include <QObject>
#include <memory>
#include <vector>

#include "forms/Services.h"

class QWidget;

namespace forms::qt {

class QtFormView;

class QtServices : public Services {
public:
    QtServices();
    ~QtServices() override;

    std::uint32_t processId() const override;
    int doubleClickTime() const override;
    void discardQueuedInput() override;
    void showProgress(const ProgressView& view) override;
    void hideProgress() override;

    // The host's window, owner of the dialogs shown while no form is up (keeps them
    // over it and out of the taskbar).
    void setOwnerWindow(QWidget* owner) { owner_ = owner; }
    // The dialog of the innermost modal form, or nullptr.
    QtFormView* activeView() const { return views_.empty() ? nullptr : views_.back(); }

protected:
    int showMessageBox(const std::string& prompt, int style, const std::string& title) override;
    void applyMousePointer(int pointer) override;
    void processPendingMessages() override;
    std::string showOpenFileDialog(OpenFileRequest& request) override;
    void runModalLoop(Form& form) override;

private:
    QWidget* dialogParent() const;
    std::unique_ptr<QObject> inputFilter_;
    int overrides_ = 0;
    QWidget* owner_ = nullptr;
    std::vector<QtFormView*> views_;
};

// A dialog the services show inside a modal frame of their own (InputGate::Scope), which
// the filter therefore leaves alone; any other modal dialog gets a frame while it is shown.
inline constexpr char kGatedProperty[] = "qelGated";
void markGated(QWidget& dialog);
bool isGated(const QWidget* dialog);

// The answer code of a message box's button set and a pressed standard button.
int answerFor(int standardButton);
// Mouse, wheel, key and touch input: what the input gate holds back.
bool isUserInput(int eventType);

}  // namespace forms::qt
