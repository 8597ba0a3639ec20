#include "excel/text/TextDecoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>

#include "com/AsciiText.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace text {

namespace {

// The C0 controls a text may hold: tab, line feed, form feed, carriage return.
constexpr std::uint32_t kTextControls = (1u << '\t') | (1u << '\n') | (1u << '\f') | (1u << '\r');

bool isForeignControl(unsigned char c) { return c < 0x20 && !((kTextControls >> c) & 1u); }

bool validUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int n;
        std::uint32_t min;
        if ((c & 0xE0) == 0xC0)
            n = 1, min = 0x80;
        else if ((c & 0xF0) == 0xE0)
            n = 2, min = 0x800;
        else if ((c & 0xF8) == 0xF0)
            n = 3, min = 0x10000;
        else
            return false;
        if (end - p <= n) return false;
        std::uint32_t v = c & (0x3F >> n);
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            v = (v << 6) | (p[i] & 0x3F);
        }
        if (v < min || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) return false;
        p += n + 1;
    }
    return true;
}

// 8-bit text of the code page `from` to UTF-8; false when the bytes are not text of it.
bool fromCodePage(std::string_view in, const char* from, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    bool ok = true;
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                std::size_t used = static_cast<std::size_t>(dst - out.data());
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = out.size() - used;
                continue;
            }
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    out.resize(ok ? static_cast<std::size_t>(dst - out.data()) : 0);
    return ok;
}

template <bool BigEndian>
char32_t unitAt(const std::uint8_t* p) {
    return BigEndian ? static_cast<char32_t>((p[0] << 8) | p[1]) : static_cast<char32_t>(p[0] | (p[1] << 8));
}

// UTF-16 of one byte order to UTF-8 (an odd last byte is dropped). With `strict`, false at
// an unpaired surrogate; without, it becomes U+FFFD. The output is sized once for the
// worst case (three bytes a unit) and cut to what was written.
template <bool BigEndian>
bool fromUtf16(std::span<const std::uint8_t> in, bool strict, std::string& out) {
    const std::size_t units = in.size() / 2;
    out.resize(units * 3);
    char* o = out.data();
    const std::uint8_t* p = in.data();
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = unitAt<BigEndian>(p + 2 * i);
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
            continue;
        }
        if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
            continue;
        }
        if (c >= 0xD800 && c < 0xE000) {
            char32_t d = i + 1 < units ? unitAt<BigEndian>(p + 2 * (i + 1)) : 0;
            if (c < 0xDC00 && d >= 0xDC00 && d < 0xE000) {
                char32_t v = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
                *o++ = static_cast<char>(0xF0 | (v >> 18));
                *o++ = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
                *o++ = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
                *o++ = static_cast<char>(0x80 | (v & 0x3F));
                ++i;
                continue;
            }
            if (strict) return false;
            c = 0xFFFD;
        }
        *o++ = static_cast<char>(0xE0 | (c >> 12));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return true;
}

bool fromUtf16(std::span<const std::uint8_t> in, bool bigEndian, bool strict, std::string& out) {
    return bigEndian ? fromUtf16<true>(in, strict, out) : fromUtf16<false>(in, strict, out);
}

