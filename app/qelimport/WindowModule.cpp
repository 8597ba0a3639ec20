#include "WindowModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace app {

std::string windowModulePath() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return {};
    // Normalising is purely textual: /opt/a/bin joined with ../lib/m.so becomes /opt/a/lib/m.so.
    return (self.parent_path() / QEL_WINDOW_MODULE).lexically_normal().string();
}

namespace {

const QelWindowModule* load(std::string& error) {
    const std::string path = windowModulePath();
    if (path.empty()) {
        error = "the window module cannot be found: the path of this program cannot be read";
        return nullptr;
    }
    const std::string what = "the window module " + path;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        error = what + " is missing";
        return nullptr;
    }
    // Resolved whole at load, so a module that does not fit this executable is refused
    // here instead of failing at its first call. Never unloaded: the services it installs
    // may live until the process ends.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = dlerror();
        error = what + " cannot be loaded: " + (why ? why : "unknown reason");
        return nullptr;
    }
    auto entry = reinterpret_cast<QelWindowModuleEntry>(dlsym(handle, kWindowModuleEntry));
    if (!entry) {
        error = what + " has no entry point " + kWindowModuleEntry;
        return nullptr;
    }
    const QelWindowModule* module = entry();
    if (!module || module->version != kWindowModuleVersion) {
        error = what + " is of another version (" + std::to_string(module ? module->version : 0) +
            ", this program needs " + std::to_string(kWindowModuleVersion) + ")";
        return nullptr;
    }
    if (!module->openWindow || !module->askAboutDuplicates || !module->closeWindow || !module->renderPictures ||
        !module->showHistory) {
        error = what + " is incomplete";
        return nullptr;
    }
    return module;
}

}  // namespace

const QelWindowModule* loadWindowModule(std::string& error) {
    // loadError must be declared before module, whose initialiser fills it. A failure is
    // remembered too: later calls return the same message without trying again.
    static std::string loadError;
    static const QelWindowModule* module = load(loadError);
    error = loadError;
    return module;
}

}  // namespace app
