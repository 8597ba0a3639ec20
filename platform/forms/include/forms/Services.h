#pragma once
// The windowing services the component uses besides its form: message box,
// application-wide mouse pointer, the pass over pending window messages, the
// open-file dialog and the current process id. One implementation is installed per
// process: the headless one by default, the Qt one by a program with a display.
#include <cstdint>
#include <memory>
#include <string>

namespace forms {

class Form;

// Mouse pointer codes.
inline constexpr int kPointerDefault = 0;
inline constexpr int kPointerHourglass = 11;

// Message-box answer codes.
enum Answer : int { IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };

struct OpenFileRequest {
    std::string title;
    std::string filter;    // "description|pattern[|description|pattern...]"
    std::string fileName;  // the dialog's current name; kept when the user cancels
};

class Services {
public:
    virtual ~Services() = default;
    // Shows a modal message box; style: icon (16/32/48/64) plus button set (0..5).
    virtual int messageBox(const std::string& prompt, int style, const std::string& title) = 0;
    virtual void setMousePointer(int pointer) = 0;
    virtual int mousePointer() const = 0;
    // Processes the window messages pending at this moment: one pass, no loop.
    virtual void doEvents() = 0;
    // Shows the open-file dialog; returns the file name the dialog reports afterwards.
    virtual std::string showOpenFile(OpenFileRequest& request) = 0;
    virtual std::uint32_t processId() const = 0;
    // Shows a loaded form modally and returns once it has been unloaded. Without a
    // user to close it, the base implementation closes it at once, as the window's close
    // button would.
    virtual void runModal(Form& form);
};

// The process's current services (headless until a program installs others).
Services& services();
// Installs services; returns the previous ones. nullptr restores the headless default.
std::shared_ptr<Services> setServices(std::shared_ptr<Services> s);

}  // namespace forms