// UTF-16 without a byte-order mark. Its ASCII characters (digits, separators, line ends)
// have a zero byte, high in its unit: the byte order is where most zero bytes fall in the
// file's first 64 KiB. It counts as UTF-16 when it decodes without an unpaired surrogate
// and either breaks into lines or is all ASCII, so that 8-bit bytes with a few zeros in them
// are not taken for characters of other scripts. The bytes hold at least one zero.
bool fromUnmarkedUtf16(std::span<const std::uint8_t> in, std::string& out, bool& bigEndian) {
    if (in.size() % 2 != 0) return false;
    std::size_t zeroHigh[2] = {0, 0};  // [0]: at odd offsets (little-endian), [1]: at even offsets
    const std::size_t sample = std::min<std::size_t>(in.size(), 64 << 10);
    for (std::size_t i = 0; i < sample; ++i)
        if (in[i] == 0) ++zeroHigh[i % 2 == 0 ? 1 : 0];
    bigEndian = zeroHigh[1] > zeroHigh[0];
    if (!fromUtf16(in, bigEndian, true, out)) return false;
    if (out.find_first_of("\r\n") != std::string::npos) return true;
    for (char c : out)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool isChinese(std::string_view localeName) { return com::startsWithAsciiNoCase(localeName, "zh"); }

// The Windows code page of a language (ISO 639 code), as Windows gives a user of it.
const char* windowsCodePageOf(std::string_view language) {
    struct Entry {
        const char* languages;  // space-separated
        const char* codePage;
    };
    static const Entry kEntries[] = {
        {"ja", "CP932"},
        {"ko", "CP949"},
        {"th", "CP874"},
        {"cs hr hu pl ro sk sl sq bs", "CP1250"},
        {"ru uk be bg sr mk kk ky tt mn", "CP1251"},
        {"el", "CP1253"},
        {"tr az uz", "CP1254"},
        {"he yi", "CP1255"},
        {"ar fa ur", "CP1256"},
        {"et lv lt", "CP1257"},
        {"vi", "CP1258"},
    };
    for (const Entry& e : kEntries) {
        std::string_view list(e.languages);
        for (std::size_t at = 0; at < list.size();) {
            std::size_t space = list.find(' ', at);
            if (space == std::string_view::npos) space = list.size();
            if (com::equalsAsciiNoCase(list.substr(at, space - at), language)) return e.codePage;
            at = space + 1;
        }
    }
    return "CP1252";
}

// The code set of a locale name ("de_DE.ISO-8859-15@euro" -> "ISO-8859-15"), empty when
// it has none.
std::string_view codeSetOf(std::string_view name) {
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return {};
    std::string_view set = name.substr(dot + 1);
    return set.substr(0, set.find('@'));
}

bool isUtf8Name(std::string_view set) { return com::equalsAsciiNoCase(set, "UTF-8") || com::equalsAsciiNoCase(set, "utf8"); }

bool iconvKnows(const std::string& name) {
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

}  // namespace

bool onlyTextControls(std::string_view s) {
    for (char c : s)
        if (isForeignControl(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string legacyEncodingOf(std::string_view name) {
    // GB18030 holds GB2312 and GBK, which Chinese Windows also writes.
    if (isChinese(name)) return "GB18030";
    std::string_view set = codeSetOf(name);
    if (!set.empty() && !isUtf8Name(set)) {
        std::string own(set);
        if (iconvKnows(own)) return own;
    }
    std::string_view language = name.substr(0, std::min(name.find_first_of("_-.@"), name.size()));
    return windowsCodePageOf(language);
}

std::string legacyEncoding(const com::LocaleInfo& locale) {
#if defined(_WIN32)
    (void)locale;
    return "CP" + std::to_string(GetACP());
#else
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string_view set = codeSetOf(v);
        if (!set.empty() && !isUtf8Name(set) && !isChinese(locale.name)) {
            std::string own(set);
            if (iconvKnows(own)) return own;
        }
        break;
    }
    return legacyEncodingOf(locale.name);
#endif
}

Encoding encodingOf(std::span<const std::uint8_t> bytes) {
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (raw.starts_with("\xFF\xFE")) return Encoding::Utf16le;
    if (raw.starts_with("\xFE\xFF")) return Encoding::Utf16be;
    if (raw.starts_with("\x84\x31\x95\x33")) return Encoding::Gb18030;
    if (raw.find('\0') != std::string_view::npos) {
        // Zero bytes: UTF-16 or no text, never a code page.
        std::size_t evenZeros = 0, oddZeros = 0;
        for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 64 << 10); ++i)
            if (bytes[i] == 0) ++(i % 2 == 0 ? evenZeros : oddZeros);
        return evenZeros > oddZeros ? Encoding::Utf16be : Encoding::Utf16le;
    }
    if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    return validUtf8(raw) ? Encoding::Utf8 : Encoding::Legacy;
}

std::optional<Decoded> decode(std::span<const std::uint8_t> bytes, const std::string& legacy, std::string& storage) {
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto checked = [](std::string_view text, Encoding e) -> std::optional<Decoded> {
        if (!onlyTextControls(text)) return std::nullopt;
        return Decoded{text, e};
    };
    if (raw.starts_with("\xFF\xFE") || raw.starts_with("\xFE\xFF")) {
        const bool big = raw[0] == '\xFE';
        fromUtf16(bytes.subspan(2), big, false, storage);
        return checked(storage, big ? Encoding::Utf16be : Encoding::Utf16le);
    }
    if (raw.starts_with("\x84\x31\x95\x33")) {
        if (!fromCodePage(raw.substr(4), "GB18030", storage)) return std::nullopt;
        return checked(storage, Encoding::Gb18030);
    }
    if (raw.find('\0') != std::string_view::npos) {
        bool big = false;
        if (!fromUnmarkedUtf16(bytes, storage, big)) return std::nullopt;
        return checked(storage, big ? Encoding::Utf16be : Encoding::Utf16le);
    }
    // 8-bit text: a control character is one in every code page tried here.
    if (!onlyTextControls(raw)) return std::nullopt;
    if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    if (validUtf8(raw)) return Decoded{raw, Encoding::Utf8};
    if (!fromCodePage(raw, legacy.c_str(), storage)) return std::nullopt;
    return checked(storage, Encoding::Legacy);
}

}  // namespace text
