#pragma once
#include <string>

// Renders the seven steps of the import wizard in its Win32 window, with sample texts,
// to DIR\step1.png ... DIR\step7.png (under Wine: in a virtual desktop, which draws the
// windows' frames). Returns 0 on success, 1 when a picture could not be written.
int renderWizardPictures(const std::wstring& dir);
