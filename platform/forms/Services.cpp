/*
 * Wraps each service that can let user input in with an input gate frame, then hands the work to
 * an overridable function. The frame lasts until that function returns or throws.
 */
#include "forms/Services.h"

#include "forms/Form.h"
#include "forms/InputGate.h"

namespace forms {

int Services::messageBox(const std::string& prompt, int style, const std::string& title) {
    InputGate::Scope modal(InputGate::Frame::Modal);
    return showMessageBox(prompt, style, title);
}

void Services::setMousePointer(int pointer) {
    // The pointer is part of the gate's state, so it must change inside changePointer() for the
    // gate to notice.
    inputGate().changePointer([&] {
        pointer_ = pointer;
        applyMousePointer(pointer);
    });
}

void Services::doEvents() {
    InputGate::Scope pass(InputGate::Frame::Pass);
    processPendingMessages();
}

std::string Services::showOpenFile(OpenFileRequest& request) {
    InputGate::Scope modal(InputGate::Frame::Modal);
    return showOpenFileDialog(request);
}

void Services::runModal(Form& form) {
    InputGate::Scope modal(InputGate::Frame::Modal);
    runModalLoop(form);
}

void Services::runModalLoop(Form& form) { form.requestClose(); }

}  // namespace forms
