#pragma once
// The one home of two small text helpers the whole system shares. Names of members,
// classes, fields, sheets, streams and database kinds compare without regard to ASCII
// letter case, as automation names do; other characters compare exactly. Values are
// trimmed of ordinary spaces (U+0020) only, as the value tests and conversions expect.
#include <string>
#include <string_view>

namespace com {

// A-Z to a-z; every other code unit (including non-ASCII) unchanged.
template <class Char>
constexpr Char asciiLower(Char c) {
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

// a-z to A-Z; every other character unchanged.
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Equal when they differ at most in the case of ASCII letters. The UTF-16 form compares a
// stored name with an ASCII one code unit by code unit (a non-ASCII unit never matches).
inline bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

inline bool equalsAsciiNoCase(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(static_cast<char16_t>(static_cast<unsigned char>(b[i])))) return false;
    return true;
}

inline bool startsWithAsciiNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsAsciiNoCase(s.substr(0, prefix.size()), prefix);
}

inline std::string asciiLowered(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = asciiLower(c);
    return r;
}

// Leading and trailing ordinary spaces (U+0020) removed; tabs, no-break spaces and
// ideographic spaces stay.
constexpr std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace com
