#include "excel/text/TextReader.h"

#include <cstring>

#include "com/AsciiText.h"
#include "excel/book/FileBytes.h"
#include "excel/cells/ReadError.h"
#include "excel/cells/Sheet.h"
#include "excel/text/Separator.h"
#include "excel/text/TextDecoding.h"

namespace text {

using cells::CellKind;
using cells::ErrorKind;
using cells::ReadError;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leading zeros ("000123", "-0012") or more than 15 significant digits: the number
// the spreadsheet would make of it is not what the field says.
bool codeLike(std::string_view f) {
    std::size_t i = 0;
    while (i < f.size() && f[i] == ' ') ++i;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
    if (i + 1 < f.size() && f[i] == '0' && isDigit(f[i + 1])) return true;
    int significant = 0;
    bool started = false;
    for (; i < f.size(); ++i) {
        char c = f[i];
        if (c == 'e' || c == 'E') break;
        if (!isDigit(c)) continue;
        if (c != '0') started = true;
        if (started) ++significant;
    }
    return significant > 15;
}

// An apostrophe before = + - @, a tab or a CR (after any further apostrophes) is the guard
// a careful writer (our rejects file among them) puts before a text that a spreadsheet
// would otherwise evaluate as a formula: the text is what follows the apostrophe.
bool guardedFormula(std::string_view f) {
    const std::size_t at = f.find_first_not_of('\'');
    return at != std::string_view::npos && std::string_view("=+-@\t\r").find(f[at]) != std::string_view::npos;
}

}  // namespace

void addField(cells::Sheet& sheet, cells::StringPool& pool, std::uint32_t row, std::uint32_t column, std::string_view f,
              const com::LocaleInfo& locale) {
    if (f.empty()) return;
    auto text = [&] {
        pool.buffer().append(f);
        sheet.add(row, column, CellKind::Text, pool.commit());
    };
    if (f.front() == '\'' && guardedFormula(f)) {
        f.remove_prefix(1);
        return text();
    }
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
        if (com::equalsAsciiNoCase(f, "TRUE")) {
            sheet.add(row, column, CellKind::Boolean, 1);
            return;
        }
        if (com::equalsAsciiNoCase(f, "FALSE")) {
            sheet.add(row, column, CellKind::Boolean, 0);
            return;
        }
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

std::string sheetNameFor(const std::string& path) { return cells::cutSheetName(book::fileStem(path)); }

std::unique_ptr<book::Book> read(std::span<const std::uint8_t> bytes, const std::string& sheetName,
                                 const com::LocaleInfo& locale) {
    return read(bytes, sheetName, locale, legacyEncoding(locale));
}

std::unique_ptr<book::Book> read(std::span<const std::uint8_t> bytes, const std::string& sheetName,
                                 const com::LocaleInfo& locale, const std::string& legacy) {
    std::string converted;
    std::optional<Decoded> decoded = decode(bytes, legacy, converted);
    if (!decoded) throw ReadError(ErrorKind::NotAWorkbook, "neither a workbook nor text");
    const std::string_view s = decoded->text;
    const char sep = sniffSeparator(s);
    auto b = std::make_unique<book::Book>(book::Format::Text);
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
            while (i < n && s[i] != sep && s[i] != '\n' && s[i] != '\r') field += s[i++];
        } else {
            std::size_t start = i;
            while (i < n && s[i] != sep && s[i] != '\n' && s[i] != '\r') ++i;
            field.assign(s.substr(start, i - start));
        }
        addField(sheet, pool, row, column, field, locale);
        if (i >= n) break;
        if (s[i] == sep) {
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

}  // namespace text
