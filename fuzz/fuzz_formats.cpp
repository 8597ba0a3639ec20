// Fuzz target for the readers of .xlsx, .xlsb, .ods and text (comma, tab or semicolon
// separated, in any of the encodings it tells), and of encrypted packages. The first byte
// picks what the rest is: 'x' a worksheet's XML, 'b' a binary worksheet's records and 'o' an
// OpenDocument content.xml, each packed into an otherwise fixed package (so that mutations
// reach the sheet, not only the zip's checksums); 'c' text read under a Chinese locale and
// 'd' under a German one. Upper case takes the readers' chunked reading, which cuts a large
// part at its rows (or a text at its records) and parses the chunks on several threads: the
// next byte picks a chunk of a few bytes to a few KB, so that a small input is cut many
// times; then 'X' a worksheet's XML, 'S' the shared strings' XML, 'O' a content.xml, 'T'
// text, 'W' a whole package (or encrypted package); 'R' a worksheet's XML as 'X' and 'Q' the
// shared strings' XML as 'S', the chunks read by the chunk scanner and again by the XML
// parser alone, which must agree. Anything else goes whole through the
// package, encrypted-package and text readers. Any input must give a book or a ReadError:
// no crash, hang or runaway allocation; and a chunked reading gives what the reading in
// one pass gives (the same cells, or a ReadError from both).
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "com/Locale.h"
#include "excel/encryption/EncryptedPackage.h"
#include "excel/text/TextDecoding.h"
#include "excel/text/TextReader.h"
#include "excel/ods/OdsReader.h"
#include "excel/cells/ReadError.h"
#include "excel/xlsb/XlsbReader.h"
#include "excel/xlsx/XlsxReader.h"
#include "excel/zipxml/ZipArchive.h"
#include "StoredZip.h"

