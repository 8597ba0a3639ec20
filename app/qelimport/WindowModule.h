#pragma once
// The window module: the Qt renderer and services, the host's own Qt dialogs and the
// offscreen pictures and the history window, in a shared object of their own (qelimport-qt.so) that qelimport
// loads only when a window or --screenshot is asked for. A batch run, the history and the
// other commands never map Qt.
//
// The module holds only what needs Qt. The forms model, the runtime and the wizard it
// works with are the executable's, which exports them, so the process has one forms model
// and one class registry. The module lies at a path fixed when it was built, relative to
// the executable's own folder; nothing from the environment or the current directory
// takes part in finding it.
//
// Its one C entry point, kWindowModuleEntry, hands back the table below; the loader
// refuses a module whose table is of another version.
#include <optional>
#include <string>

#include "hostsys/DuplicatePolicy.h"

inline constexpr int kWindowModuleVersion = 2;
inline constexpr const char* kWindowModuleEntry = "qelimport_window_module";

extern "C" {

struct QelWindowModule {
    int version;  // kWindowModuleVersion as the module was built
    // Creates the Qt application from the program's arguments (which must outlive it) and
    // installs the Qt services into the forms model.
    void (*openWindow)(int* argc, char** argv);
    // The host's question before saving over records already there (覆盖, 跳过, 取消);
    // nullopt when the user cancels. Only while the window is open.
    std::optional<hostsys::DuplicatePolicy> (*askAboutDuplicates)(const std::string& question);
    // Puts the headless services back and ends the Qt application.
    void (*closeWindow)();
    // The seven steps' pictures, offscreen, to DIR/step1.png ...; returns the exit status.
    int (*renderPictures)(const char* dir);
    // The history window over the database the context names (while the window is open);
    // returns the exit status.
    int (*showHistory)(const char* context);
};

// The entry point's type: the module's table, which lives as long as the process.
using QelWindowModuleEntry = const QelWindowModule* (*)();

}  // extern "C"

namespace app {

// Where this executable looks for the module: its own folder joined with the path set
// at build time. Empty when the executable's path cannot be read.
std::string windowModulePath();
// Loads the module (once) and returns its table, or nullptr with `error` set to a
// message naming the path and what is wrong with it.
const QelWindowModule* loadWindowModule(std::string& error);

}  // namespace app
