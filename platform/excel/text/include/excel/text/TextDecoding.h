#pragma once
// A text file's bytes as UTF-8, in the encoding the spreadsheet finds for them: the one a
// byte-order mark names (UTF-8, UTF-16LE, UTF-16BE, GB18030); UTF-16 without a mark,
// told by its zero bytes; UTF-8 when the bytes are valid UTF-8; else the legacy code page
// of the clerk's locale. Text holds no C0 control character other than tab, line feed,
// form feed and carriage return: bytes that do (a picture, a program, a database) are no
// text, whatever they decode to.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "com/Locale.h"

namespace text {

enum class Encoding { Utf8, Utf16le, Utf16be, Gb18030, Legacy };

struct Decoded {
    std::string_view text;  // the bytes themselves or `storage`
    Encoding encoding = Encoding::Utf8;
};

// The text, or nullopt when the bytes are not text. `legacy` is the iconv name of the code
// page tried after UTF-8; `storage` holds the converted text where the bytes are not
// UTF-8 already.
std::optional<Decoded> decode(std::span<const std::uint8_t> bytes, const std::string& legacy, std::string& storage);

// The encoding decode() reads `bytes` in, found without converting them (Legacy: the
// bytes are neither marked, nor UTF-16, nor valid UTF-8); whether they are text at all
// is not looked at.
Encoding encodingOf(std::span<const std::uint8_t> bytes);

// The legacy code page (an iconv name) of a locale name such as "de_DE.ISO-8859-15@euro":
// the code set the name carries when it is not UTF-8; GB18030 for Chinese; the Windows
// code page of the language elsewhere (Windows-1252 for the Western ones and any other).
std::string legacyEncodingOf(std::string_view localeName);

// That of the clerk: on Windows the ANSI code page; elsewhere the code set the environment's
// character locale (LC_ALL, LC_CTYPE, LANG) names, or else that of `locale`'s language.
std::string legacyEncoding(const com::LocaleInfo& locale);

// Whether `s` holds no C0 control character other than tab, line feed, form feed and
// carriage return.
bool onlyTextControls(std::string_view s);

}  // namespace text
