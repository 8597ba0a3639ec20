// Workbooks we write, read back by our own reader through the spreadsheet application:
// every cell kind, more shared strings than one record holds, strings split across
// CONTINUE records, both formats.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/OleDate.h"
#include "com/Variant.h"
#include "excel/SpreadsheetRegistration.h"
#include "excel/writer/WorkbookData.h"

namespace {

namespace xw = excel::writer;
using com::Arg;

// Writes a workbook with the writer, then opens it through the registered "Excel.Application"
// object and compares cells by row and column. The classes must be registered before open creates
// that object, which the fixture does once for the suite. Each Opened holds one application and
// one sheet, so reading a second sheet takes a second Opened. The last test needs no reader: it
// checks that the writer throws.
struct Opened {
    com::ObjectPtr app, sheet;
    ~Opened() {
        if (app) com::callMethod(app, "Quit");
    }
    com::Variant cell(int r, int c) const { return com::getProperty(sheet, "Cells", {Arg(r), Arg(c)}); }
};

void open(Opened& o, const std::string& path, const std::string& sheet) {
    o.app = com::createObject("Excel.Application");
    com::ObjectPtr books = com::getProperty(o.app, "Workbooks").objectOrNull();
    com::ObjectPtr book = com::callMethod(books, "Open", {Arg(path)}).objectOrNull();
    com::ObjectPtr sheets = com::getProperty(book, "Worksheets").objectOrNull();
    o.sheet = com::getProperty(sheets, "Item", {Arg(sheet)}).objectOrNull();
}

// The parameter is the file extension, so the same test body runs once for each format.
class WorkbookWriter : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { excel::registerClasses(); }
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("qel-writer-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    // The Opened objects are locals of the test body, so their applications have quit before the
    // directory is removed.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

// The number keeps the texts distinct, and the tail of 0 to 96 letters varies their length, so
// record boundaries fall at different places in them: text(100) ends in "100xxx".
std::string text(int i) { return "文本" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'x'); }

TEST_P(WorkbookWriter, WhatIsWrittenReadsBack) {
    xw::SheetData s;
    s.name = "数据";
    s.freezeHeader = true;
    s.boldHeader = true;
    s.widths = {12, 30};
    s.rows.push_back({std::string("标题"), std::string("值")});
    // Enough distinct texts that the shared-string table runs over several CONTINUE
    // records, and one text longer than a record, split inside its characters.
    const int n = 3000;
    // Rows count from 1 and the header is the first, so item i is read back from row i + 2. Adding
    // 0.25 is exact in binary, which allows comparison by equality.
    for (int i = 0; i < n; ++i) s.rows.push_back({text(i), static_cast<double>(i) + 0.25});
    const std::string longText(10000, 'L');
    s.rows.push_back({longText, true});
    // The blank in the middle must still take up a column, so that the last text reads back from
    // column 3.
    s.rows.push_back({xw::DateCell{*com::makeOleDate(2024, 1, 31)}, std::monostate{}, std::string("第三列")});
    xw::SheetData second;
    second.name = "说明";
    second.rows.push_back({text(5)});  // the same text again shares its entry

    const auto path = (dir_ / (std::string("book.") + GetParam())).string();
    xw::writeWorkbook(xw::WorkbookData{{s, second}}, path);

    Opened o;
    open(o, path, "数据");
    EXPECT_EQ(o.cell(1, 1), com::Variant("标题"));
    for (int i : {0, 1, 500, 1234, n - 1}) {
        EXPECT_EQ(o.cell(i + 2, 1), com::Variant(text(i))) << i;
        EXPECT_EQ(o.cell(i + 2, 2), com::Variant(i + 0.25)) << i;
    }
    EXPECT_EQ(o.cell(n + 2, 1), com::Variant(longText));
    EXPECT_EQ(o.cell(n + 2, 2), com::Variant::boolean(true));
    com::Variant d = o.cell(n + 3, 1);
    // Fatal on purpose: dateValue is only asked of a variant known to hold a date.
    ASSERT_EQ(d.type(), com::VarType::Date);
    EXPECT_EQ(d.dateValue(), *com::makeOleDate(2024, 1, 31));
    EXPECT_TRUE(o.cell(n + 3, 2).isEmpty());
    EXPECT_EQ(o.cell(n + 3, 3), com::Variant("第三列"));
    Opened o2;
    open(o2, path, "说明");
    EXPECT_EQ(o2.cell(1, 1), com::Variant(text(5)));
}

// A text longer than a cell holds is written cut on a character's boundary, never left
// out, and the caller learns which cells were cut.
TEST_P(WorkbookWriter, TextLongerThanACellIsCutAndSaidSo) {
    const bool xlsx = std::string(GetParam()) == "xlsx";
    const std::string emoji = "\xF0\x9F\x93\xA6";  // two UTF-16 units
    std::string sequences;
    while (sequences.size() < xw::kCellTextUnits) sequences += "_x0041_";
    sequences.resize(xw::kCellTextUnits);
    struct Case {
        std::string text, readBack;
        bool cut;
    };
    const std::vector<Case> cases = {
        {std::string(40000, 'a'), std::string(xw::kCellTextUnits, 'a'), true},
        {std::string(xw::kCellTextUnits, 'b'), std::string(xw::kCellTextUnits, 'b'), false},
        // The pair would end one unit past the cell: it goes whole.
        {std::string(32766, 'c') + emoji, std::string(32766, 'c'), true},
        {std::string(20000, 'd') + "商品" + std::string(20000, 'e'), std::string(20000, 'd') + "商品" + std::string(12765, 'e'), true},
    };
    xw::SheetData s;
    s.name = "长文本";
    s.rows.push_back({std::string("标题"), std::string("说明")});
    for (const Case& c : cases) s.rows.push_back({c.text, std::string("短")});
    s.rows.push_back({sequences, std::string("短")});
    const auto path = (dir_ / (std::string("long.") + GetParam())).string();
    const std::vector<xw::CutText> cut = xw::writeWorkbook(xw::WorkbookData{{s}}, path);

    Opened o;
    open(o, path, "长文本");
    std::vector<std::size_t> expectedRows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(o.cell(static_cast<int>(i) + 2, 1), com::Variant(cases[i].readBack)) << i;
        EXPECT_EQ(o.cell(static_cast<int>(i) + 2, 2), com::Variant("短")) << i;
        if (cases[i].cut) expectedRows.push_back(i + 1);
    }
    // Its escapes take the .xlsx text past what the library takes: a leading part of it
    // reads back, not an empty cell. The .xls holds it whole.
    const com::Variant seq = o.cell(static_cast<int>(cases.size()) + 2, 1);
    ASSERT_EQ(seq.type(), com::VarType::Str);
    const std::string back = com::toText(seq);
    if (xlsx) {
        EXPECT_GT(back.size(), 17000u);  // 13 characters written for every 7 of the text
        EXPECT_LT(back.size(), sequences.size());
        EXPECT_EQ(back, sequences.substr(0, back.size()));
        expectedRows.push_back(cases.size() + 1);
    } else {
        EXPECT_EQ(back, sequences);
    }
    std::vector<std::size_t> rows;
    for (const xw::CutText& c : cut) {
        EXPECT_EQ(c.sheet, 0u);
        EXPECT_EQ(c.column, 0u);
        rows.push_back(c.row);
    }
    EXPECT_EQ(rows, expectedRows);
}

INSTANTIATE_TEST_SUITE_P(Formats, WorkbookWriter, ::testing::Values("xls", "xlsx"));

TEST(WorkbookWriterRefuses, OtherExtensionsAndBadSheetNames) {
    // The book itself is valid, so the first refusal can only come from the extension.
    xw::WorkbookData book{{xw::SheetData{"S", {{std::string("x")}}, {}, false, false}}};
    EXPECT_THROW(xw::writeWorkbook(book, "/tmp/qel-writer-test.ods"), std::runtime_error);
    // Excel allows at most 31 characters in a sheet name.
    book.sheets[0].name = std::string(40, 'n');
    EXPECT_THROW(xw::writeXls(book, "/tmp/qel-writer-test.xls"), std::runtime_error);
}

}  // namespace
