#pragma once
// Text of BIFF5 and older files is in the workbook's code page; BIFF8 text is UTF-16
// or its low-byte "compressed" form. Everything leaves here as UTF-8.
#include <cstdint>
#include <string>

#include <cstddef>

namespace cells {

void appendUtf8(std::string& out, char32_t c);
// UTF-16LE to UTF-8; an unpaired surrogate becomes U+FFFD.
void appendUtf16le(std::string& out, const std::uint8_t* p, std::size_t units);
// Compressed BIFF8 characters: each byte is a UTF-16 unit below 256.
void appendLatin1(std::string& out, const std::uint8_t* p, std::size_t n);

// Converts 8-bit text of one code page through iconv; one converter per workbook.
class CodePageDecoder {
public:
    CodePageDecoder();
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    // Sets the code page from a CODEPAGE record value; unknown values keep the default.
    void setCodePage(std::uint16_t codePage);
    void append(std::string& out, const std::uint8_t* p, std::size_t n);

private:
    void close();
    void* cd_ = nullptr;  // iconv_t, or none for Latin-1/UTF-16 pages
    std::uint16_t codePage_ = 1252;
    bool utf16_ = false;
};

// The iconv name of a Windows code page number, or empty for one we do not know.
std::string iconvName(std::uint16_t codePage);

}  // namespace cells