namespace {

using test_support::putLe16;
using test_support::putLe32;
using test_support::storedZip;

constexpr std::string_view kRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
constexpr std::string_view kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><workbookPr/>"
    "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
constexpr std::string_view kWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "styles\" Target=\"styles.xml\"/></Relationships>";
constexpr std::string_view kShared =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>a</t></si>"
    "<si><r><t>b</t></r><rPh><t>c</t></rPh></si></sst>";
constexpr std::string_view kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts>"
    "<numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts><cellXfs><xf numFmtId=\"0\"/>"
    "<xf numFmtId=\"14\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";
// The binary workbook's parts: BIFF12 records (type, size in seven-bit bytes, body).
std::string biff12(std::initializer_list<std::pair<unsigned, std::string>> records) {
    std::string out;
    for (const auto& [type, body] : records) {
        out += static_cast<char>((type & 0x7F) | (type >= 0x80 ? 0x80 : 0));
        if (type >= 0x80) out += static_cast<char>(type >> 7);
        std::size_t n = body.size();
        do {
            out += static_cast<char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
            n >>= 7;
        } while (n);
        out += body;
    }
    return out;
}
std::string wide(std::u16string_view s) {
    std::string out;
    putLe32(out, s.size());
    for (char16_t c : s) putLe16(out, c);
    return out;
}
std::string u32s(std::initializer_list<unsigned long> values) {
    std::string out;
    for (unsigned long v : values) putLe32(out, v);
    return out;
}
const std::string kXlsbWorkbook =
    biff12({{0x83, ""}, {0x99, u32s({0})}, {0x9C, u32s({0, 1}) + wide(u"rId1") + wide(u"S")}, {0x84, ""}});
const std::string kXlsbStyles = biff12({{0x2C, std::string("\xA4\x00", 2) + wide(u"yyyy-mm-dd")},
                                        {0x269, u32s({3})},
                                        {0x2F, std::string(16, '\0')},
                                        {0x2F, std::string("\0\0\x0E\0", 4) + std::string(12, '\0')},
                                        {0x2F, std::string("\0\0\xA4\0", 4) + std::string(12, '\0')},
                                        {0x26A, ""}});
const std::string kXlsbShared =
    biff12({{0x9F, u32s({2, 2})}, {0x13, std::string(1, '\0') + wide(u"a")}, {0x13, std::string(1, '\1') + wide(u"b") + u32s({0})}, {0xA0, ""}});
constexpr std::string_view kXlsbWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet1.bin\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "sharedStrings\" Target=\"sharedStrings.bin\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "styles\" Target=\"styles.bin\"/></Relationships>";
constexpr std::string_view kXlsbRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>";

constexpr std::string_view kOdsType = "application/vnd.oasis.opendocument.spreadsheet";

std::size_t touch(const book::Book& b) {
    std::size_t sum = 0;
    for (std::size_t s = 0; s < b.sheetCount(); ++s) {
        const cells::Sheet& sheet = b.sheet(s);
        b.findSheet(sheet.name());
        for (const cells::StoredCell& c : sheet.cells()) {
            cells::CellValue v = sheet.cell(c.row() + 1, c.column() + 1);
            sum += v.text.size() + static_cast<std::size_t>(v.kind);
        }
        sheet.cell(sheet.lastRow(), sheet.lastColumn() + 1);
    }
    return sum;
}

// Every sheet's name and every stored cell's place and value, to compare two readings by.
std::string contents(const book::Book& b) {
    std::string out;
    for (std::size_t s = 0; s < b.sheetCount(); ++s) {
        const cells::Sheet& sheet = b.sheet(s);
        out += sheet.name();
        out += '\0';
        for (const cells::StoredCell& c : sheet.cells()) {
            const cells::CellValue v = sheet.cell(c.row() + 1, c.column() + 1);
            std::uint64_t number;
            std::memcpy(&number, &v.number, sizeof number);
            out += std::to_string(c.row()) + ',' + std::to_string(c.column()) + ':' +
                   std::to_string(static_cast<int>(v.kind)) + ' ' + std::to_string(number) + ' ' +
                   std::to_string(v.boolean) + ' ' + std::to_string(v.error) + ' ';
            out += v.text;
            out += '\0';
        }
        out += '\n';
    }
    return out;
}

// A chunked reading that did not give what the reading in one pass gave: shown with
// QEL_FUZZ_SHOW set (replaying a finding), then a crash for the fuzzer to keep.
[[noreturn]] void differ(const char* what, const std::string& chunked, const std::string& whole) {
    if (std::getenv("QEL_FUZZ_SHOW")) {
        auto show = [](const std::string& s) {
            std::string out;
            for (char c : s) out += c == '\0' ? '|' : c;
            return out;
        };
        std::fprintf(stderr, "%s\nchunked:\n%s\nwhole:\n%s\n", what, show(chunked).c_str(), show(whole).c_str());
    }
    __builtin_trap();
}

// The fixed sheet the shared strings are read beside: a text cell for each of the first few.
constexpr std::string_view kSheetOfStrings =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
    "<c r=\"C1\" t=\"s\"><v>2</v></c></row></sheetData></worksheet>";

// The chunk size a byte picks: 16 bytes to 2 KB.
std::size_t chunkOf(char selector) { return std::size_t{16} << (static_cast<unsigned char>(selector) & 7); }

// `chunkBytes` 0 reads as a user's reading does; `scanChunks` false leaves a chunk's rows
// and shared strings to the XML parser alone.
std::unique_ptr<book::Book> readPackage(std::string_view bytes, std::size_t chunkBytes = 0, bool scanChunks = true) {
    std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // Tighter bounds than a user's, so that every input runs in bounded time under the
    // sanitizers; the bounds themselves are tested with the real ones.
    zipxml::ZipArchive archive(span, {std::uint64_t{16} << 20, std::uint64_t{1} << 20, 500});
    if (const std::string main = xlsx::workbookPart(archive); !main.empty())
        return xlsb::isBinaryWorkbook(archive, main) ? xlsb::read(archive, main)
               : chunkBytes           ? xlsx::read(archive, chunkBytes, scanChunks)
                                      : xlsx::read(archive);
    if (ods::isSpreadsheet(archive)) return chunkBytes ? ods::read(archive, chunkBytes) : ods::read(archive);
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const com::LocaleInfo locale = com::localeByName("zh_CN");
    // A locale whose decimal mark is a comma and whose legacy code page is Windows-1252.
    static const com::LocaleInfo german = com::localeByName("de_DE");
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::span<const std::uint8_t> all(data, size);
    try {
        std::unique_ptr<book::Book> b;
        char mode = size ? in[0] : 0;
        std::string_view rest = size ? in.substr(1) : in;
        std::span<const std::uint8_t> restBytes = size ? all.subspan(1) : all;
        // The chunked readings: the byte after the mode picks the chunk size.
        std::size_t chunk = 0;
        const bool chunkedMode = mode == 'X' || mode == 'S' || mode == 'O' || mode == 'T' || mode == 'W' || mode == 'R' ||
                                 mode == 'Q';
        if (chunkedMode && !rest.empty()) {
            chunk = chunkOf(rest[0]);
            rest.remove_prefix(1);
            restBytes = restBytes.subspan(1);
        }
        // A reading of the input in chunks of `chunk` bytes (0: as a user's reading), then,
        // in a chunked mode, the same in one pass to compare with.
        auto readAs = [&](std::size_t chunk, bool scanChunks = true) -> std::unique_ptr<book::Book> {
            if (mode == 'x' || mode == 'X' || mode == 'S' || mode == 'R' || mode == 'Q') {
                return readPackage(storedZip({{"_rels/.rels", kRels},
                                              {"xl/workbook.xml", kWorkbook},
                                              {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                              {"xl/sharedStrings.xml", mode == 'S' || mode == 'Q' ? rest : kShared},
                                              {"xl/styles.xml", kStyles},
                                              {"xl/worksheets/sheet1.xml", mode == 'S' || mode == 'Q' ? kSheetOfStrings : rest}}),
                                   chunk, scanChunks);
            } else if (mode == 'O') {
                return readPackage(storedZip({{"mimetype", kOdsType}, {"content.xml", rest}}), chunk);
            } else if (mode == 'T') {
                // A text is cut at its records; a byte apart, at every record.
                return text::read(restBytes, "S", locale, text::legacyEncoding(locale), chunk / 16);
            } else if (zipxml::ZipArchive::hasSignature(restBytes)) {
                return readPackage(rest, chunk);
            } else if (encryption::isEncryptedPackage(restBytes)) {
                std::vector<std::uint8_t> package = encryption::decryptPackage(restBytes);
                return readPackage(std::string_view(reinterpret_cast<const char*>(package.data()), package.size()),
                                   chunk);
            }
            return nullptr;
        };
        if (mode == 'x' || (chunkedMode && !chunk)) {
            b = readAs(0);
        } else if (chunk) {
            std::unique_ptr<book::Book> whole;
            bool wholeRead = true;
            try {
                whole = readAs(0);
            } catch (const cells::ReadError&) {
                wholeRead = false;
            }
            try {
                b = readAs(chunk);
            } catch (const cells::ReadError& e) {
                if (wholeRead) differ("read in one pass, refused in chunks", e.what(), "");
                throw;
            }
            if (!wholeRead) differ("read in chunks, refused in one pass", "", "");
            if (!b != !whole) differ("a book from one reading only", "", "");
            if (b && contents(*b) != contents(*whole)) differ("the readings differ", contents(*b), contents(*whole));
            if (mode == 'R' || mode == 'Q') {
                // The same chunks left to the XML parser alone: what the scanner read must be
                // what the parser reads (the comparison above is the one-pass one).
                std::unique_ptr<book::Book> parsed;
                try {
                    parsed = readAs(chunk, false);
                } catch (const cells::ReadError& e) {
                    differ("scanned in chunks, refused by the parser in the same chunks", e.what(), "");
                }
                if (!parsed != !b) differ("a book from the scanned or the parsed chunks only", "", "");
                if (b && contents(*b) != contents(*parsed))
                    differ("the scanned and parsed chunks differ", contents(*b), contents(*parsed));
            }
        } else if (mode == 'b') {
            b = readPackage(storedZip({{"_rels/.rels", kXlsbRels},
                                       {"xl/workbook.bin", kXlsbWorkbook},
                                       {"xl/_rels/workbook.bin.rels", kXlsbWorkbookRels},
                                       {"xl/sharedStrings.bin", kXlsbShared},
                                       {"xl/styles.bin", kXlsbStyles},
                                       {"xl/worksheets/sheet1.bin", rest}}));
        } else if (mode == 'o') {
            b = readPackage(storedZip({{"mimetype", kOdsType}, {"content.xml", rest}}));
        } else if (mode == 'c') {
            b = text::read(restBytes, "S", locale);
        } else if (mode == 'd') {
            b = text::read(restBytes, "S", german);
        } else if (zipxml::ZipArchive::hasSignature(all)) {
            b = readPackage(in);
        } else if (encryption::isEncryptedPackage(all)) {
            std::vector<std::uint8_t> package = encryption::decryptPackage(all);
            b = readPackage(std::string_view(reinterpret_cast<const char*>(package.data()), package.size()));
        } else {
            b = text::read(all, "S", locale);
        }
        return b && touch(*b) == static_cast<std::size_t>(-1);
    } catch (const cells::ReadError&) {
        return 0;
    }
}
