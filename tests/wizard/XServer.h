#pragma once
// A virtual X display of the test's own (Xvfb on a display it picks itself, so parallel
// runs never meet) and real window-system input on it through xdotool, which goes through
// the X server's input queue as a person's mouse and keyboard would.
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace wiztest {

class XServer {
public:
    // Starts the server; nullptr with `why` set when none can run here.
    static std::unique_ptr<XServer> start(std::string& why);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", also set as DISPLAY for this process.
    const std::string& display() const { return display_; }

    // Runs xdotool with these arguments on the display and waits for it; its exit status.
    static int xdotool(const std::vector<std::string>& args);

private:
    XServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
    pid_t pid_;
    std::string display_;
};

}  // namespace wiztest
