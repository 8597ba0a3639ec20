#pragma once
// Whether the window could open a display, asked before the window module is loaded and
// before the database is touched: Qt ends the process (abort) when its platform cannot
// connect, so this is found out first, without Qt.
#include <string>

namespace app {

// True when the platform Qt will use needs no display (QT_QPA_PLATFORM=offscreen and the
// like), or the Wayland socket or X display the environment names accepts a connection.
// Otherwise false, with `why` saying what was tried.
bool windowDisplayUsable(std::string& why);

}  // namespace app
