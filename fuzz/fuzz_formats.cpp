// Fuzz target for the readers of .xlsx, .xlsb, .ods and text (comma, tab or semicolon
// separated, in any of the encodings it tells), and of encrypted packages. The first byte
// picks what the rest is: 'x' a worksheet's XML, 'b' a binary worksheet's records and 'o' an
// OpenDocument content.xml, each packed into an otherwise fixed package (so that mutations
// reach the sheet, not only the zip's checksums); 'c' text read under a Chinese locale and
// 'd' under a German one. Anything else goes whole through the package, encrypted-package
// and text readers. Any input must give a book or a ReadError: no crash, hang or runaway
// allocation.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "com/Locale.h"
#include "excel/encryption/EncryptedPackage.h"
#include "excel/text/TextReader.h"
#include "excel/ods/OdsReader.h"
#include "excel/cells/ReadError.h"
#include "excel/xlsb/XlsbReader.h"
#include "excel/xlsx/XlsxReader.h"
#include "excel/zipxml/ZipArchive.h"

namespace {

void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, unsigned long v) {
    put16(s, static_cast<unsigned>(v & 0xFFFF));
    put16(s, static_cast<unsigned>((v >> 16) & 0xFFFF));
}

// A zip archive of stored (uncompressed) members.
std::string storedZip(const std::vector<std::pair<std::string, std::string_view>>& members) {
    std::string out, central;
    for (const auto& [name, data] : members) {
        unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        unsigned long offset = out.size();
        put32(out, 0x04034b50);
        put16(out, 10), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
        put32(out, crc), put32(out, data.size()), put32(out, data.size());
        put16(out, static_cast<unsigned>(name.size())), put16(out, 0);
        out += name;
        out.append(data);
        put32(central, 0x02014b50);
        put16(central, 20), put16(central, 10), put16(central, 0), put16(central, 0), put16(central, 0),
            put16(central, 0);
        put32(central, crc), put32(central, data.size()), put32(central, data.size());
        put16(central, static_cast<unsigned>(name.size()));
        for (int i = 0; i < 4; ++i) put16(central, 0);
        put32(central, 0), put32(central, offset);
        central += name;
    }
    unsigned long at = out.size();
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0), put16(out, 0);
    put16(out, static_cast<unsigned>(members.size())), put16(out, static_cast<unsigned>(members.size()));
    put32(out, central.size()), put32(out, at);
    put16(out, 0);
    return out;
}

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
    put32(out, s.size());
    for (char16_t c : s) put16(out, c);
    return out;
}
std::string u32s(std::initializer_list<unsigned long> values) {
    std::string out;
    for (unsigned long v : values) put32(out, v);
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

std::unique_ptr<book::Book> readPackage(std::string_view bytes) {
    std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // Tighter bounds than a user's, so that every input runs in bounded time under the
    // sanitizers; the bounds themselves are tested with the real ones.
    zipxml::ZipArchive archive(span, {std::uint64_t{16} << 20, std::uint64_t{1} << 20, 500});
    if (const std::string main = xlsx::workbookPart(archive); !main.empty())
        return xlsb::isBinaryWorkbook(archive, main) ? xlsb::read(archive, main) : xlsx::read(archive);
    if (ods::isSpreadsheet(archive)) return ods::read(archive);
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
        if (mode == 'x') {
            b = readPackage(storedZip({{"_rels/.rels", kRels},
                                       {"xl/workbook.xml", kWorkbook},
                                       {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                       {"xl/sharedStrings.xml", kShared},
                                       {"xl/styles.xml", kStyles},
                                       {"xl/worksheets/sheet1.xml", rest}}));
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
