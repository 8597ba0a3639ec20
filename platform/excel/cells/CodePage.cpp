#include "excel/cells/CodePage.h"

#include <iconv.h>

#include <cerrno>

namespace cells {

namespace {
inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void appendUtf16le(std::string& out, const std::uint8_t* p, std::size_t units) {
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = le16(p + 2 * i);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            char32_t d = le16(p + 2 * (i + 1));
            if (d >= 0xDC00 && d < 0xE000) {
                appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
                ++i;
                continue;
            }
        }
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        appendUtf8(out, c);
    }
}

void appendLatin1(std::string& out, const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] < 0x80)
            out.push_back(static_cast<char>(p[i]));
        else
            appendUtf8(out, p[i]);
    }
}

std::string iconvName(std::uint16_t cp) {
    switch (cp) {
    case 367: return "ASCII";
    case 437:
    case 737:
    case 775:
    case 850:
    case 852:
    case 855:
    case 857:
    case 860:
    case 861:
    case 862:
    case 863:
    case 864:
    case 865:
    case 866:
    case 869:
    case 874:
    case 932:
    case 936:
    case 949:
    case 950: return "CP" + std::to_string(cp);
    case 1250:
    case 1251:
    case 1252:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    case 1258: return "CP" + std::to_string(cp);
    case 1361: return "JOHAB";
    case 10000:
    case 32768: return "MACINTOSH";
    case 10006: return "MACGREEK";
    case 10007: return "MACCYRILLIC";
    case 10029: return "MACCENTRALEUROPE";
    case 10079: return "MACICELAND";
    case 10081: return "MACTURKISH";
    case 32769: return "CP1252";
    default: return {};
    }
}

CodePageDecoder::CodePageDecoder() = default;
CodePageDecoder::~CodePageDecoder() { close(); }

void CodePageDecoder::close() {
    if (cd_) iconv_close(static_cast<iconv_t>(cd_));
    cd_ = nullptr;
}

void CodePageDecoder::setCodePage(std::uint16_t codePage) {
    if (codePage == 1200) {  // BIFF8 says UTF-16 here; its 8-bit text is then Latin-1
        close();
        utf16_ = true;
        codePage_ = codePage;
        return;
    }
    std::string name = iconvName(codePage);
    if (name.empty()) return;
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    close();
    cd_ = cd;
    utf16_ = false;
    codePage_ = codePage;
}

void CodePageDecoder::append(std::string& out, const std::uint8_t* p, std::size_t n) {
    if (!cd_) {
        if (codePage_ == 1252 && !utf16_) {
            // Without a converter: CP1252 as Latin-1 except its 0x80..0x9F punctuation.
            static const char16_t k80[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                             0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
            for (std::size_t i = 0; i < n; ++i) {
                if (p[i] >= 0x80 && p[i] < 0xA0)
                    appendUtf8(out, k80[p[i] - 0x80]);
                else
                    appendLatin1(out, p + i, 1);
            }
            return;
        }
        appendLatin1(out, p, n);
        return;
    }
    iconv_t cd = static_cast<iconv_t>(cd_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(p));
    std::size_t inLeft = n;
    char buf[1024];
    while (inLeft) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<std::size_t>(o - buf));
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) continue;
            // A byte the code page does not define (or a cut double-byte character).
            out.append("\xEF\xBF\xBD");
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

}  // namespace cells
