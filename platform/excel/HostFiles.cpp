#include "excel/HostFiles.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>

namespace excel {

namespace {

struct Listed {
    std::mutex lock;
    std::vector<std::string> paths;
};

Listed& listed() {
    static Listed l;
    return l;
}

}  // namespace

void setHostFiles(std::vector<std::string> paths) {
    Listed& l = listed();
    std::lock_guard<std::mutex> guard(l.lock);
    l.paths = std::move(paths);
}

bool isHostFile(const std::string& path) {
#if defined(_WIN32)
    // No inode numbers here; the system compares the two files (locks there belong to a
    // handle, so opening one to ask costs nothing).
    Listed& l = listed();
    std::lock_guard<std::mutex> guard(l.lock);
    for (const std::string& p : l.paths) {
        std::error_code ec;
        if (std::filesystem::equivalent(std::filesystem::u8path(path), std::filesystem::u8path(p), ec)) return true;
    }
    return false;
#else
    struct stat wanted {};
    if (::stat(path.c_str(), &wanted) != 0) return false;
    Listed& l = listed();
    std::lock_guard<std::mutex> guard(l.lock);
    for (const std::string& p : l.paths) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && st.st_dev == wanted.st_dev && st.st_ino == wanted.st_ino) return true;
    }
    return false;
#endif
}

}  // namespace excel
