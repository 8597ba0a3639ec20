#pragma once
// Services with a display: real message boxes and open dialogs, the application's
// override cursor, a Qt event pass for pending messages, and a modal dialog per form.
// A QApplication must exist. Installing them also installs the Qt text measurer.
#include <vector>

#include "forms/Services.h"

class QWidget;

namespace forms::qt {

class QtFormView;

class QtServices : public Services {
public:
    QtServices();
    ~QtServices() override;

    int messageBox(const std::string& prompt, int style, const std::string& title) override;
    void setMousePointer(int pointer) override;
    int mousePointer() const override { return pointer_; }
    void doEvents() override;
    std::string showOpenFile(OpenFileRequest& request) override;
    std::uint32_t processId() const override;
    void runModal(Form& form) override;

    // The host's window, owner of the dialogs shown while no form is up (keeps them
    // over it and out of the taskbar).
    void setOwnerWindow(QWidget* owner) { owner_ = owner; }
    // The dialog of the innermost modal form, or nullptr.
    QtFormView* activeView() const { return views_.empty() ? nullptr : views_.back(); }

private:
    QWidget* dialogParent() const;
    int pointer_ = kPointerDefault;
    int overrides_ = 0;
    QWidget* owner_ = nullptr;
    std::vector<QtFormView*> views_;
};

// The answer code of a message box's button set and a pressed standard button.
int answerFor(int standardButton);

}  // namespace forms::qt
