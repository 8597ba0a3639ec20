#include "excel/text/TextReader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <vector>

#include "com/AsciiText.h"
#include "excel/cells/ReadError.h"
#include "excel/cells/Sheet.h"
#include "excel/text/Separator.h"
#include "excel/text/TextDecoding.h"
#include "excel/zipxml/ParseThreads.h"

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

namespace {

// Parses the records of `s` (whole records: it ends after a line end, or where the text ends),
// their rows numbered from 0: `field(row, column, text)` for each field, `recordEnd(at, row)`
// after each line end, `at` where the next record starts. Returns the records begun.
template <typename Field, typename RecordEnd>
std::uint32_t parseRecords(std::string_view s, char sep, std::uint32_t maxRows, Field&& field, RecordEnd&& recordEnd) {
    std::string quoted;
    std::uint32_t row = 0, column = 0;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n && row < maxRows) {
        if (s[i] == '"') {
            // Quoted: up to the closing quote, "" for a quote; what follows it up to the
            // separator is kept too, as the spreadsheet does.
            quoted.clear();
            ++i;
            for (;;) {
                std::size_t q = s.find('"', i);
                if (q == std::string_view::npos) {
                    quoted.append(s.substr(i));
                    i = n;
                    break;
                }
                quoted.append(s.substr(i, q - i));
                i = q + 1;
                if (i < n && s[i] == '"') {
                    quoted += '"';
                    ++i;
                    continue;
                }
                break;
            }
            while (i < n && s[i] != sep && s[i] != '\n' && s[i] != '\r') quoted += s[i++];
            field(row, column, std::string_view(quoted));
        } else {
            std::size_t start = i;
            while (i < n && s[i] != sep && s[i] != '\n' && s[i] != '\r') ++i;
            field(row, column, s.substr(start, i - start));
        }
        if (i >= n) return row + 1;
        if (s[i] == sep) {
            ++i;
            ++column;
            if (i == n) return row + 1;
            continue;
        }
        // End of the record: CR LF, LF or CR.
        if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') ++i;
        ++i;
        ++row;
        column = 0;
        recordEnd(i, row);
    }
    return row;
}

// Texts of more than this are read in chunks of about this size on several cores, each a
// run of whole records, their cells joined in order.
constexpr std::size_t kChunkBytes = std::size_t{1} << 19;

// Where the chunks of `s` start, about `chunkBytes` apart, each at a record's start. Without
// a quote in the text a record ends at every line end; with quotes the records are found as
// the reading finds them, a quoted field holding line breaks.
std::vector<std::size_t> chunkStarts(std::string_view s, char sep, std::size_t chunkBytes) {
    std::vector<std::size_t> starts{0};
    if (s.find('"') == std::string_view::npos) {
        for (std::size_t at = chunkBytes; at < s.size();) {
            std::size_t lf = s.find_first_of("\r\n", at);
            if (lf == std::string_view::npos) break;
            if (s[lf] == '\r' && lf + 1 < s.size() && s[lf + 1] == '\n') ++lf;
            if (lf + 1 >= s.size()) break;
            starts.push_back(lf + 1);
            at = lf + 1 + chunkBytes;
        }
        return starts;
    }
    std::size_t next = chunkBytes;
    parseRecords(
        s, sep, std::numeric_limits<std::uint32_t>::max(), [](std::uint32_t, std::uint32_t, std::string_view) {},
        [&](std::size_t at, std::uint32_t) {
            if (at >= next && at < s.size()) {
                starts.push_back(at);
                next = at + chunkBytes;
            }
        });
    return starts;
}

struct TextChunk {
    std::unique_ptr<cells::StringPool> strings = std::make_unique<cells::StringPool>();
    std::unique_ptr<cells::Sheet> sheet;
    std::uint32_t rows = 0;
    std::size_t bytes = 0;  // of the text it was parsed from
};

