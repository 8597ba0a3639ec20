#include "win32/Text.h"

#include <cstdint>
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

// The conversions between UTF-8 and UTF-16 are done here for well-formed text, which
// has exactly one conversion; MultiByteToWideChar and WideCharToMultiByte are called
// only for text that is not well formed (a stray byte, a lone surrogate), so that the
// system's replacement characters are what such text gets, as before. Under Wine each
// system call costs more than the conversion itself, and every text a call passes
// across the bridge is converted once each way.

// The UTF-16 units of well-formed UTF-8 (the Unicode standard's table of well-formed
// byte sequences), written to `out` when kWrite; -1 at the first ill-formed sequence.
template <bool kWrite>
long long fromUtf8(const char* text, std::size_t n, wchar_t* out) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = s + n;
    long long units = 0;
    auto tail = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (s < end) {
        const unsigned c = *s;
        if (c < 0x80) {
            if constexpr (kWrite) out[units] = static_cast<wchar_t>(c);
            ++s, ++units;
            continue;
        }
        const std::size_t left = static_cast<std::size_t>(end - s);
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            if (left < 2 || !tail(s[1])) return -1;
            cp = (c & 0x1F) << 6 | (s[1] & 0x3F);
            s += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (left < 3 || !tail(s[1]) || !tail(s[2])) return -1;
            if (c == 0xE0 && s[1] < 0xA0) return -1;   // overlong
            if (c == 0xED && s[1] >= 0xA0) return -1;  // a surrogate's code point
            cp = (c & 0x0F) << 12 | (s[1] & 0x3F) << 6 | (s[2] & 0x3F);
            s += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (left < 4 || !tail(s[1]) || !tail(s[2]) || !tail(s[3])) return -1;
            if (c == 0xF0 && s[1] < 0x90) return -1;   // overlong
            if (c == 0xF4 && s[1] >= 0x90) return -1;  // past U+10FFFF
            cp = (c & 0x07) << 18 | (s[1] & 0x3F) << 12 | (s[2] & 0x3F) << 6 | (s[3] & 0x3F);
            s += 4;
            if constexpr (kWrite) {
                cp -= 0x10000;
                out[units] = static_cast<wchar_t>(0xD800 | cp >> 10);
                out[units + 1] = static_cast<wchar_t>(0xDC00 | (cp & 0x3FF));
            }
            units += 2;
            continue;
        } else {
            return -1;
        }
        if constexpr (kWrite) out[units] = static_cast<wchar_t>(cp);
        ++units;
    }
    return units;
}

// The UTF-8 bytes of well-formed UTF-16 (every surrogate in a pair), written to `out`
// when kWrite; -1 at the first lone surrogate.
template <bool kWrite>
long long toUtf8(const wchar_t* s, std::size_t n, char* out) {
    long long bytes = 0;
    auto put = [&](unsigned b) {
        if constexpr (kWrite) out[bytes] = static_cast<char>(b);
        ++bytes;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned u = static_cast<std::uint16_t>(s[i]);
        if (u < 0x80) {
            put(u);
        } else if (u < 0x800) {
            put(0xC0 | u >> 6);
            put(0x80 | (u & 0x3F));
        } else if (u < 0xD800 || u > 0xDFFF) {
            put(0xE0 | u >> 12);
            put(0x80 | (u >> 6 & 0x3F));
            put(0x80 | (u & 0x3F));
        } else {
            const unsigned low = i + 1 < n ? static_cast<std::uint16_t>(s[i + 1]) : 0;
            if (u > 0xDBFF || low < 0xDC00 || low > 0xDFFF) return -1;
            const std::uint32_t cp = 0x10000 + ((u - 0xD800) << 10 | (low - 0xDC00));
            put(0xF0 | cp >> 18);
            put(0x80 | (cp >> 12 & 0x3F));
            put(0x80 | (cp >> 6 & 0x3F));
            put(0x80 | (cp & 0x3F));
            ++i;
        }
    }
    return bytes;
}

int systemWideLength(std::string_view utf8) {
    return MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
}

}  // namespace

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const long long units = fromUtf8<false>(utf8.data(), utf8.size(), nullptr);
    if (units >= 0) {
        std::wstring out(static_cast<std::size_t>(units), L'\0');
        fromUtf8<true>(utf8.data(), utf8.size(), out.data());
        return out;
    }
    int n = systemWideLength(utf8);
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
        long long n = toUtf8<true>(utf16, length, buf);
        if (n < 0)
            n = WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), buf, sizeof buf, nullptr, nullptr);
        out.assign(buf, static_cast<std::size_t>(n));
        return;
    }
    const long long bytes = toUtf8<false>(utf16, length, nullptr);
    if (bytes >= 0) {
        out.resize(static_cast<std::size_t>(bytes));
        toUtf8<true>(utf16, length, out.data());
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
        long long w = fromUtf8<true>(utf8.data(), n, buf);
        if (w < 0)
            w = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(n), buf, static_cast<int>(kOnStack));
        b = SysAllocStringLen(buf, static_cast<UINT>(w));
    } else if (const long long w = fromUtf8<false>(utf8.data(), n, nullptr); w >= 0) {
        b = SysAllocStringLen(nullptr, static_cast<UINT>(w));
        if (b) fromUtf8<true>(utf8.data(), n, b);
    } else {
        int sw = systemWideLength(utf8);
        b = SysAllocStringLen(nullptr, static_cast<UINT>(sw));
        if (b) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(n), b, sw);
    }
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
