#include "hostsys/HostDialogs.h"

#include <mutex>

namespace hostsys {

namespace {
std::mutex g_mutex;
MessageBoxFunction& installed() {
    static MessageBoxFunction box;
    return box;
}
}  // namespace

MessageBoxFunction setMessageBox(MessageBoxFunction box) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::swap(installed(), box);
    return box;
}

int showMessageBox(const std::string& text, int style, const std::string& title) {
    MessageBoxFunction box;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        box = installed();
    }
    return box ? box(text, style, title) : kAnswerCancel;
}

}  // namespace hostsys
