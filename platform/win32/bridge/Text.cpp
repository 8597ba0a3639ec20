#include "win32/Text.h"

#include <new>

namespace win32 {

namespace {

// Texts up to this many characters are converted on the stack; a call's names, keys and
// cell values all are, so the common case makes no temporary on the heap.
constexpr std::size_t kOnStack = 256;

bool isAscii(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}
bool isAscii(const wchar_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (s[i] >= 0x80) return false;
    return true;
}

int wideLength(std::string_view utf8) {
    return MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
}

}  // namespace

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    int n = wideLength(utf8);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

void narrowInto(const wchar_t* utf16, std::size_t length, std::string& out) {
    if (length == 0) {
        out.clear();
        return;
    }
    if (isAscii(utf16, length)) {
        out.resize(length);
        for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<char>(utf16[i]);
        return;
    }
    // At most three bytes for each UTF-16 unit (a surrogate pair makes four of two).
    if (length <= kOnStack) {
        char buf[kOnStack * 3];
        int n = WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), buf, sizeof buf, nullptr, nullptr);
        out.assign(buf, static_cast<std::size_t>(n));
        return;
    }
    int n = WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), out.data(), n, nullptr, nullptr);
}

std::string narrow(const wchar_t* utf16, std::size_t length) {
    std::string out;
    narrowInto(utf16, length, out);
    return out;
}

BSTR allocBstr(std::string_view utf8) {
    BSTR b = nullptr;
    const std::size_t n = utf8.size();
    if (isAscii(utf8.data(), n)) {
        b = SysAllocStringLen(nullptr, static_cast<UINT>(n));
        if (!b) throw std::bad_alloc();
        for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(utf8[i]);
        return b;
    }
    // UTF-8 never has fewer bytes than UTF-16 has units.
    if (n <= kOnStack) {
        wchar_t buf[kOnStack];
        int w = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(n), buf, static_cast<int>(kOnStack));
        b = SysAllocStringLen(buf, static_cast<UINT>(w));
    } else {
        int w = wideLength(utf8);
        b = SysAllocStringLen(nullptr, static_cast<UINT>(w));
        if (b) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(n), b, w);
    }
    if (!b) throw std::bad_alloc();
    return b;
}

std::string guidText(const GUID& g) {
    wchar_t buf[40];
    int n = StringFromGUID2(g, buf, 40);
    return narrow(buf, n > 0 ? static_cast<std::size_t>(n - 1) : 0);
}

}  // namespace win32
