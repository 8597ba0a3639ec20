#include "excel/csv/CsvReader.h"

#include <iconv.h>

#include <cstring>

#include "com/AsciiText.h"
#include "excel/book/FileBytes.h"
#include "excel/cells/Sheet.h"
#include "excel/cells/ReadError.h"

namespace csv {

using cells::CellKind;
using cells::ErrorKind;
using cells::ReadError;

namespace {

// The check has to be strict because decode tries UTF-8 first: bytes wrongly accepted here would
// not reach the GB18030 conversion.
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
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (end - p <= n) return false;
        // Keeps the payload bits of the lead byte: for C3 A9, n is 1, v starts as 3, and the
        // second byte makes it 0xE9.
        std::uint32_t v = c & (0x3F >> n);
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            v = (v << 6) | (p[i] & 0x3F);
        }
        // min refuses a character written in more bytes than it needs, such as C0 80 for 0;
        // surrogates and values above 0x10FFFF are not characters either.
        if (v < min || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) return false;
        p += n + 1;
    }
    return true;
}

// GB18030 to UTF-8; false when the bytes are not GB18030.
bool fromGb18030(std::string_view in, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", "GB18030");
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
                // resize may move the buffer, so the write position is saved as an offset and
                // rebuilt; src and srcLeft already stand after the converted part, and the loop
                // resumes there.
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

// The text as UTF-8, or false when it is not text.
bool decode(std::span<const std::uint8_t> bytes, std::string& out, std::string_view& view) {
    // view ends up pointing into bytes or into out, so both must outlive its use. The byte-order
    // mark is removed so that it does not end up in the first field.
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (raw.find('\0') != std::string_view::npos) return false;
    if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    if (validUtf8(raw)) {
        view = raw;
        return true;
    }
    if (!fromGb18030(raw, out)) return false;
    view = out;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leading zeros ("000123", "-0012") or more than 15 significant digits: the number
// the spreadsheet would make of it is not what the field says.
bool codeLike(std::string_view f) {
    std::size_t i = 0;
    while (i < f.size() && f[i] == ' ') ++i;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
    // A digit must follow the zero, so "0" and "0.5" stay numbers.
    if (i + 1 < f.size() && f[i] == '0' && isDigit(f[i + 1])) return true;
    int significant = 0;
    bool started = false;
    for (; i < f.size(); ++i) {
        char c = f[i];
        if (c == 'e' || c == 'E') break;
        if (!isDigit(c)) continue;
        // Zeros count once a nonzero digit has been seen: "0.00120" has three significant digits,
        // while "1234567890123456" has 16 and stays text.
        if (c != '0') started = true;
        if (started) ++significant;
    }
    return significant > 15;
}

}  // namespace

void addField(cells::Sheet& sheet, cells::StringPool& pool, std::uint32_t row, std::uint32_t column, std::string_view f,
              const com::LocaleInfo& locale) {
    if (f.empty()) return;
    auto text = [&] {
        pool.buffer().append(f);
        sheet.add(row, column, CellKind::Text, pool.commit());
    };
    // No number or date is written in 64 characters or more; a long field is text without
    // being tried as one.
    if (f.size() >= 64) return text();
    char first = f.front();
    bool numeric = isDigit(first) || first == '-' || first == '+' || first == '.' || first == ' ' || first == '(' ||
        static_cast<unsigned char>(first) >= 0x80 || first == '$';
    if (numeric) {
        if (auto d = com::parseNumber(f, locale)) {
            if (codeLike(f)) return text();
            sheet.addNumber(row, column, CellKind::Number, *d);
            return;
        }
        if (f.size() > 1 && f.back() == '%') {
            if (auto d = com::parseNumber(f.substr(0, f.size() - 1), locale)) {
                if (codeLike(f)) return text();
                sheet.addNumber(row, column, CellKind::Number, *d / 100);
                return;
            }
        }
        if (auto d = com::parseDate(f, locale)) {
            sheet.addNumber(row, column, CellKind::Date, *d);
            return;
        }
    } else if (first == '#') {
        if (int code = book::errorCodeOfText(f)) {
            sheet.add(row, column, CellKind::Error, static_cast<std::uint32_t>(code));
            return;
        }
    } else if (f.size() == 4 || f.size() == 5) {
        if (com::equalsAsciiNoCase(f, "TRUE")) return sheet.add(row, column, CellKind::Boolean, 1);
        if (com::equalsAsciiNoCase(f, "FALSE")) return sheet.add(row, column, CellKind::Boolean, 0);
    }
    if (!numeric && first != '=') {
        // Dates with month names ("30-Jun-2005") start with a letter.
        if (auto d = com::parseDate(f, locale)) {
            sheet.addNumber(row, column, CellKind::Date, *d);
            return;
        }
    }
    text();
}

bool looksLikeText(std::span<const std::uint8_t> bytes) {
    std::string out;
    std::string_view view;
    return decode(bytes, out, view);
}

std::string sheetNameFor(const std::string& path) { return cells::cutSheetName(book::fileStem(path)); }

std::unique_ptr<book::Book> read(std::span<const std::uint8_t> bytes, const std::string& sheetName,
                                 const com::LocaleInfo& locale) {
    std::string converted;
    std::string_view s;
    if (!decode(bytes, converted, s)) throw ReadError(ErrorKind::NotAWorkbook, "neither a workbook nor text");
    auto b = std::make_unique<book::Book>(book::Format::Csv);
    cells::Sheet& sheet = b->addSheet(sheetName);
    cells::StringPool& pool = b->strings();
    const std::uint32_t maxRows = b->maxRows();

    std::string field;
    std::uint32_t row = 0, column = 0;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n && row < maxRows) {
        field.clear();
        if (s[i] == '"') {
            // Quoted: up to the closing quote, "" for a quote; what follows it up to the
            // separator is kept too, as the spreadsheet does.
            ++i;
            for (;;) {
                std::size_t q = s.find('"', i);
                if (q == std::string_view::npos) {
                    field.append(s.substr(i));
                    i = n;
                    break;
                }
                field.append(s.substr(i, q - i));
                i = q + 1;
                if (i < n && s[i] == '"') {
                    field += '"';
                    ++i;
                    continue;
                }
                break;
            }
            while (i < n && s[i] != ',' && s[i] != '\n' && s[i] != '\r') field += s[i++];
        } else {
            std::size_t start = i;
            while (i < n && s[i] != ',' && s[i] != '\n' && s[i] != '\r') ++i;
            field.assign(s.substr(start, i - start));
        }
        addField(sheet, pool, row, column, field, locale);
        if (i >= n) break;
        if (s[i] == ',') {
            ++i;
            ++column;
            if (i == n) break;
            continue;
        }
        // End of the record: CR LF, LF or CR.
        if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') ++i;
        ++i;
        ++row;
        column = 0;
    }
    sheet.finish();
    pool.shrink();
    return b;
}

}  // namespace csv
