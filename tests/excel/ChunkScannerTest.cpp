// The chunk scanner (a worksheet's rows, the shared strings' items) against the XML parser's
// reading of the same chunks: the same cells, values, types and errors, and the same
// refusals, on every file and every cut.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "excel/cells/ReadError.h"
#include "excel/xlsx/XlsxReader.h"
#include "excel/zipxml/ZipArchive.h"
#include "StoredZip.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

const fs::path kFormats = fs::path(QEL_FIXTURES_DIR).parent_path() / "formats";
const fs::path kModernCorpus = QEL_MODERN_CORPUS_DIR;

constexpr std::string_view kTwoStrings =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>zero</t></si>"
    "<si><t>one</t></si></sst>";

// A workbook of one sheet whose part is `sheet`, beside the shared strings `strings`, its
// members stored uncompressed.
std::vector<std::uint8_t> workbookWith(std::string_view sheet, std::string_view strings = kTwoStrings) {
    const std::vector<std::pair<std::string, std::string>> members = {
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"S\" "
         "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
         "Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
         "Target=\"styles.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml", std::string(strings)},
        {"xl/styles.xml",
         "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><cellXfs><xf "
         "numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
        {"xl/worksheets/sheet1.xml", std::string(sheet)},
    };
    const std::string out = test_support::storedZip(members);
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

// Every sheet's stored cells, each with its place, kind, number's bits, flag, error and
// text; or the refusal's kind.
std::string reading(const std::vector<std::uint8_t>& bytes, std::size_t chunk, bool scan) {
    try {
        zipxml::ZipArchive archive(bytes);
        auto b = chunk ? xlsx::read(archive, chunk, scan) : xlsx::read(archive);
        std::string out;
        for (std::size_t s = 0; s < b->sheetCount(); ++s) {
            const cells::Sheet& sheet = b->sheet(s);
            out += "[" + sheet.name() + "]\n";
            for (const cells::StoredCell& c : sheet.cells()) {
                const cells::CellValue v = sheet.cell(c.row() + 1, c.column() + 1);
                std::uint64_t bits;
                std::memcpy(&bits, &v.number, sizeof bits);
                out += std::to_string(c.row()) + "," + std::to_string(c.column()) + " " +
                       std::to_string(static_cast<int>(v.kind)) + " " + std::to_string(bits) + " " +
                       std::to_string(v.boolean) + " " + std::to_string(v.error) + " " + std::string(v.text) + "\n";
            }
        }
        return out;
    } catch (const cells::ReadError& e) {
        return "refused " + std::to_string(static_cast<int>(e.kind()));
    }
}

// Cut every few bytes (each row a chunk of its own and more), at every other row, at many.
constexpr std::size_t kChunks[] = {16, 61, 97, 4093};

constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

std::string sheetOf(std::string_view rows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"" + std::string(kMain) +
           "\"><dimension ref=\"A1\"/><sheetData>" + std::string(rows) +
           "</sheetData><pageMargins left=\"0.7\"/></worksheet>";
}

}  // namespace

TEST(ChunkScanner, EveryWorkbookReadsAsTheParserReadsIt) {
    // The corpus's workbooks of every writer, the format fixtures and the samples: cut into
    // chunks, each chunk's rows and strings scanned give the parser's reading, and refusals
    // stay refusals.
    std::vector<fs::path> files;
    for (const fs::path& dir : {kFormats, fs::path(QEL_SAMPLES_DIR), kModernCorpus}) {
        if (!fs::exists(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".xlsx" || e.path().extension() == ".xlsm") files.push_back(e.path());
    }
    std::size_t read = 0;
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const std::string whole = reading(bytes, 0, true);
        for (std::size_t chunk : {std::size_t{97}, std::size_t{4093}}) {
            const std::string parsed = reading(bytes, chunk, false);
            EXPECT_EQ(reading(bytes, chunk, true), parsed) << f << " in chunks of " << chunk;
            EXPECT_EQ(parsed, whole) << f << " in chunks of " << chunk;
        }
        if (!whole.starts_with("refused")) ++read;
    }
    if (fs::exists(kModernCorpus)) {
        EXPECT_GE(read, 150u);
    }
}

