// Workbooks of every format the spreadsheet opens, read through its automation calls and
// compared literally, cell by cell, with what the file holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/Locale.h"
#include "com/OleDate.h"
#include "excel/SpreadsheetRegistration.h"
#include "excel/Worksheets.h"
#include "excel/book/FileBytes.h"
#include "excel/ods/OdsReader.h"
#include "excel/text/Separator.h"
#include "excel/text/TextDecoding.h"
#include "excel/text/TextReader.h"
#include "excel/xlsx/XlsxReader.h"
#include "excel/zipxml/ZipArchive.h"

#include "WorkbookDump.h"

namespace fs = std::filesystem;
using com::Arg;
using com::Variant;

namespace {

const fs::path kFormats = fs::path(QEL_FIXTURES_DIR).parent_path() / "formats";
const fs::path kXlsFixtures = QEL_FIXTURES_DIR;
const fs::path kModernCorpus = QEL_MODERN_CORPUS_DIR;

using excel_test::dump;
using excel_test::open;
using excel_test::openError;
using excel_test::show;

class Formats : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        excel::registerClasses();
        // Text files are typed by the current locale's conventions: pin them.
        com::setCurrentLocale(com::localeByName("zh_CN"));
    }
    static void TearDownTestSuite() { com::setCurrentLocale(com::localeFromEnvironment()); }
};

TEST_F(Formats, OfficeOpenXmlValuesAndPitfalls) {
    // Shared, rich (phonetic run left out), inline and formula text; an escaped CR; an
    // empty shared string; a styled cell without a value is empty. Numbers, a formula's
    // cached value, booleans, errors. Dates by built-in and custom formats (a quoted "d"
    // is no date code), elapsed hours, serial 59 (before the leap day that never was), an
    // ISO date. A row and cells without references; a dimension that lies; a chart sheet
    // between the worksheets; cells beyond an .xls grid, and beyond any grid (dropped).
    EXPECT_EQ(dump(kFormats / "values.xlsx"),
              "[库存]\n"
              "1,1 \"商品编号\"\n1,2 \"粗体 字\"\n1,3 \"内联\"\n1,4 \"商品编号x\"\n1,5 \"第一行\r\n第二行\"\n1,6 \"\"\n"
              "2,1 12.5\n2,2 7\n2,3 TRUE\n2,4 FALSE\n2,5 error 2007\n2,6 error 2042\n2,7 -0.0015\n"
              "2,8 1.2345678901234568e+17\n"
              "3,1 date 2005-06-30 00:00:00\n3,2 date 2005-06-30 00:00:00\n3,3 date 2005-06-30 18:00:00\n3,4 38533\n"
              "3,5 date 1900-01-01 12:00:00\n3,6 date 2005-06-30 00:00:00\n3,7 38533\n3,8 38533\n"
              "3,9 date 1900-02-28 00:00:00\n3,10 date 2005-06-30 08:15:00\n"
              "4,1 \"无引用\"\n4,2 2\n4,5 5\n4,6 6\n5,1 1\n"
              "70000,1 70000\n70000,257 257\n"
              "[Second]\n1,1 \"第二张\"\n");
}

