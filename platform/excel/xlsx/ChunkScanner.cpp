#include "ChunkScanner.h"

#include <array>
#include <cstdint>

#include "SharedStringsHandler.h"
#include "SheetHandler.h"

namespace xlsx {

namespace {

// What a byte of character data is to the scanner.
enum : std::uint8_t { kPlain = 0, kMarkup, kEntity, kGreater, kReturn, kHigh, kForbidden };

constexpr std::array<std::uint8_t, 256> textClasses() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = kForbidden;
    t['\t'] = kPlain;
    t['\n'] = kPlain;
    t['\r'] = kReturn;
    t['<'] = kMarkup;
    t['&'] = kEntity;
    t['>'] = kGreater;
    for (int c = 0x80; c < 0x100; ++c) t[c] = kHigh;
    return t;
}
constexpr std::array<std::uint8_t, 256> kText = textClasses();

// Names the scanner reads: [prefix:]local, each an ASCII letter or '_' and then letters,
// digits, '.', '-' or '_'. Every such name is an XML name; others go to the parser.
constexpr std::array<std::uint8_t, 256> nameClasses() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[c] = 2;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = 2;
    t['_'] = 2;
    for (int c = '0'; c <= '9'; ++c) t[c] = 1;
    t['.'] = 1;
    t['-'] = 1;
    return t;
}
constexpr std::array<std::uint8_t, 256> kName = nameClasses();

inline std::uint8_t byteOf(const char* p) { return static_cast<std::uint8_t>(*p); }
inline bool space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// The end of the name at `p`, with `colon` at its prefix's colon (or null); null where no
// name the scanner reads is there.
const char* scanName(const char* p, const char* end, const char*& colon) {
    colon = nullptr;
    if (p == end || kName[byteOf(p)] != 2) return nullptr;
    for (++p; p != end && kName[byteOf(p)]; ++p) {
    }
    if (p != end && *p == ':') {
        colon = p++;
        if (p == end || kName[byteOf(p)] != 2) return nullptr;
        for (++p; p != end && kName[byteOf(p)]; ++p) {
        }
        if (p != end && *p == ':') return nullptr;
    }
    return p;
}

// The length of the UTF-8 sequence of a character XML allows at `p` (a byte from 0x80), or
// 0: overlong forms, surrogates, U+FFFE and U+FFFF, and anything past U+10FFFF are not.
std::size_t utf8Length(const char* at, const char* end) {
    const auto* p = reinterpret_cast<const unsigned char*>(at);
    const auto n = static_cast<std::size_t>(end - at);
    auto follows = [&](std::size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    const unsigned c = p[0];
    if (c >= 0xC2 && c <= 0xDF) return follows(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!follows(1) || !follows(2)) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0;
        if (c == 0xED && p[1] >= 0xA0) return 0;
        if (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!follows(1) || !follows(2) || !follows(3)) return 0;
        if (c == 0xF0 && p[1] < 0x90) return 0;
        if (c == 0xF4 && p[1] >= 0x90) return 0;
        return 4;
    }
    return 0;
}

bool xmlChar(std::uint32_t v) {
    return v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD) ||
           (v >= 0x10000 && v <= 0x10FFFF);
}

std::size_t putUtf8(std::uint32_t v, char* out) {
    if (v < 0x80) {
        out[0] = static_cast<char>(v);
        return 1;
    }
    if (v < 0x800) {
        out[0] = static_cast<char>(0xC0 | (v >> 6));
        out[1] = static_cast<char>(0x80 | (v & 0x3F));
        return 2;
    }
    if (v < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (v >> 12));
        out[1] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (v & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (v >> 18));
    out[1] = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (v & 0x3F));
    return 4;
}

