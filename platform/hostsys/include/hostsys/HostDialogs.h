#pragma once
// The host's message box, as the host client installs it. The error reporter's box and
// the duplicate question (when the host gives no question of its own, BatchContext.h)
// are shown through it, so the servers here need no forms library of their own.
#include <functional>
#include <string>

namespace hostsys {

// Shows `text` with a standard message-box style (its buttons and icon) and title, and
// answers the button pressed: 1 OK, 2 Cancel, 6 Yes, 7 No.
using MessageBoxFunction = std::function<int(const std::string& text, int style, const std::string& title)>;

// Installs the box (an empty function removes it); returns the previous one.
MessageBoxFunction setMessageBox(MessageBoxFunction box);
// The installed box's answer; without one nothing is shown and the answer is 2 (Cancel).
int showMessageBox(const std::string& text, int style, const std::string& title);

inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

}  // namespace hostsys
