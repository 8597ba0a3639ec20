#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "iconv.h"

namespace {

struct Converter {
    UINT codePage;
};

UINT codePageOf(const char* name) {
    struct Named {
        const char* name;
        UINT cp;
    };
    static const Named kNamed[] = {{"ASCII", 20127},
                                   {"GB18030", 54936},
                                   {"JOHAB", 1361},
                                   {"MACINTOSH", 10000},
                                   {"MACGREEK", 10006},
                                   {"MACCYRILLIC", 10007},
                                   {"MACCENTRALEUROPE", 10029},
                                   {"MACICELAND", 10079},
                                   {"MACTURKISH", 10081}};
    for (const Named& n : kNamed)
        if (_stricmp(name, n.name) == 0) return n.cp;
    if (_strnicmp(name, "CP", 2) == 0) return static_cast<UINT>(std::strtoul(name + 2, nullptr, 10));
    return 0;
}

// One whole character at the start of [p, p+n): its length, or 0 when the bytes there
// are not one (-1 when they may be the start of one cut at the end).
int characterAt(UINT cp, const char* p, std::size_t n, wchar_t* w, int& units) {
    const int longest = cp == 54936 ? 4 : 2;  // GB18030 has four-byte characters
    for (int len = 1; len <= longest; ++len) {
        if (static_cast<std::size_t>(len) > n) return -1;
        units = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, p, len, w, 2);
        if (units > 0) return len;
    }
    return 0;
}

}  // namespace

iconv_t iconv_open(const char* to, const char* from) {
    UINT cp = codePageOf(from);
    // A system without the GB18030 table (Wine's) still has GBK, its two-byte part:
    // texts of GBK characters convert, four-byte sequences are then refused.
    if (cp == 54936 && !IsValidCodePage(cp)) cp = 936;
    if (_stricmp(to, "UTF-8") != 0 || cp == 0 || !IsValidCodePage(cp)) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    return new Converter{cp};
}

int iconv_close(iconv_t cd) {
    delete static_cast<Converter*>(cd);
    return 0;
}

std::size_t iconv(iconv_t cd, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft) {
    if (!in || !*in) return 0;  // stateless code pages: nothing to reset
    const UINT cp = static_cast<Converter*>(cd)->codePage;
    // Most calls convert all that is left in one go.
    if (*inLeft > 0 && *inLeft < (1u << 30)) {
        int units = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, *in, static_cast<int>(*inLeft), nullptr, 0);
        if (units > 0) {
            std::wstring w(static_cast<std::size_t>(units), L'\0');
            MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, *in, static_cast<int>(*inLeft), w.data(), units);
            int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), units, nullptr, 0, nullptr, nullptr);
            if (bytes >= 0 && static_cast<std::size_t>(bytes) <= *outLeft) {
                WideCharToMultiByte(CP_UTF8, 0, w.data(), units, *out, bytes, nullptr, nullptr);
                *out += bytes;
                *outLeft -= static_cast<std::size_t>(bytes);
                *in += *inLeft;
                *inLeft = 0;
                return 0;
            }
        }
    }
    // Character by character: up to the bad byte, the cut character or the end of room.
    while (*inLeft > 0) {
        wchar_t w[2];
        int units = 0;
        int len = characterAt(cp, *in, *inLeft, w, units);
        if (len == 0) {
            errno = EILSEQ;
            return static_cast<std::size_t>(-1);
        }
        if (len < 0) {
            errno = EINVAL;
            return static_cast<std::size_t>(-1);
        }
        char utf8[8];
        int bytes = WideCharToMultiByte(CP_UTF8, 0, w, units, utf8, sizeof utf8, nullptr, nullptr);
        if (static_cast<std::size_t>(bytes) > *outLeft) {
            errno = E2BIG;
            return static_cast<std::size_t>(-1);
        }
        std::memcpy(*out, utf8, static_cast<std::size_t>(bytes));
        *out += bytes;
        *outLeft -= static_cast<std::size_t>(bytes);
        *in += len;
        *inLeft -= static_cast<std::size_t>(len);
    }
    return 0;
}
