#pragma once
// The test host's --window mode: the batch run through the wizard's real window. A
// WindowDriver thread takes the wizard from browsing to its end while the host's thread
// is inside Import; afterwards each step the window rested on is printed as the
// headless batch prints it ("[3] 检查完毕", its note, its result text), and each message
// box on standard error.
#include <iosfwd>
#include <optional>
#include <string>

#include "qelhost/WindowDriver.h"

namespace qelhost {

class WindowBatch {
public:
    WindowBatch(const std::string& file, const std::string& sheet);
    // Before Import: the driver waits for the wizard's window.
    void start() { driver_.start(); }
    // After Import returned: prints what the window showed; true when the drive went
    // through without a failure of its own.
    bool finish(std::ostream& out, std::ostream& err);

private:
    static void print(const DriveResult& r, std::ostream& out, std::ostream& err);
    WindowDriver driver_;
};

}  // namespace qelhost