TEST_F(Formats, OfficeOpenXmlVariants) {
    struct Case {
        const char* file;
        const char* expected;
    } cases[] = {
        {"date1904.xlsx", "[Sheet1]\n1,1 date 1904-01-01 00:00:00\n1,2 date 2005-06-30 12:00:00\n1,3 37071\n"},
        {"strict.xlsx", "[Strict]\n1,1 \"严格\"\n1,2 3\n1,3 date 2005-06-30 00:00:00\n1,4 date 2005-06-30 00:00:00\n"},
        {"macros.xlsm", "[Sheet1]\n1,1 1\n"},
        // A deflate stream that stops before its last block, with every byte out and the
        // size and checksum the archive gives: read, as the common readers read it.
        {"unfinished_deflate.xlsx", "[Sheet1]\n1,1 1\n"},
        {"markup_in_strings.xlsx", "[Sheet1]\n1,1 \"甲\"\n2,1 \"<乙>\"\n3,1 \"丙\"\n"},
        // Parts in ISO-8859-1 whose bytes are UTF-8 too: read in the encoding they declare.
        {"latin1.xlsx",
         "[Sheet1]\n1,1 \"Ã© 1\"\n1,2 \"cafÃ©\"\n2,1 \"Ã© 2\"\n2,2 \"Ã©tÃ©\"\n"
         "3,1 \"Ã© 3\"\n3,2 \"cafÃ©\"\n4,1 \"Ã© 4\"\n4,2 \"Ã©tÃ©\"\n"},
        // Rows and a shared string of another namespace are none of the sheet's.
        {"foreign_rows.xlsx", "[Sheet1]\n1,1 \"甲\"\n"},
        // The workbook's relationships are lost; the parts' content types still say which is what.
        {"lost_workbook_rels.xlsx", "[第一]\n1,1 \"第一张\"\n[第二]\n1,1 10\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(dump(kFormats / c.file), c.expected) << c.file;
    // The same in the wild: the relationships part inflates to garbage with a bad checksum.
    if (fs::exists(kModernCorpus / "calamine-issue252.xlsx")) {
        EXPECT_EQ(dump(kModernCorpus / "calamine-issue252.xlsx"),
                  "[Sheet1]\n1,1 \"data\"\n2,2 1\n3,3 2\n4,4 3\n5,5 6\n");
    }
}

TEST_F(Formats, OpenDocumentValuesAndRepeats) {
    // Strings, floats, percentages, currencies, booleans, dates, date-times, times, an
    // error; a value repeated over three columns, spaces as written and <text:s/>,
    // two paragraphs, a span and a tab, a comment left out, a covered cell, the text an
    // attribute gives; a repeated row; and a run of a million empty rows across every column.
    EXPECT_EQ(dump(kFormats / "values.ods"),
              "[库存]\n"
              "1,1 \"商品编号\"\n1,2 12.5\n1,3 0.125\n1,4 1234.5\n1,5 TRUE\n1,6 date 2005-06-30 00:00:00\n"
              "1,7 date 2005-06-30 08:15:00\n1,8 date 1899-12-30 08:15:30\n1,9 error 2007\n"
              "2,1 \"x\"\n2,2 \"x\"\n2,3 \"x\"\n2,6 \"两    段\n第二行\t尾\"\n2,8 \"属性值\"\n"
              "3,1 7\n4,1 7\n7,1 -3\n"
              "[Second]\n1,1 \"第二张\"\n");
    // Prefixes of the document's own choosing, and the namespaces declared below the root
    // (read with the parser resolving them): the same cells.
    for (const char* f : {"values_prefixes.ods", "values_declared_below.ods"})
        EXPECT_EQ(dump(kFormats / f), dump(kFormats / "values.ods")) << f;
}

TEST_F(Formats, CommaSeparatedTextInEveryEncoding) {
    // Codes with leading zeros and over 15 digits stay text; a formula stays text; quoted
    // commas, quotes and line breaks; numbers with groups, percentages, exponents; dates
    // and times; booleans and error values; text after a closing quote.
    const std::string cells =
        "1,1 \"商品编号\"\n1,2 \"名称\"\n1,3 \"数量\"\n1,4 \"单价\"\n1,5 \"日期\"\n1,6 \"备注\"\n"
        "2,1 \"000123\"\n2,2 \"笔, 黑色\"\n2,3 12\n2,4 1.5\n2,5 date 2005-06-30 00:00:00\n2,6 \"说\"明\"\n"
        "3,1 \"1234567890123456789\"\n3,2 \"两\r\n行\"\n3,3 -7\n3,4 1234.5\n3,5 date 2005-06-30 08:15:00\n3,6 TRUE\n"
        "4,1 0\n4,2 \"=1+2\"\n4,3 0.12\n4,4 1000\n4,5 error 2042\n"
        "5,6 42\n"
        "6,1 FALSE\n6,2 0.5\n6,3 3\n6,4 \"-0012\"\n6,5 date 1899-12-30 08:15:00\n6,6 \"尾巴\"\n";
    for (const char* file : {"utf8", "utf8_bom", "gbk", "gb18030_bom"})
        EXPECT_EQ(dump(kFormats / (std::string(file) + ".csv")), "[" + std::string(file) + "]\n" + cells) << file;
}

TEST_F(Formats, UnicodeAndTabSeparatedTextInEveryByteOrder) {
    // Excel's "Unicode text" (UTF-16LE with its mark) and "Text (tab delimited)": tabs
    // separate, a quoted field holds a tab, a quote or a line break, a comma is text or a
    // group separator. UTF-16 in either order, with or without its mark, reads the same.
    const std::string cells =
        "1,1 \"商品编号\"\n1,2 \"名称\"\n1,3 \"数量\"\n1,4 \"备注\"\n"
        "2,1 \"000123\"\n2,2 \"笔\t黑色\"\n2,3 12\n2,4 \"说\"明\"\n"
        "3,1 \"G2\"\n3,2 \"笔, 黑色\"\n3,3 1234.5\n3,4 \"两\r\n行\"\n"
        "4,1 \"G3\"\n4,3 -7\n4,4 \"尾\"\n";
    for (const char* file : {"tabs", "utf16le_bom", "utf16be_bom", "utf16le", "utf16be"})
        EXPECT_EQ(dump(kFormats / (std::string(file) + ".txt")), "[" + std::string(file) + "]\n" + cells) << file;
}

TEST_F(Formats, LegacyTextIsReadInTheCodePageOfTheLocale) {
    // Windows-1252 under a German locale, with its semicolons and decimal commas; the GBK
    // file and the same bytes under a Chinese one are in CommaSeparatedTextInEveryEncoding.
    com::setCurrentLocale(com::localeByName("de_DE"));
    EXPECT_EQ(dump(kFormats / "semicolons_cp1252.csv"),
              "[semicolons_cp1252]\n"
              "1,1 \"Artikel\"\n1,2 \"Bezeichnung\"\n1,3 \"Menge\"\n1,4 \"Preis\"\n"
              "2,1 \"A-1\"\n2,2 \"Stift; schwarz\"\n2,3 1.5\n2,4 1234.5\n"
              "3,1 \"A-2\"\n3,2 \"Größe 12 €\"\n3,3 2\n3,4 date 2005-06-30 00:00:00\n");
    com::setCurrentLocale(com::localeByName("zh_CN"));
    // The code page a locale name stands for, after UTF-8.
    struct Case {
        const char* locale;
        const char* encoding;
    } cases[] = {
        {"de_DE", "CP1252"},       {"en_US.UTF-8", "CP1252"},
        {"C", "CP1252"},           {"zh_CN.UTF-8", "GB18030"},
        {"zh_TW", "GB18030"},      {"zh_CN.GB2312", "GB18030"},
        {"ru_RU.UTF-8", "CP1251"}, {"pl_PL", "CP1250"},
        {"ja_JP.UTF-8", "CP932"},  {"de_DE.ISO-8859-15@euro", "ISO-8859-15"},
    };
    for (const Case& c : cases) EXPECT_EQ(text::legacyEncodingOf(c.locale), c.encoding) << c.locale;
}

TEST(TextSeparator, IsTheOneOnMostLinesOutsideQuotes) {
    struct Case {
        const char* text;
        char separator;
    } cases[] = {
        {"a,b,c\r\n1,2,3\r\n", ','},
        {"a\tb\tc\n1\t2,5\t3\n", '\t'},            // a comma inside a field
        {"a;b;c\n1,5;2,25;3\n4;5;6,75\n", ';'},    // decimal commas, unevenly many
        {"\"a,b\";\"c,d\"\n\"1,2\";3\n", ';'},     // commas only inside quotes
        {"\"x\ny,z,w\"\tb\n1\t2\n", '\t'},         // a quoted line break with commas
        {"a,b\n1,x; y\n2,z\n", ','},               // a semicolon in one text
        {"a,b,c\n1,2\n3,4,5,6\nx;y\nz;w\n", ','},  // ragged rows, a few semicolons
        {"商品编号\n甲\n", ','},                   // one column
        {"", ','},
    };
    for (const Case& c : cases) EXPECT_EQ(text::sniffSeparator(c.text), c.separator) << c.text;
}

TEST_F(Formats, TextFollowsTheLocaleOfItsReader) {
    struct Case {
        const char* locale;
        const char* field;
        const char* expected;
    } cases[] = {
        {"de_DE", "1.234,5", "1234.5"},
        {"de_DE", "30.06.2005", "date 2005-06-30 00:00:00"},
        {"en_US", "6/30/2005", "date 2005-06-30 00:00:00"},
        {"en_US", "1,234.5", "1234.5"},
        {"de_DE", "1,234.5", "\"1,234.5\""},
        {"zh_CN", "0123", "\"0123\""},
        {"zh_CN", "12345678901234.5", "12345678901234.5"},
        {"zh_CN", "1234567890123456", "\"1234567890123456\""},
    };
    for (const Case& c : cases) {
        std::string text = std::string("\"") + c.field + "\"\n";
        auto book = text::read({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, "s",
                               com::localeByName(c.locale));
        cells::CellValue v = book->sheet(0).cell(1, 1);
        std::string got;
        char buf[64];
        switch (v.kind) {
        case cells::CellKind::Text: got = "\"" + std::string(v.text) + "\""; break;
        case cells::CellKind::Number: std::snprintf(buf, sizeof buf, "%.17g", v.number), got = buf; break;
        case cells::CellKind::Date: {
            com::DateParts p = com::splitOleDate(v.number);
            std::snprintf(buf, sizeof buf, "date %04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                          p.minute, p.second);
            got = buf;
            break;
        }
        default: got = "kind " + std::to_string(static_cast<int>(v.kind));
        }
        EXPECT_EQ(got, c.expected) << c.locale << " " << c.field;
    }
}

TEST_F(Formats, ASheetReadInChunksReadsAsInOnePass) {
    // Cut at every row (and at every few rows), the chunks parsed apart and joined, a sheet
    // gives the cells and texts of the one-pass reading, its shared strings cut likewise;
    // parts the cutting cannot handle (rows without numbers, comments) fall back to one pass.
    // The same for an OpenDocument's content, whose rows are numbered only by their order:
    // tables that end and begin inside a chunk, repeated rows and cells across the cuts, other
    // prefixes and namespaces declared below the root.
    std::vector<fs::path> files = {kFormats / "values.xlsx",
                                   kFormats / "strict.xlsx",
                                   kFormats / "date1904.xlsx",
                                   kFormats / "markup_in_strings.xlsx",
                                   kFormats / "latin1.xlsx",
                                   kFormats / "foreign_rows.xlsx",
                                   kFormats / "values.ods",
                                   kFormats / "values_prefixes.ods",
                                   kFormats / "values_declared_below.ods"};
    for (const char* s : {"baseprice", "opening_stock", "stock_count_standard", "stock_count_gsp"})
        files.push_back(fs::path(QEL_SAMPLES_DIR) / (std::string(s) + ".xlsx"));
    if (fs::exists(kModernCorpus))
        for (const auto& e : fs::directory_iterator(kModernCorpus))
            if ((e.path().extension() == ".xlsx" || e.path().extension() == ".ods") &&
                fs::file_size(e.path()) < (256 << 10))
                files.push_back(e.path());
    auto read = [](const fs::path& f, const zipxml::ZipArchive& archive, std::size_t chunk) {
        if (f.extension() == ".ods") return chunk ? ods::read(archive, chunk) : ods::read(archive);
        return chunk ? xlsx::read(archive, chunk) : xlsx::read(archive);
    };
    auto texts = [](const book::Book& b) {
        std::string out;
        for (std::size_t i = 0; i < b.sheetCount(); ++i) {
            const cells::Sheet& sh = b.sheet(i);
            out += "[" + sh.name() + "]";
            for (const cells::StoredCell& c : sh.cells()) {
                cells::CellValue v = sh.cell(c.row() + 1, c.column() + 1);
                out += std::to_string(c.key) + ":" + std::to_string(c.hi) + ":" +
                    (v.kind == cells::CellKind::Text ? std::string(v.text) : std::to_string(c.lo)) + ";";
            }
        }
        return out;
    };
    std::size_t compared = 0;
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        std::string whole;
        try {
            zipxml::ZipArchive archive(bytes);
            whole = texts(*read(f, archive, 0));
        } catch (const cells::ReadError&) {
            continue;  // refused files are the business of other tests
        }
        for (std::size_t chunk : {97, 4093}) {
            zipxml::ZipArchive archive(bytes);
            EXPECT_EQ(texts(*read(f, archive, chunk)), whole) << f << " in chunks of " << chunk;
        }
        ++compared;
    }
    EXPECT_GE(compared, 10u);
}

TEST_F(Formats, APartNotWellFormedAcrossTheCutsIsRefusedInChunksToo) {
    // Each chunk parses on its own, but the part as written does not: an element left open
    // before a row's (or a shared string's) start tag, a tag left unfinished there, or the
    // element the rows are in closed and another opened in its place. Cut or not, the
    // reading refuses it as damaged.
    for (const char* name : {"open_across_rows.xlsx", "unfinished_tag_across_rows.xlsx", "replaced_across_rows.xlsx",
                             "open_across_strings.xlsx", "open_across_rows.ods"}) {
        const fs::path f = kFormats / name;
        std::ifstream in(f, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        for (std::size_t chunk : {0, 16, 97, 4093}) {
            zipxml::ZipArchive archive(bytes);
            try {
                if (f.extension() == ".ods")
                    chunk ? ods::read(archive, chunk) : ods::read(archive);
                else
                    chunk ? xlsx::read(archive, chunk) : xlsx::read(archive);
                ADD_FAILURE() << f << " read in chunks of " << chunk;
            } catch (const cells::ReadError& e) {
                EXPECT_EQ(e.kind(), cells::ErrorKind::Damaged) << f << " in chunks of " << chunk;
            }
        }
    }
}

// The first sheet's stored cells, each as its place, its kind bits and its text or
// number: what two readings of one text are compared by.
std::string textCellsOf(const book::Book& b) {
    std::string out;
    const cells::Sheet& sh = b.sheet(0);
    for (const cells::StoredCell& c : sh.cells()) {
        cells::CellValue v = sh.cell(c.row() + 1, c.column() + 1);
        out += std::to_string(c.key) + ":" + std::to_string(c.hi) + ":" +
            (v.kind == cells::CellKind::Text ? std::string(v.text) : std::to_string(c.lo)) + ";";
    }
    return out;
}

TEST_F(Formats, TextReadInChunksReadsAsInOnePass) {
    // Cut at every record (and every few), the chunks parsed apart and joined, a text gives
    // the cells of the one-pass reading: quoted fields with line breaks and separators, every
    // line end, every encoding.
    const com::LocaleInfo zh = com::localeByName("zh_CN");
    std::size_t compared = 0;
    for (const auto& e : fs::directory_iterator(kFormats)) {
        const std::string ext = e.path().extension().string();
        if (ext != ".csv" && ext != ".txt") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const std::string legacy = e.path().string().find("cp1252") != std::string::npos ? "CP1252" : "GB18030";
        std::string whole;
        try {
            whole = textCellsOf(*text::read(bytes, "s", zh, legacy));
        } catch (const cells::ReadError&) {
            continue;  // no text
        }
        for (std::size_t chunk : {1, 7, 64})
            EXPECT_EQ(textCellsOf(*text::read(bytes, "s", zh, legacy, chunk)), whole) << e.path() << " in " << chunk;
        ++compared;
    }
    EXPECT_GE(compared, 10u);
}

TEST_F(Formats, ALargeTextFileReadInChunksReadsAsInOnePass) {
    // Several default chunks of a text file, read from its mapping as the workbook's opening
    // does (the pages read let go of as it goes), give the one-pass reading's cells; the mapped
    // bytes still read as the file holds them after. With and without quoted fields (which
    // are cut where the reading finds a record's end).
    const com::LocaleInfo zh = com::localeByName("zh_CN");
    for (const bool quoted : {false, true}) {
        std::string text = "商品编号,商品名称,收入日期,结存数量,批号\r\n";
        for (int i = 0; i < 60000; ++i) {
            text += "G" + std::to_string(100000 + i) + ",";
            text += quoted && i % 7 == 0 ? "\"商品," + std::to_string(i) + "\r\n第二行\"\"\","
                                         : "商品" + std::to_string(i) + ",";
            text += "2020-01-" + std::to_string(1 + i % 28) + "," + std::to_string(i % 1000) + "." +
                std::to_string(i % 100);
            text += ",00" + std::to_string(i % 97) + (i % 3 == 0 ? "\n" : "\r\n");
        }
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        const fs::path path = fs::temp_directory_path() / ("qel_large_text_" + std::to_string(::getpid()) + ".csv");
        std::ofstream(path, std::ios::binary) << text;
        const auto onePass = text::read(bytes, "s", zh, "GB18030", std::numeric_limits<std::size_t>::max());
        ASSERT_EQ(onePass->sheet(0).lastRow(), 60001u);
        {
            book::FileBytes file(path.string());
            const auto chunked = text::read(file, "s", zh);
            EXPECT_EQ(chunked->strings().size(), onePass->strings().size()) << quoted;
            EXPECT_EQ(textCellsOf(*chunked), textCellsOf(*onePass)) << quoted;
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.bytes().begin(), file.bytes().end())) << quoted;
        }
        EXPECT_EQ(textCellsOf(*text::read(bytes, "s", zh)), textCellsOf(*onePass)) << quoted;
        fs::remove(path);
    }
}

TEST_F(Formats, RowsCountAndTheGridFollowTheFormat) {
    struct Case {
        fs::path path;
        std::int32_t rows, columns;
    } cases[] = {
        {kXlsFixtures / "values.xls", 65536, 256},
        {kFormats / "values.xlsx", 1048576, 16384},
        {kFormats / "values.ods", 1048576, 16384},
        {kFormats / "utf8.csv", 1048576, 16384},
    };
    for (const Case& c : cases) {
        com::ObjectPtr ws =
            com::getProperty(com::getProperty(open(c.path), "Worksheets").object(), "Item", {Arg(std::int32_t{1})})
                .object();
        EXPECT_EQ(com::getProperty(com::getProperty(ws, "Rows").object(), "Count").i4(), c.rows) << c.path;
        // The last cell of the grid is there (empty); one past it is an error, as in the spreadsheet.
        EXPECT_EQ(com::getProperty(ws, "Cells", {Arg(c.rows), Arg(c.columns)}).type(), com::VarType::Empty);
        for (auto [r, col] : {std::pair{c.rows + 1, 1}, std::pair{1, c.columns + 1}}) {
            try {
                com::getProperty(ws, "Cells", {Arg(r), Arg(col)});
                ADD_FAILURE() << c.path << " read a cell outside the grid";
            } catch (const com::AutomationError& e) {
                EXPECT_EQ(e.number(), 1004);
            }
        }
    }
}

TEST_F(Formats, TheContentDecidesNotTheName) {
    fs::path dir = fs::temp_directory_path() / ("qel_formats_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(kFormats / "values.xlsx", dir / "价格.xls");
    fs::copy_file(kFormats / "values.ods", dir / "价格.xlsx");
    fs::copy_file(kXlsFixtures / "values.xls", dir / "values.csv");
    fs::copy_file(kFormats / "gbk.csv",
                  dir / "一个很长很长的文件名字超过了三十一个字符的限制所以会被截断掉的盘点表.txt");
    std::string xlsx = dump(kFormats / "values.xlsx"), ods = dump(kFormats / "values.ods");
    EXPECT_EQ(dump(dir / "价格.xls"), xlsx);
    EXPECT_EQ(dump(dir / "价格.xlsx"), ods);
    EXPECT_EQ(dump(dir / "values.csv"), dump(kXlsFixtures / "values.xls"));
    // A text file's one sheet is named after the file, cut to the 31 characters a sheet name has.
    std::string text = dump(dir / "一个很长很长的文件名字超过了三十一个字符的限制所以会被截断掉的盘点表.txt");
    EXPECT_EQ(text.substr(0, text.find('\n')), "[一个很长很长的文件名字超过了三十一个字符的限制所以会被截断掉的]");
    fs::remove_all(dir);
}

TEST_F(Formats, HostileAndBrokenFilesAreRefusedClearly) {
    const std::string
        damaged = "已损坏，无法读取。",
        tooLarge = "太大，无法打开。",
        notWorkbook =
            "不是可以打开的格式，无法打开。可以打开的格式有：Excel "
            "工作簿（.xls、.xlsx、.xlsm、.xlsb）、OpenDocument 电子表格（.ods）、文本文件（.csv、.txt）。",
        locked = "受密码保护，无法打开。", noSheet = "中没有可以读取的工作表，无法打开。";
    struct Case {
        fs::path path;
        std::string tail;
    } cases[] = {
        {kFormats / "zip_bomb.xlsx", damaged},          // 64 MB of sheet from 66 KB
        {kFormats / "entity_expansion.xlsx", damaged},  // a DTD declaring nested entities
        {kFormats / "external_entity.xlsx", damaged},   // a DTD naming a local file
        {kFormats / "truncated.xlsx", damaged},
        {kFormats / "bad_checksum.xlsx", damaged},  // the sheet inflates, but not to its checksum
        {kFormats / "missing_sheet.xlsx", damaged},
        {kFormats / "malformed_sheet.xlsx", damaged},
        {kFormats / "repeated_sheet.xlsx", damaged},  // three sheets, one part
        {kFormats / "not_a_package.xlsx", notWorkbook},
        {kFormats / "charts_only.xlsx", noSheet},
        {kFormats / "repeat_bomb.ods", tooLarge},  // a value claimed over every cell of the grid
        {kFormats / "binary.csv", notWorkbook},
        {kFormats / "png.csv", notWorkbook},  // a picture's signature: C0 controls are no text
        {kModernCorpus / "edr-standard_AES128_SHA1_ECB_pwd_password.xlsx", locked},
        {kModernCorpus / "calamine-pass_protected.ods", locked},
    };
    for (const Case& c : cases) {
        if (!fs::exists(c.path)) continue;  // the corpus is optional
        std::string got = openError(c.path);
        bool book = c.tail == locked || c.tail == noSheet;
        std::string want = "1004 " + std::string(book ? "工作簿“" : "文件“") + c.path.string() + "”" + c.tail;
        EXPECT_EQ(got, want) << c.path;
    }
}

}  // namespace
