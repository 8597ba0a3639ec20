#include "forms/InputGate.h"

#include <cassert>

#include "forms/ProgressMeter.h"
#include "forms/Services.h"

namespace forms {

namespace {
bool hourglass() { return services().mousePointer() == kPointerHourglass; }
}  // namespace

InputGate& inputGate() {
    static InputGate gate;
    return gate;
}

bool InputGate::open() const {
    if (discarding_) return false;
    if (frames_.empty()) return !hourglass();
    const Entry& top = frames_.back();
    switch (top.frame) {
    case Frame::Pass: return true;
    // A modal window entered under the hourglass still takes input; an hourglass set after entry
    // closes the gate until it is cleared.
    case Frame::Modal: return top.hourglassAtEntry || !hourglass();
    case Frame::Handler: return false;
    }
    return false;
}

// The search stops at the innermost modal frame: Handler, Modal is not busy, but Handler, Pass is,
// unless the hourglass already settles it.
bool InputGate::busy() const {
    if (hourglass()) return true;
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        if (it->frame == Frame::Handler) return true;
        if (it->frame == Frame::Modal) return false;
    }
    return false;
}

void InputGate::change(const std::function<void()>& mutate) {
    const bool wasOpen = open(), wasBusy = busy();
    const std::size_t depth = frames_.size();
    mutate();
    const bool isOpen = open(), isBusy = busy();
    if (!wasBusy && isBusy) progressMeter().begin();
    const bool modalOpened = frames_.size() > depth && frames_.back().frame == Frame::Modal;
    if (modalOpened && wasBusy) services().hideProgress();
    // What is pressed after a box or dialog was up is not the end of a double click begun
    // before it.
    if (modalOpened) clickedPress_.reset();
    // A pass takes what is pending; anything else that reopens the gate drops it.
    if (!wasOpen && isOpen && (frames_.empty() || frames_.back().frame != Frame::Pass)) {
        discarding_ = true;
        try {
            services().discardQueuedInput();
        } catch (...) {
            // Dropping stale input must not become an error of the input that ends.
        }
        discarding_ = false;
    }
    if (wasBusy && !isBusy) {
        progressMeter().end();
        services().hideProgress();
    }
}

void InputGate::push(Frame f) {
    change([&] { frames_.push_back({f, hourglass()}); });
}

void InputGate::changePointer(const std::function<void()>& change) { this->change(change); }

bool InputGate::deliver(const std::function<void()>& handler) {
    if (!open()) return false;
    push(Frame::Handler);
    try {
        handler();
    } catch (...) {
        // The frame must go before the exception leaves, or the gate would stay closed.
        change([&] { frames_.pop_back(); });
        throw;
    }
    change([&] { frames_.pop_back(); });
    return true;
}

bool InputGate::withinDoubleClick() const {
    if (!lastPress_ || !clickedPress_ || *lastPress_ == *clickedPress_) return false;
    const std::uint32_t since = *lastPress_ - *clickedPress_;  // modulo 2^32: the clock may wrap
    const int limit = services().doubleClickTime();
    return limit > 0 && since < static_cast<std::uint32_t>(limit);
}

bool InputGate::deliverClick(const std::function<void()>& handler) {
    if (!open() || withinDoubleClick()) return false;
    clickedPress_ = lastPress_;
    return deliver(handler);
}

InputGate::Scope::Scope(Frame f) { inputGate().push(f); }

InputGate::Scope::~Scope() {
    InputGate& g = inputGate();
    assert(!g.frames_.empty());
    try {
        g.change([&] { g.frames_.pop_back(); });
    } catch (...) {
        // A renderer's clean-up failing must not escape a destructor.
    }
}

}  // namespace forms
