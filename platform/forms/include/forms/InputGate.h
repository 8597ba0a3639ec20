#pragma once
// Whether user input may reach the forms now. A click on a window that is disabled or
// not pumping its messages is lost on the system the forms were designed for; here
// the same holds, for every renderer:
//   - input is dropped while a handler of a form runs (user input is one at a time) or
//     while the hourglass pointer is shown (the component is busy);
//   - inside such a period, a pass over pending messages (Services::doEvents) and a
//     modal box, dialog or form take input as usual;
//   - when the period ends, or a box opens over it, the input the window system queued
//     meanwhile is read and dropped (Services::discardQueuedInput), not replayed on
//     whatever the window shows by then;
//   - a button press that comes within the double-click time (Services::doubleClickTime)
//     of the press whose click was delivered last is the second half of a double click,
//     not a click of its own: a double click on Next advances one step, however fast the
//     step was, and never presses the button the next step shows in its place. The same
//     holds for a second Enter or Space. A box or dialog opened in between ends it.
// The renderers ask open() before they hand input to the model, report the time of each
// press the window system gives them (notePress), and the model's own user-input calls
// (CommandButton::userClick and the like) run through deliver() or deliverClick().
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace forms {

class InputGate {
public:
    enum class Frame { Handler, Pass, Modal };

    // Input may be handed to the model now.
    bool open() const;
    // A busy period runs: a handler of the innermost modal form or box, or the
    // hourglass pointer.
    bool busy() const;
    // The queued input of a finished busy period is being dropped.
    bool discarding() const { return discarding_; }

    // Runs the handler of one piece of user input inside a Handler frame, or drops the
    // input (returns false, runs nothing) while the gate is closed.
    bool deliver(const std::function<void()>& handler);
    // As deliver, for a button's click: also dropped when it is the second press of a
    // double click (see above).
    bool deliverClick(const std::function<void()>& handler);

    // A mouse button or key went down at `time`, in the window system's milliseconds (they
    // may wrap). Several reports of one press (an event seen on its way through parents)
    // carry the same time and count once.
    void notePress(std::uint32_t time) { lastPress_ = time; }
    // The second press of a double click would be dropped now.
    bool withinDoubleClick() const;

    // A frame for the lifetime of the object.
    class Scope {
    public:
        explicit Scope(Frame f);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // Services::setMousePointer reports each change through here.
    void changePointer(const std::function<void()>& change);

private:
    struct Entry {
        Frame frame;
        bool hourglassAtEntry;  // a box opened over a busy pointer still takes input
    };
    void change(const std::function<void()>& mutate);
    void push(Frame f);
    std::vector<Entry> frames_;
    bool discarding_ = false;
    std::optional<std::uint32_t> lastPress_;     // the latest press reported
    std::optional<std::uint32_t> clickedPress_;  // the press of the click delivered last
};

// The gate of the process (the forms run on one thread).
InputGate& inputGate();

}  // namespace forms