TEST(ChunkScanner, WhatTheRowsMayHoldReadsAsTheParserReadsIt) {
    // Each sheet read in one pass, and in chunks with and without the scanner, gives the
    // same cells: what the scanner reads itself, and what it leaves to the parser.
    const std::string foreign = "xmlns:e=\"urn:example\" ";
    const std::vector<std::pair<const char*, std::string>> sheets = {
        {"values of every type",
         sheetOf("<row r=\"1\" spans=\"1:9\" x14ac:dyDescent=\"0.25\"><c r=\"A1\"><v>1.5</v></c>"
                 "<c r=\"B1\" s=\"1\"><v>43832</v></c><c r=\"C1\" t=\"s\"><v>1</v></c><c r=\"D1\" t=\"s\"><v>7</v></c>"
                 "<c r=\"E1\" t=\"b\"><v>1</v></c><c r=\"F1\" t=\"e\"><v>#N/A</v></c><c r=\"G1\" t=\"d\">"
                 "<v>2020-02-29T12:00:00</v></c><c r=\"H1\" t=\"str\"><f>A1&amp;\"x\"</f><v>1.5x</v></c>"
                 "<c r=\"I1\" s=\"1\"/><c r=\"J1\" t=\"n\"><v>-1E+300</v></c><c r=\"K1\" t=\"inlineStr\">"
                 "<is><t>in</t></is></c></row><row r=\"3\"/><row r=\"4\"><c><v>2</v></c><c><v>3</v></c></row>"
                 "<row r=\"5\"><c r=\"C5\"><v>4</v></c><c><v>5</v></c></row>")},
        {"rich inline text, phonetic runs left out",
         sheetOf("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr><b/><sz val=\"11\"/><rFont val=\"x\"/></rPr>"
                 "<t xml:space=\"preserve\"> a </t></r><r><t>b</t></r><rPh sb=\"0\" eb=\"1\"><t>ph</t></rPh>"
                 "<phoneticPr fontId=\"1\"/></is></c><c r=\"B1\" t=\"inlineStr\"><v>no is</v></c>"
                 "<c r=\"C1\" t=\"inlineStr\"><is><t>x_x000D_y</t></is></c></row>")},
        {"entities, references, line ends, UTF-8",
         sheetOf("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&lt;&gt;&amp;&quot;&apos;&#65;&#x4e2D;&#0128512;&#13;"
                 "&#x9;</v></c><c r=\"B1\" t=\"str\"><v>a\r\nb\rc\nd\te</v></c>"
                 "<c r=\"C1\" t=\"str\"><v>\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 \xC3\xA9 ]] ] > \x7F</v></c>"
                 "</row>\r\n<row r=\"2\">\r\n  <c r=\"A2\"><v>\r\n7</v></c></row>\r\n")},
        {"quotes, spaces and attributes in every form",
         sheetOf("<row r='1' ><c r = 'A1'  s=\"1\"\tt='n'\n><v >2</v ></c ><c r=\"B1\" s=\"\" t=\"\"><v>3</v></c>"
                 "<c r=\"C1\" s=\"99\"><v>4</v></c><c r=\"D1\" s=\"1x\"><v>5</v></c><c r=\"e1\"><v>6</v></c>"
                 "<c r=\"\" foo=\"a'b\" bar='a\"b'><v>7</v></c><c r=\"A&#49;\"><v>8</v></c>"
                 "<c r=\"G1\" s=\"&#49;\"><v>9</v></c><c r=\"H1\" t=\"s&#x74;r\"><v>10</v></c>"
                 "<c r=\"I1\" t=\"b\" x=\"\xC3\xA9\"><v>true</v></c></row>")},
        {"a prefix for the sheet's namespace",
         "<x:worksheet xmlns:x=\"" + std::string(kMain) +
             "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>p</x:t></x:is></x:c>"
             "<x:c r=\"B1\"><x:v>1</x:v></x:c><c r=\"C1\"><v>2</v></c></x:row><x:row r=\"2\"><x:c r=\"A2\">"
             "<x:v>3</x:v></x:c></x:row></x:sheetData></x:worksheet>"},
        {"the strict namespace",
         "<worksheet xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><sheetData><row r=\"1\"><c r=\"A1\">"
         "<v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>"},
        {"other vocabularies among the rows and in the cells",
         "<worksheet xmlns=\"" + std::string(kMain) + "\" " + foreign +
             "><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v><e:v>9</e:v></c><e:c r=\"B1\"><v>2</v></e:c></row>"
             "<e:row r=\"5\"><c r=\"C5\"><v>3</v></c></e:row><q:row r=\"7\"><c r=\"A7\"><v>4</v></c></q:row>"
             "<row r=\"8\"><c r=\"A8\"><e:extra/><v>5</v></c></row><e:x/><row r=\"9\"><c r=\"A9\"><v>6</v></c></row>"
             "</sheetData></worksheet>"},
        {"namespaces declared among the rows",
         sheetOf("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\" xmlns=\"urn:other\"><c r=\"A2\"><v>2</v>"
                 "</c></row><row r=\"3\" xmlns:y=\"" +
                 std::string(kMain) + "\"><y:c r=\"A3\"><y:v>3</y:v></y:c></row><row r=\"4\"><c r=\"A4\"><v>4</v></c>"
                 "</row>")},
        {"text among the rows, elements nested where they are not expected",
         sheetOf("text <row r=\"1\"><c r=\"A1\"><v>1<c/>2</v></c></row> more &amp; "
                 "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>a<t>b</t>c</t><v>9</v></is></c><v>8</v></row>"
                 "<row r=\"3\"><c r=\"A3\"><c r=\"B3\"><v>7</v></c><v>6</v></c></row>")},
        {"a comment among the rows (the part read in one pass)",
         sheetOf("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><!-- <row r=\"2\"> --><row r=\"3\"><c r=\"A3\"><v>3</v>"
                 "</c></row>")},
        {"names beyond ASCII, a name of two colons",
         sheetOf("<row r=\"1\"><c r=\"A1\"><v>1</v><\xC3\xA9l/></c></row><row r=\"2\"><c r=\"A2\"><a:b:c/><v>2</v>"
                 "</c></row>")},
        {"lower-case UTF-8 declared, a byte-order mark",
         "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><worksheet xmlns=\"" + std::string(kMain) +
             "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>\xE4\xB8\xAD</v></c></row><row r=\"2\"><c r=\"A2\">"
             "<v>2</v></c></row></sheetData></worksheet>"},
        {"Latin-1 declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet xmlns=\"" + std::string(kMain) +
             "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>caf\xE9</v></c></row><row r=\"2\"><c r=\"A2\">"
             "<v>2</v></c></row></sheetData></worksheet>"},
        {"rows without numbers (the part read in one pass)",
         sheetOf("<row><c r=\"A1\"><v>1</v></c></row><row><c><v>2</v></c></row><row r=\"5\"><c><v>3</v></c></row>")},
    };
    for (const auto& [what, sheet] : sheets) {
        const std::vector<std::uint8_t> bytes = workbookWith(sheet);
        const std::string whole = reading(bytes, 0, true);
        EXPECT_FALSE(whole.starts_with("refused")) << what << ": " << whole;
        for (std::size_t chunk : kChunks) {
            EXPECT_EQ(reading(bytes, chunk, true), whole) << what << ", in chunks of " << chunk;
            EXPECT_EQ(reading(bytes, chunk, false), whole) << what << ", in chunks of " << chunk;
        }
    }
}

