/*
 * Converts the form model's values into what the Windows API takes: UTF-8 text to UTF-16 and back,
 * twips to pixels, colours to COLORREF and fonts to HFONT; it also measures text in twips. The
 * screen's dpi, the installed faces and the Chinese face are found on first use and kept for the
 * life of the process. Text is measured with a font from createFont, so measuring and drawing
 * choose the face by the same rules.
 */
#include "forms/win32/Win32Convert.h"

#include <algorithm>
#include <vector>

namespace forms::win32 {

// The first call asks for the length, the second fills the string. Empty text returns early
// because the API treats a length of 0 as an error.
std::wstring toWide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string toUtf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// CR, LF and CR LF each become one CR LF, so "a\rb\n" gives "a\r\nb\r\n". The LF of a pair is
// skipped, or it would count as a second break.
std::wstring toDisplayText(std::string_view utf8) {
    const std::wstring in = toWide(utf8);
    std::wstring out;
    out.reserve(in.size() + in.size() / 8);
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == L'\r') {
            out += L"\r\n";
            if (i + 1 < in.size() && in[i + 1] == L'\n') ++i;
        } else if (in[i] == L'\n') {
            out += L"\r\n";
        } else {
            out += in[i];
        }
    }
    return out;
}

int screenDpi() {
    static const int dpi = [] {
        HDC dc = GetDC(nullptr);
        int d = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc) ReleaseDC(nullptr, dc);
        return d > 0 ? d : 96;
    }();
    return dpi;
}

int toPixels(int twips, int dpi) {
    // Rounded half away from zero, so that -15 twips is -1 pixel at 96 dpi.
    const long long num = static_cast<long long>(twips) * dpi;
    // At 96 dpi, 7 twips give (672 + 720) / 1440 = 0 pixels and 8 twips give (768 + 720) / 1440 =
    // 1.
    const long long half = kTwipsPerInch / 2;
    return static_cast<int>(num >= 0 ? (num + half) / kTwipsPerInch : -((-num + half) / kTwipsPerInch));
}

int toPixels(int twips) { return toPixels(twips, screenDpi()); }

COLORREF toColorRef(Color c) {
    if (isSystemColor(c)) return GetSysColor(systemColorIndex(c));
    return RGB(red(c), green(c), blue(c));
}

namespace {

// Names starting with @ are the variants for vertical text and are left out. Returning 1 keeps the
// enumeration going.
int CALLBACK noteFace(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM param) {
    auto* faces = reinterpret_cast<std::vector<std::wstring>*>(param);
    if (lf->lfFaceName[0] != L'@') faces->push_back(lf->lfFaceName);
    return 1;
}

std::vector<std::wstring> installedFaces(BYTE charset) {
    std::vector<std::wstring> faces;
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW lf{};
    lf.lfCharSet = charset;
    EnumFontFamiliesExW(dc, &lf, noteFace, reinterpret_cast<LPARAM>(&faces), 0);
    DeleteDC(dc);
    return faces;
}

bool isInstalled(const std::wstring& face) {
    static const std::vector<std::wstring> all = installedFaces(DEFAULT_CHARSET);
    return std::find(all.begin(), all.end(), face) != all.end();
}

}  // namespace

// Takes the first listed face that is installed, else the first one offering the GB2312 character
// set. The result is empty if there is none, and createFont then keeps the name it was given.
std::wstring cjkFace() {
    static const std::wstring face = [] {
        const std::vector<std::wstring> gb = installedFaces(GB2312_CHARSET);
        // The design face first, then the faces a Linux desktop under Wine offers: an
        // outline face before one whose small sizes are bitmaps, which the system can
        // neither smooth nor make bold.
        for (const wchar_t* f : {L"宋体", L"SimSun", L"NSimSun", L"WenQuanYi Micro Hei", L"WenQuanYi Zen Hei",
                                 L"文泉驿正黑", L"Noto Sans CJK SC", L"Noto Serif CJK SC", L"Source Han Sans SC",
                                 L"AR PL UMing CN", L"Droid Sans Fallback"})
            if (std::find(gb.begin(), gb.end(), f) != gb.end()) return std::wstring(f);
        return gb.empty() ? std::wstring() : gb.front();
    }();
    return face;
}

HFONT createFont(const Font& font, int dpi) {
    LOGFONTW lf{};
    // A negative height asks for the em size, not the cell height. Hundredths of a point keep
    // fractional sizes: 9 points at 96 dpi is 900 * 96 / 7200 = 12 pixels.
    lf.lfHeight = -MulDiv(static_cast<int>(font.size * 100 + 0.5), dpi, 7200);
    lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = font.italic ? TRUE : FALSE;
    lf.lfUnderline = font.underline ? TRUE : FALSE;
    lf.lfCharSet = static_cast<BYTE>(font.charset == charset::Gb2312 ? GB2312_CHARSET : DEFAULT_CHARSET);
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::wstring face = toWide(font.name);
    if (isCjkFace(font) || !isInstalled(face)) {
        const std::wstring cjk = cjkFace();
        if (!cjk.empty()) face = cjk;
        lf.lfCharSet = GB2312_CHARSET;
    }
    // Cut to leave room for the terminating zero, which the cleared structure already holds.
    face.resize(std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

// Measured at 96 dpi, where a pixel is 15 twips, whatever the screen's dpi. Two lines at 9 points
// are 12 * 2 * 15 = 360 twips high; empty text counts as one line.
TextExtent win32TextExtent(const Font& font, std::string_view text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT f = createFont(font, 96);
    HGDIOBJ old = SelectObject(dc, f);
    int widest = 0, lines = 0;
    const std::wstring all = toWide(text);
    std::size_t start = 0;
    while (true) {
        std::size_t end = all.find(L'\n', start);
        std::wstring line = all.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        SIZE size{};
        if (!line.empty()) GetTextExtentPoint32W(dc, line.data(), static_cast<int>(line.size()), &size);
        widest = std::max(widest, static_cast<int>(size.cx));
        ++lines;
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    // The font must be out of the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(f);
    DeleteDC(dc);
    // Lines of a label are one em apart, as on the system the design was made on.
    const int em = static_cast<int>(font.size * 96.0 / 72.0 + 0.5);
    return {widest * 15, em * lines * 15};
}

}  // namespace forms::win32