// The mapped file's pages of a part read already (where the text is read in place).
void release(const book::FileBytes* file, std::string_view part) {
    if (file) file->release({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
}

TextChunk parseChunk(std::string_view s, char sep, std::uint32_t maxRows, std::uint32_t maxColumns,
                     const com::LocaleInfo& locale, const book::FileBytes* file) {
    TextChunk c;
    c.sheet = std::make_unique<cells::Sheet>("", c.strings.get(), maxRows, maxColumns);
    cells::Sheet& sheet = *c.sheet;
    cells::StringPool& pool = *c.strings;
    c.rows = parseRecords(
        s, sep, maxRows,
        [&](std::uint32_t row, std::uint32_t column, std::string_view f) {
            addField(sheet, pool, row, column, f, locale);
        },
        [](std::size_t, std::uint32_t) {});
    c.sheet->finish();
    c.bytes = s.size();
    release(file, s);
    return c;
}

std::unique_ptr<book::Book> readText(std::span<const std::uint8_t> bytes, const std::string& sheetName,
                                     const com::LocaleInfo& locale, const std::string& legacy, std::size_t chunkBytes,
                                     const book::FileBytes* file) {
    std::string converted;
    std::optional<Decoded> decoded = decode(bytes, legacy, converted);
    if (!decoded) throw ReadError(ErrorKind::NotAWorkbook, "neither a workbook nor text");
    const std::string_view s = decoded->text;
    const char sep = sniffSeparator(s);
    auto b = std::make_unique<book::Book>(book::Format::Text);
    cells::Sheet& sheet = b->addSheet(sheetName);
    cells::StringPool& pool = b->strings();
    const std::uint32_t maxRows = b->maxRows(), maxColumns = b->maxColumns();

    const bool cut = chunkBytes != 0 || s.size() > 2 * kChunkBytes;
    const std::vector<std::size_t> starts =
        cut ? chunkStarts(s, sep, chunkBytes != 0 ? chunkBytes : kChunkBytes) : std::vector<std::size_t>{0};
    if (starts.size() == 1) {
        parseRecords(
            s, sep, maxRows,
            [&](std::uint32_t row, std::uint32_t column, std::string_view f) {
                addField(sheet, pool, row, column, f, locale);
            },
            [](std::size_t, std::uint32_t) {});
        sheet.finish();
        pool.shrink();
        return b;
    }
    // The decoding and the cutting went over the whole text: none of it need stay in memory
    // until a chunk is parsed.
    release(file, s);
    // Each chunk into a sheet and a pool of its own, on as many threads at once as there are
    // cores the process may run on (on one core, one after the other), and joined in order as
    // soon as it and those before it are parsed, while the later ones are: its rows follow
    // those of the chunks before, its texts are appended to the book's pool. The pool is given
    // room at the first chunk for the texts the whole text would hold at its rate, and a tenth
    // more: a pool grown as the texts come holds up to twice them at its last growth, both the
    // old and the new buffer at once, and copies them once more to be trimmed. Room it does not
    // fill is never written, so takes no memory.
    std::uint64_t firstRow = 0;
    bool reserved = false;
    auto join = [&](TextChunk c) {
        if (!reserved) {
            reserved = true;
            const double scale = static_cast<double>(s.size()) / static_cast<double>(c.bytes) * 1.1;
            // No text is longer than the field it is read from, and none but the empty one
            // (index 0, never stored) takes less than a byte and its separator.
            const auto bytes = std::min<double>(static_cast<double>(c.strings->buffer().size()) * scale, s.size());
            const auto count = std::min<double>(static_cast<double>(c.strings->size()) * scale, s.size() / 2 + 1);
            pool.reserve(static_cast<std::size_t>(bytes), static_cast<std::size_t>(count));
        }
        const std::uint32_t base = pool.size();
        for (std::uint32_t t = 1; t < c.strings->size(); ++t) {
            pool.buffer() += c.strings->at(t);
            pool.commit();
        }
        c.strings.reset();
        for (const cells::StoredCell cell : c.sheet->cells()) {
            const std::uint64_t row = firstRow + cell.row();
            if (row >= maxRows) break;
            const std::uint32_t lo = cell.kind() == CellKind::Text && cell.lo != 0 ? base + cell.lo - 1 : cell.lo;
            sheet.add(static_cast<std::uint32_t>(row), cell.column(), cell.kind(), lo, cell.hi);
        }
        firstRow += c.rows;
    };
    auto pieceAt = [&](std::size_t k) {
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
        return s.substr(starts[k], end - starts[k]);
    };
    // Tests cut small texts into many chunks to have them parsed on threads even on one core.
    const std::size_t most = chunkBytes != 0 ? std::max(zipxml::partThreads(), 2u) : zipxml::partThreads();
    if (most == 1) {
        for (std::size_t k = 0; k < starts.size(); ++k)
            join(parseChunk(pieceAt(k), sep, maxRows, maxColumns, locale, file));
    } else {
        std::deque<std::future<TextChunk>> parsed;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            if (parsed.size() >= most) {
                join(parsed.front().get());
                parsed.pop_front();
            }
            parsed.push_back(std::async(std::launch::async, parseChunk, pieceAt(k), sep, maxRows, maxColumns,
                                        std::cref(locale), file));
        }
        for (; !parsed.empty(); parsed.pop_front()) join(parsed.front().get());
    }
    sheet.finish();
    return b;
}

}  // namespace

std::unique_ptr<book::Book> read(std::span<const std::uint8_t> bytes, const std::string& sheetName,
                                 const com::LocaleInfo& locale) {
    return readText(bytes, sheetName, locale, legacyEncoding(locale), 0, nullptr);
}

std::unique_ptr<book::Book> read(std::span<const std::uint8_t> bytes, const std::string& sheetName,
                                 const com::LocaleInfo& locale, const std::string& legacy, std::size_t chunkBytes) {
    return readText(bytes, sheetName, locale, legacy, chunkBytes, nullptr);
}

std::unique_ptr<book::Book> read(const book::FileBytes& file, const std::string& sheetName,
                                 const com::LocaleInfo& locale) {
    return readText(file.bytes(), sheetName, locale, legacyEncoding(locale), 0, &file);
}

}  // namespace text