TEST(ChunkScanner, ScannedTextsAreDecodedAsXmlSaysAndLineEndsAreLineFeeds) {
    // The readings agreeing is not enough where both could be wrong: what the scanner itself
    // decodes, against what it must be.
    const std::vector<std::uint8_t> bytes = workbookWith(
        sheetOf("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&lt;&gt;&amp;&quot;&apos;&#65;&#x4e2D;&#128512;&#13;</v></c>"
                "</row><row r=\"2\"><c r=\"A2\" t=\"str\"><v>a\r\nb\rc</v></c><c r=\"B2\" s=\"1\"><v>2</v></c>"
                "<c r=\"C2\" t=\"s\"><v>1</v></c></row>"));
    for (std::size_t chunk : kChunks) {
        zipxml::ZipArchive archive(bytes);
        auto b = xlsx::read(archive, chunk, true);
        const cells::Sheet& s = b->sheet(0);
        EXPECT_EQ(s.cell(1, 1).text, "<>&\"'A\xE4\xB8\xAD\xF0\x9F\x98\x80\r") << chunk;
        EXPECT_EQ(s.cell(2, 1).text, "a\nb\nc") << chunk;
        EXPECT_EQ(s.cell(2, 2).kind, cells::CellKind::Date) << chunk;
        EXPECT_EQ(s.cell(2, 3).text, "one") << chunk;
    }
}

