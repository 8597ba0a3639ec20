#include "DisplayCheck.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace app {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The Wayland compositor's socket: WAYLAND_DISPLAY, relative to XDG_RUNTIME_DIR unless absolute.
bool waylandReachable(const std::string& display) {
    std::string path = display;
    if (path.front() != '/') {
        const std::string dir = env("XDG_RUNTIME_DIR");
        if (dir.empty()) return false;
        path = dir + "/" + path;
    }
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// The X display, through the same client library Qt's X platform connects with (loaded here
// only for the question: the executable links no X library). Where it cannot be loaded, Qt's
// X platform cannot be either.
bool xReachable(const std::string& display) {
    void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    bool ok = false;
    if (connect && hasError && disconnect) {
        // A failed connection is still an object to give back.
        void* c = connect(display.c_str(), nullptr);
        ok = c && hasError(c) == 0;
        if (c) disconnect(c);
    }
    ::dlclose(xcb);
    return ok;
}

}  // namespace

bool windowDisplayUsable(std::string& why) {
    std::string platform = env("QT_QPA_PLATFORM");
    platform = platform.substr(0, platform.find_first_of(";:"));
    const bool anyDisplay = platform.empty();
    // offscreen, minimal, vnc, eglfs, linuxfb: none of them connects to a display server.
    if (!anyDisplay && platform != "xcb" && platform.rfind("wayland", 0) != 0) return true;

    const std::string wayland = env("WAYLAND_DISPLAY");
    const std::string x = env("DISPLAY");
    if ((anyDisplay || platform != "xcb") && !wayland.empty() && waylandReachable(wayland)) return true;
    if ((anyDisplay || platform == "xcb") && !x.empty() && xReachable(x)) return true;

    if (wayland.empty() && x.empty())
        why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    else {
        why.clear();
        if (!x.empty()) why = "the X display \"" + x + "\" cannot be opened";
        if (!wayland.empty())
            why += (why.empty() ? "" : ", ") + std::string("the Wayland display \"") + wayland + "\" cannot be reached";
    }
    return false;
}

}  // namespace app
