#pragma once
// A picture of a window as it stands on the screen (its frame and title bar included),
// written as PNG through the system's imaging component.
#include <windows.h>

#include <string>

namespace forms::win32 {

// Paints what is pending for the window, copies its rectangle from the screen and
// writes it to path. False when the copy or the file failed.
bool saveWindowPicture(HWND window, const std::wstring& path);

}  // namespace forms::win32