TEST(ChunkScanner, RowsThatAreNotWellFormedAreRefusedCutOrNot) {
    // Each fault in a row the scanner would otherwise read: refused as damaged in one pass,
    // and in chunks with or without the scanner (never read as something else).
    const std::vector<std::pair<const char*, std::string>> faults = {
        {"an end tag that does not match", "<c r=\"A1\"><v>1</v></x>"},
        {"an end tag of another prefix", "<c r=\"A1\"><v>1</x:v></c>"},
        {"an attribute twice", "<c r=\"A1\" r=\"B1\"><v>1</v></c>"},
        {"attributes run together", "<c r=\"A1\"s=\"1\"><v>1</v></c>"},
        {"a value without quotes", "<c r=A1><v>1</v></c>"},
        {"a quote left open", "<c r=\"A1><v>1</v></c>"},
        {"a '<' in a value", "<c r=\"A<1\"><v>1</v></c>"},
        {"an attribute without a value", "<c r><v>1</v></c>"},
        {"']]>' in text", "<c r=\"A1\"><v>1]]>2</v></c>"},
        {"an undefined entity", "<c r=\"A1\" t=\"str\"><v>&nbsp;</v></c>"},
        {"an entity without its end", "<c r=\"A1\" t=\"str\"><v>a &amp b</v></c>"},
        {"a bare ampersand", "<c r=\"A1\" t=\"str\"><v>a & b</v></c>"},
        {"a reference to NUL", "<c r=\"A1\" t=\"str\"><v>&#0;</v></c>"},
        {"a reference to a control character", "<c r=\"A1\" t=\"str\"><v>&#x1F;</v></c>"},
        {"a reference to a surrogate", "<c r=\"A1\" t=\"str\"><v>&#xD800;</v></c>"},
        {"a reference to U+FFFE", "<c r=\"A1\" t=\"str\"><v>&#xFFFE;</v></c>"},
        {"a reference past U+10FFFF", "<c r=\"A1\" t=\"str\"><v>&#x110000;</v></c>"},
        {"a reference in upper-case X", "<c r=\"A1\" t=\"str\"><v>&#X41;</v></c>"},
        {"a reference without digits", "<c r=\"A1\" t=\"str\"><v>&#x;</v></c>"},
        {"a control character", "<c r=\"A1\" t=\"str\"><v>a\x01</v></c>"},
        {"a NUL byte", "<c r=\"A1\" t=\"str\"><v>a\0b</v></c>"s},
        {"a lone continuation byte", "<c r=\"A1\" t=\"str\"><v>a\x80</v></c>"},
        {"an overlong form", "<c r=\"A1\" t=\"str\"><v>\xC0\xAF</v></c>"},
        {"a surrogate in UTF-8", "<c r=\"A1\" t=\"str\"><v>\xED\xA0\x80</v></c>"},
        {"U+FFFF in UTF-8", "<c r=\"A1\" t=\"str\"><v>\xEF\xBF\xBF</v></c>"},
        {"a sequence cut short", "<c r=\"A1\" t=\"str\"><v>\xE4\xB8</v></c>"},
        {"a tag left unfinished", "<c r=\"A1\"<v>1</v></c>"},
        {"a cell left open", "<c r=\"A1\"><v>1</v>"},
        {"an end tag too many", "<c r=\"A1\"><v>1</v></c></c>"},
        {"a name that starts with a digit", "<c r=\"A1\"><1v>1</1v></c>"},
    };
    for (const auto& [what, cell] : faults) {
        const std::string sheet = sheetOf("<row r=\"1\"><c r=\"A1\"><v>0</v></c></row><row r=\"2\">" + cell +
                                          "</row><row r=\"3\"><c r=\"A3\"><v>3</v></c></row>");
        const std::vector<std::uint8_t> bytes = workbookWith(sheet);
        const std::string damaged = "refused " + std::to_string(static_cast<int>(cells::ErrorKind::Damaged));
        EXPECT_EQ(reading(bytes, 0, true), damaged) << what;
        for (std::size_t chunk : kChunks) {
            EXPECT_EQ(reading(bytes, chunk, true), damaged) << what << ", in chunks of " << chunk;
            EXPECT_EQ(reading(bytes, chunk, false), damaged) << what << ", in chunks of " << chunk;
        }
    }
}

