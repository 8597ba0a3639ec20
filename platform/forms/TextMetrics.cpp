/*
 * Measures text in twips and handles the ampersand markers of captions. measureText() uses the
 * installed measurer, or fixed cells when there is none, and the fixed cells rest on the UTF-8
 * decoder here.
 */
#include "forms/TextMetrics.h"

#include <algorithm>
#include <cmath>

#include "com/AsciiText.h"

namespace forms {

namespace {
TextMeasurer& current() {
    static TextMeasurer m;
    return m;
}

bool isFullWidth(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2010 && c <= 0x2027) || (c >= 0x2E80 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
}
}  // namespace

// Needs pos < s.size(). It moves pos forward by at least one byte even on bad input, so loops over
// a text end.
char32_t nextCodePoint(std::string_view s, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b = byte(pos);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra == 0) {
        ++pos;
        return b;
    }
    // pos + extra is the sequence's last byte; a stray or cut-off lead byte yields U+FFFD and uses
    // up one byte.
    if (extra < 0 || pos + static_cast<std::size_t>(extra) >= s.size()) {
        ++pos;
        return 0xFFFD;
    }
    char32_t c = extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int i = 1; i <= extra; ++i) {
        unsigned char t = byte(pos + static_cast<std::size_t>(i));
        if ((t & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E4 B8 AD goes 4, 0x138, 0x4E2D.
        c = (c << 6) | (t & 0x3F);
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return c;
}

TextExtent fixedCellExtent(const Font& font, std::string_view text) {
    // One em of a 9 pt font is 180 twips (12 pixels at 96 dpi).
    const double em = font.size * 20.0;
    double widest = 0, line = 0;
    int lines = 1;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = nextCodePoint(text, pos);
        // Skipping the carriage return makes CR LF count as one line break.
        if (c == '\r') continue;
        if (c == '\n') {
            widest = std::max(widest, line);
            line = 0;
            ++lines;
            continue;
        }
        // At 9 pt, a full-width character adds 180 twips and any other 90, so one of each makes
        // 270.
        line += isFullWidth(c) ? em : em / 2;
    }
    widest = std::max(widest, line);
    // Bold text comes out a little wider.
    if (font.bold && widest > 0) widest += em / 3;
    return {static_cast<int>(std::lround(widest)), static_cast<int>(std::lround(em * lines))};
}

TextExtent measureText(const Font& font, std::string_view text) {
    const TextMeasurer& m = current();
    return m ? m(font, text) : fixedCellExtent(font, text);
}

// Returns the previous measurer so a caller can put it back; an empty one brings back the fixed
// cells.
TextMeasurer setTextMeasurer(TextMeasurer measurer) {
    TextMeasurer old = std::move(current());
    current() = std::move(measurer);
    return old;
}

std::string stripMnemonic(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Skips the marker and copies the next character unexamined: "&File" gives "File", "A&&B"
        // gives "A&B", and a trailing ampersand is dropped.
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        else if (text[i] == '&')
            continue;
        out += text[i];
    }
    return out;
}

char mnemonicOf(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        char c = text[i + 1];
        // A doubled ampersand is a literal one, so both are passed over: "A && &B" yields b.
        if (c == '&') {
            ++i;
            continue;
        }
        return com::asciiLower(c);
    }
    return 0;
}

}  // namespace forms
