#pragma once
// A picture of a window as it is painted (its frame and title bar included),
// written as PNG through the system's imaging component.
#include <windows.h>

#include <string>

namespace forms::win32 {

// Paints what is pending for the window, copies the whole window from its own device
// context and writes it to path. False when the copy or the file failed.
bool saveWindowPicture(HWND window, const std::wstring& path);

}  // namespace forms::win32