TEST(ChunkScanner, SharedStringsReadAsTheParserReadsThemAndFaultsAreRefused) {
    // The items of the shared strings, scanned in chunks, read as the parser reads them (the
    // sheet shows the first four); each fault in an item is refused cut or not.
    const std::string sheet = sheetOf(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\">"
        "<v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c></row>");
    const std::string ns = "xmlns=\"" + std::string(kMain) + "\"";
    auto sst = [&](const std::string& items) { return "<sst " + ns + " count=\"4\">" + items + "</sst>"; };
    const std::vector<std::pair<const char*, std::string>> readable = {
        {"plain, rich, phonetic, escaped",
         sst("<si><t>a</t></si><si><r><rPr><b/></rPr><t xml:space=\"preserve\"> b </t></r><r><t>c</t></r>"
             "<rPh sb=\"0\" eb=\"1\"><t>ph</t></rPh><phoneticPr fontId=\"1\"/></si><si><t>x_x000D_y&amp;&#x4E2D;"
             "\r\n</t></si><si><t/></si>")},
        {"a prefix, an item of another vocabulary",
         "<x:sst xmlns:x=\"" + std::string(kMain) +
             "\" xmlns:e=\"urn:e\"><x:si><x:t>p</x:t></x:si><e:si><x:t>q</x:t></e:si><x:si><x:t>r</x:t></x:si>"
             "<x:si><x:t>s</x:t></x:si></x:sst>"},
        {"a namespace declared in an item",
         sst("<si><t>a</t></si><si xmlns=\"urn:other\"><t>b</t></si><si><t>c</t></si><si><t>d</t></si>")},
    };
    for (const auto& [what, strings] : readable) {
        const std::vector<std::uint8_t> bytes = workbookWith(sheet, strings);
        const std::string whole = reading(bytes, 0, true);
        EXPECT_FALSE(whole.starts_with("refused")) << what << ": " << whole;
        for (std::size_t chunk : kChunks) {
            EXPECT_EQ(reading(bytes, chunk, true), whole) << what << ", in chunks of " << chunk;
            EXPECT_EQ(reading(bytes, chunk, false), whole) << what << ", in chunks of " << chunk;
        }
    }
    const std::string damaged = "refused " + std::to_string(static_cast<int>(cells::ErrorKind::Damaged));
    for (const char* fault : {"<si><t>a</si>", "<si><t>a&bogus;</t></si>", "<si><t>\xED\xA0\x80</t></si>",
                              "<si><t a=\"1\" a=\"2\">a</t></si>", "<si><t>]]></t></si>", "<si><t>a</t>"}) {
        const std::vector<std::uint8_t> bytes =
            workbookWith(sheet, sst("<si><t>a</t></si><si><t>b</t></si>" + std::string(fault) + "<si><t>d</t></si>"));
        EXPECT_EQ(reading(bytes, 0, true), damaged) << fault;
        for (std::size_t chunk : kChunks) {
            EXPECT_EQ(reading(bytes, chunk, true), damaged) << fault << ", in chunks of " << chunk;
            EXPECT_EQ(reading(bytes, chunk, false), damaged) << fault << ", in chunks of " << chunk;
        }
    }
}