// The entity or character reference at `p` ('&'): its text into `out` (`n` bytes) and the
// byte after its ';', or null where it is none the scanner reads (an undefined entity, a
// reference to a character XML does not allow, one written longer than this reads).
const char* entity(const char* p, const char* end, char* out, std::size_t& n) {
    const char* semi = p + 1;
    const char* limit = end - p > 16 ? p + 16 : end;
    while (semi != limit && *semi != ';') ++semi;
    if (semi == limit) return nullptr;
    const std::string_view name(p + 1, static_cast<std::size_t>(semi - p - 1));
    n = 1;
    if (name == "lt")
        out[0] = '<';
    else if (name == "gt")
        out[0] = '>';
    else if (name == "amp")
        out[0] = '&';
    else if (name == "quot")
        out[0] = '"';
    else if (name == "apos")
        out[0] = '\'';
    else if (name.size() >= 2 && name[0] == '#') {
        std::uint32_t v = 0;
        const bool hex = name[1] == 'x';
        std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return nullptr;
        for (char c : digits) {
            int d = c >= '0' && c <= '9' ? c - '0'
                : !hex                   ? -1
                : c >= 'a' && c <= 'f'   ? c - 'a' + 10
                : c >= 'A' && c <= 'F'   ? c - 'A' + 10
                                         : -1;
            if (d < 0) return nullptr;
            v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            if (v > 0x10FFFF) return nullptr;
        }
        if (!xmlChar(v)) return nullptr;
        n = putUtf8(v, out);
    } else {
        return nullptr;
    }
    return semi + 1;
}

constexpr std::size_t kDepth = 32;
constexpr std::size_t kAttributes = 32;

}  // namespace

bool utf8Header(std::string_view s) {
    if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
    if (s.empty() || s[0] == '\0' || s[0] == '\xFE' || s[0] == '\xFF') return false;
    if (!s.starts_with("<?xml") || s.size() < 6 || !space(s[5])) return true;
    const std::string_view decl = s.substr(0, s.find("?>"));
    const std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return true;
    std::size_t i = at + 8;
    while (i < decl.size() && space(decl[i])) ++i;
    if (i == decl.size() || decl[i] != '=') return false;
    ++i;
    while (i < decl.size() && space(decl[i])) ++i;
    if (i == decl.size() || (decl[i] != '"' && decl[i] != '\'')) return false;
    const char quote = decl[i++];
    const std::size_t close = decl.find(quote, i);
    if (close == std::string_view::npos) return false;
    const std::string_view name = decl.substr(i, close - i);
    if (name.size() != 5) return false;
    for (std::size_t k = 0; k < 5; ++k) {
        char c = name[k];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != "UTF-8"[k]) return false;
    }
    return true;
}

