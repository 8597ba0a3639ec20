/*
 * Runs a form's life from load to unload and passes property changes on to its observers. load and
 * unload both flip loaded_ first, then tell the observers, then run the handler. showModal puts
 * the two around the modal loop of the current Services, and requestClose lets onQueryUnload
 * object before it unloads.
 */
#include "forms/Form.h"

#include <algorithm>

#include "com/AutomationError.h"
#include "forms/InputGate.h"
#include "forms/Services.h"

namespace forms {

namespace {
constexpr std::int32_t kAlreadyShown = 400;
}

Form::Form(std::string name) : Control(ControlKind::Form, nullptr, std::move(name), kNoIndex) { form_ = this; }

Form::~Form() {
    // Controls go first, so that nothing announces a change to a half-destroyed form.
    observers_.clear();
    controls_.clear();
    owned_.clear();
}

Control* Form::find(std::string_view name, int index) const {
    for (Control* c : controls_)
        if (c->index() == index && c->name() == name) return c;
    // A control with the form's own name is found first; the form itself matches only without an
    // index.
    if (index == kNoIndex && name == this->name()) return const_cast<Form*>(this);
    return nullptr;
}

Control* Form::firstShown(std::string_view name) const {
    for (Control* c : controls_)
        if (c->name() == name && c->isShown()) return c;
    return nullptr;
}

Control& Form::control(std::string_view name, int index) const {
    Control* c = find(name, index);
    if (!c) {
        std::string id(name);
        if (index != kNoIndex) id += "(" + std::to_string(index) + ")";
        throw std::out_of_range("no control " + id + " on form " + this->name());
    }
    return *c;
}

void Form::load() {
    if (loaded_) return;
    // Set before anyone is called, so that a nested load() returns at once and isShown() can
    // already be true inside the handler.
    loaded_ = true;
    announce(*this, Prop::Loaded);
    if (onLoad) {
        auto handler = onLoad;
        handler();
    }
}

void Form::unload() {
    if (!loaded_) return;
    loaded_ = false;
    announce(*this, Prop::Loaded);
    if (onUnload) {
        auto handler = onUnload;
        handler();
    }
}

void Form::showModal() {
    if (modal_) throw com::AutomationError(kAlreadyShown, "Form", "窗体已显示，不能以模态方式显示");
    load();
    if (!loaded_) return;  // the load handler closed it again
    modal_ = true;
    // Clears modal_ even when the loop throws. It acts at the end of showModal, so modal_ is still
    // set during the unload() below.
    struct Reset {
        Form& f;
        ~Reset() { f.modal_ = false; }
    } reset{*this};
    services().runModal(*this);
    // The loop ends only with the form; a loop that gave up early still closes it.
    unload();
}

bool Form::requestClose() {
    if (!loaded_) return false;
    // The result is the gate's and does not tell of a cancel; a caller who needs to know checks
    // isLoaded() afterwards.
    return inputGate().deliver([this] {
        bool cancel = false;
        if (onQueryUnload) onQueryUnload(cancel);
        if (!cancel) unload();
    });
}

void Form::addObserver(FormObserver* o) {
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void Form::removeObserver(FormObserver* o) { std::erase(observers_, o); }

void Form::announce(Control& c, Prop what) {
    // An observer may remove itself (a view closing) while it is told.
    auto snapshot = observers_;
    // The pointer is looked up again before it is used, so an observer removed during this pass is
    // not called. One added meanwhile is not in the snapshot and hears only of later changes.
    for (FormObserver* o : snapshot)
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) o->propertyChanged(c, what);
}

}  // namespace forms
