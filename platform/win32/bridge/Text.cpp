/*
 * Converts text between UTF-8 and UTF-16, and builds BSTRs and GUID text on top of that. Each
 * conversion calls the Windows function twice, first without a buffer to learn the length, then to
 * fill a string of that size. Lengths are passed explicitly, so embedded nulls survive and no
 * terminator is counted.
 */
#include "win32/Text.h"

#include <new>

namespace win32 {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const wchar_t* utf16, std::size_t length) {
    if (length == 0) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

BSTR allocBstr(std::string_view utf8) {
    std::wstring w = widen(utf8);
    BSTR b = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    if (!b) throw std::bad_alloc();
    return b;
}

std::string guidText(const GUID& g) {
    wchar_t buf[40];
    // The returned count includes the terminator: 39 for a GUID, so 38 characters are converted.
    int n = StringFromGUID2(g, buf, 40);
    return narrow(buf, n > 0 ? static_cast<std::size_t>(n - 1) : 0);
}

}  // namespace win32