template <class Handler>
typename ChunkScanner<Handler>::Result ChunkScanner<Handler>::scan(std::string_view body) {
    const char* const begin = body.data();
    const char* const end = begin + body.size();
    const char* p = begin;
    std::string_view open[kDepth];  // the names of the elements open, as written
    std::size_t depth = 0;
    const Result gaveUp{0, false};
    // The scanner reads no namespace declaration, so a name's namespace is what the opening
    // tags left in scope: unprefixed names all alike, and one prefix kept at hand.
    const bool plainOwn = h_.owns("x");
    std::string_view knownPrefix;
    bool prefixKnown = false, prefixOwn = false;
    auto owns = [&](std::string_view name, const char* colon) {
        if (!colon) return plainOwn;
        const std::string_view prefix(name.data(), static_cast<std::size_t>(colon - name.data()));
        if (!prefixKnown || prefix != knownPrefix) {
            knownPrefix = prefix;
            prefixOwn = h_.owns(name);
            prefixKnown = true;
        }
        return prefixOwn;
    };

    for (;;) {
        // Character data up to the next tag.
        const char* run = p;
        while (p != end) {
            const std::uint8_t k = kText[byteOf(p)];
            if (k == kPlain) {
                ++p;
                continue;
            }
            if (k == kMarkup) break;
            if (k == kGreater) {
                if (p - run >= 2 && p[-1] == ']' && p[-2] == ']') return gaveUp;
                ++p;
                continue;
            }
            if (k == kHigh) {
                const std::size_t n = utf8Length(p, end);
                if (n == 0) return gaveUp;
                p += n;
                continue;
            }
            if (k == kForbidden) return gaveUp;
            if (p != run) h_.text(run, static_cast<std::size_t>(p - run));
            if (k == kReturn) {
                // A line end is one line feed, as the parser passes it on.
                h_.text("\n", 1);
                ++p;
                if (p != end && *p == '\n') ++p;
            } else {
                char decoded[4];
                std::size_t n = 0;
                const char* after = entity(p, end, decoded, n);
                if (!after) return gaveUp;
                h_.text(decoded, n);
                p = after;
            }
            run = p;
        }
        if (p != run) h_.text(run, static_cast<std::size_t>(p - run));
        if (p == end) break;

        // A tag. What the scanner does not read at the container's own level is left to the
        // parser from the tag's first byte; inside an element, the chunk goes to the parser.
        const char* const tag = p;
        const Result leave{static_cast<std::size_t>(tag - begin), true};
        auto trouble = [&] { return depth == 0 ? leave : gaveUp; };
        if (tag + 1 == end) return trouble();
        const char* colon = nullptr;
        if (tag[1] == '/') {
            const char* nameEnd = scanName(tag + 2, end, colon);
            if (!nameEnd) return trouble();
            const char* q = nameEnd;
            while (q != end && space(*q)) ++q;
            if (q == end || *q != '>') return trouble();
            if (depth == 0) return leave;  // the container ends: the rest is the parser's
            const std::string_view name(tag + 2, static_cast<std::size_t>(nameEnd - tag - 2));
            if (open[depth - 1] != name) return gaveUp;
            --depth;
            if (owns(name, colon)) h_.endOwn(colon ? std::string_view(colon + 1, nameEnd - colon - 1) : name);
            p = q + 1;
            continue;
        }
        const char* nameEnd = scanName(tag + 1, end, colon);
        if (!nameEnd) return trouble();
        const std::string_view name(tag + 1, static_cast<std::size_t>(nameEnd - tag - 1));
        std::string_view r, s, t;
        // The attributes' names so far, to find one given twice (left unset: this is per tag).
        const char* namesAt[kAttributes];
        std::size_t namesSize[kAttributes];
        std::size_t count = 0;
        bool empty = false;
        const char* q = nameEnd;
        for (;;) {
            const char* gap = q;
            while (q != end && space(*q)) ++q;
            if (q == end) return trouble();
            if (*q == '>') {
                ++q;
                break;
            }
            if (*q == '/') {
                if (q + 1 == end || q[1] != '>') return trouble();
                q += 2;
                empty = true;
                break;
            }
            if (q == gap) return trouble();  // attributes are set apart by white space
            const char* attributeColon;
            const char* attributeEnd = scanName(q, end, attributeColon);
            if (!attributeEnd) return trouble();
            const std::string_view attribute(q, static_cast<std::size_t>(attributeEnd - q));
            // A namespace declaration changes what the names below mean: the parser's.
            if (attribute.starts_with("xmlns") && (attribute.size() == 5 || attribute[5] == ':')) return trouble();
            if (count == kAttributes) return trouble();
            for (std::size_t i = 0; i < count; ++i)
                if (attribute == std::string_view(namesAt[i], namesSize[i])) return trouble();
            namesAt[count] = attribute.data();
            namesSize[count++] = attribute.size();
            q = attributeEnd;
            while (q != end && space(*q)) ++q;
            if (q == end || *q != '=') return trouble();
            ++q;
            while (q != end && space(*q)) ++q;
            if (q == end || (*q != '"' && *q != '\'')) return trouble();
            const char quote = *q++;
            const char* value = q;
            // Printable ASCII only: white space in a value is normalised, an entity expanded,
            // by the parser; such values are rare enough to leave to it.
            for (; q != end && *q != quote; ++q) {
                const std::uint8_t b = byteOf(q);
                if (b < 0x20 || b >= 0x7F || b == '<' || b == '&') return trouble();
            }
            if (q == end) return trouble();
            const std::string_view v(value, static_cast<std::size_t>(q - value));
            ++q;
            if (attribute.size() == 1) {
                if (attribute[0] == 'r')
                    r = v;
                else if (attribute[0] == 's')
                    s = v;
                else if (attribute[0] == 't')
                    t = v;
            }
        }
        if (!empty && depth == kDepth) return trouble();
        const bool own = owns(name, colon);
        const std::string_view local = colon ? std::string_view(colon + 1, nameEnd - colon - 1) : name;
        // A present attribute's view has data even when the value is empty.
        if (own) h_.startOwn(local, r, s, t);
        if (empty) {
            if (own) h_.endOwn(local);
        } else {
            open[depth++] = name;
        }
        p = q;
    }
    if (depth != 0) return gaveUp;
    return {body.size(), true};
}

template class ChunkScanner<SheetHandler>;
template class ChunkScanner<SharedStringsHandler>;

}  // namespace xlsx
