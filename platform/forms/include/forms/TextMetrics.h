#pragma once
// Text extents for labels that size themselves to their text. The model asks the
// installed measurer; without a display a fixed-cell metric stands in (a full-width
// character is one em, anything else half an em), which is what a 9 pt CJK system
// font gives on a 96 dpi screen.
#include <functional>
#include <string>
#include <string_view>

#include "forms/Font.h"

namespace forms {

struct TextExtent {
    int width = 0;   // twips
    int height = 0;  // twips
};

using TextMeasurer = std::function<TextExtent(const Font&, std::string_view)>;

// Extent of a (possibly multi-line) text in the font.
TextExtent measureText(const Font& font, std::string_view text);
// Installs a measurer (nullptr restores the fixed-cell one); returns the previous one.
TextMeasurer setTextMeasurer(TextMeasurer measurer);
TextExtent fixedCellExtent(const Font& font, std::string_view text);

// The text as shown when '&' marks an access key: "&S" shows "S", "&&" shows "&".
std::string stripMnemonic(std::string_view text);
// The access key a text marks (lower-case ASCII), or 0.
char mnemonicOf(std::string_view text);

// Decodes one UTF-8 code point at pos (advancing pos); malformed bytes give U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

}  // namespace forms
