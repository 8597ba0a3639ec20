#pragma once
// Conversions between the control model and Win32: texts, twips at the screen's DPI,
// system colours and fonts. Windows only.
#include <windows.h>

#include <string>
#include <string_view>

#include "forms/Color.h"
#include "forms/Font.h"
#include "forms/TextMetrics.h"

namespace forms::win32 {

inline constexpr int kTwipsPerInch = 1440;

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);
// A text for an edit box or a label: lone LF and lone CR become CR LF.
std::wstring toDisplayText(std::string_view utf8);

// The screen's DPI, read once (96 on a screen that is not scaled).
int screenDpi();
// Twips to pixels at a DPI, rounded: 15 twips to a pixel at 96 dpi.
int toPixels(int twips, int dpi);
int toPixels(int twips);

// A fixed colour as is; a system colour through GetSysColor.
COLORREF toColorRef(Color c);

// The installed face that renders Chinese text, chosen once.
std::wstring cjkFace();
// A font for a designed one: CJK faces and the GB2312 character set map to cjkFace(), a
// face that is not installed falls back to it too; the size in points at the DPI.
// The caller owns the handle.
HFONT createFont(const Font& font, int dpi);
// Text extents from the real font at 96 dpi; the model's autosizing labels use it.
TextExtent win32TextExtent(const Font& font, std::string_view text);

}  // namespace forms::win32
