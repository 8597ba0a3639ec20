// The spreadsheet application as the component reaches it: by ProgID and late-bound calls.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/OleDate.h"
#include "excel/HostFiles.h"
#include "excel/OpenWorkbook.h"
#include "excel/SpreadsheetRegistration.h"
#include "excel/Worksheet.h"

namespace fs = std::filesystem;
using com::Arg;
using com::Variant;

namespace {

// Drives the spreadsheet's object model as a late-bound client does and checks values, error
// numbers and message texts. The usual path is createObject, Workbooks.Open, Item(1),
// Worksheets.Item(name), then a cell read through the sheet's default member. Class registration
// has to come before the first createObject. Two tests also go beneath that path: one compares
// getByIndexes with invoke, the other calls openWorkbookShared directly to see when two opens
// share one parsed book.
const fs::path kFixtures = QEL_FIXTURES_DIR;
const fs::path kCorpus = QEL_CORPUS_DIR;

class ExcelModel : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, because createObject looks the ProgID up
    // among the registered classes.
    static void SetUpTestSuite() { excel::registerClasses(); }

    // The wizard's sequence: create, hide, alerts off, open, take workbook 1.
    com::ObjectPtr openBook(const fs::path& path, com::ObjectPtr* appOut = nullptr) {
        com::ObjectPtr app = com::createObject("Excel.Application");
        com::putProperty(app, "Visible", Variant::boolean(false));
        com::putProperty(app, "DisplayAlerts", Variant::boolean(false));
        com::ObjectPtr books = com::getProperty(app, "Workbooks").object();
        com::callMethod(books, "Open", {Arg(path.string())});
        // Without appOut the last local reference to the application goes when this returns, so
        // the workbook must stay usable on its own.
        if (appOut) *appOut = app;
        // The instance is new and its collection starts empty, so the workbook just opened is
        // number 1.
        return com::getProperty(books, "Item", {Arg(std::int32_t{1})}).object();
    }
    com::ObjectPtr sheet(const com::ObjectPtr& book, const std::string& name) {
        com::ObjectPtr sheets = com::getProperty(book, "Worksheets").object();
        return com::getProperty(sheets, "Item", {Arg(name)}).object();
    }
    Variant cell(const com::ObjectPtr& ws, std::int32_t r, std::int32_t c) {
        // Cells is the default member: wsheet(r, c).
        com::Arg args[] = {Arg(r), Arg(c)};
        // Row comes first, then column, both counted from 1. A place outside the grid raises
        // AutomationError instead of giving Empty.
        return ws->invoke(com::kDispIdValue, com::InvokeKind::PropertyGet, args);
    }
    std::string dateText(const Variant& v) {
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
        // returning a string cannot do.
        EXPECT_EQ(v.type(), com::VarType::Date);
        auto p = com::splitOleDate(v.dateValue());
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                      p.second);
        return buf;
    }
};

TEST_F(ExcelModel, WorksheetsInWorkbookOrderAndByName) {
    com::ObjectPtr book = openBook(kFixtures / "values.xls");
    com::ObjectPtr sheets = com::getProperty(book, "Worksheets").object();
    // Fatal, because the loop below asks for items 1 to 3 and would raise on a shorter collection.
    ASSERT_EQ(com::getProperty(sheets, "Count").i4(), 3);
    std::vector<std::string> names;
    for (std::int32_t i = 1; i <= 3; ++i)
        names.push_back(com::getProperty(com::getProperty(sheets, "Item", {Arg(i)}).object(), "Name").str());
    EXPECT_EQ(names, (std::vector<std::string>{"数据", "Sheet2", "空白"}));
    EXPECT_EQ(com::getProperty(sheet(book, "sheet2"), "Name").str(), "Sheet2");  // names compare without case

    try {
        sheet(book, "价格表");
        FAIL() << "no error for an unknown sheet";
    } catch (const com::AutomationError& e) {
        // 9 is the Automation number for a subscript out of range; failures to open a file and bad
        // cell places use 1004 instead.
        EXPECT_EQ(e.number(), 9);
        EXPECT_EQ(e.description(), "下标越界：工作表“价格表”不存在。");
    }
}

TEST_F(ExcelModel, CellsGiveWhatRangeValueGives) {
    com::ObjectPtr ws = sheet(openBook(kFixtures / "values.xls"), "数据");
    EXPECT_EQ(cell(ws, 1, 1), Variant("商品编号"));
    // Numbers arrive as doubles even when whole, unlike Rows.Count below, which is a 32-bit
    // integer.
    EXPECT_EQ(cell(ws, 2, 3), Variant(12.0));
    EXPECT_EQ(cell(ws, 3, 2), Variant("tab\there"));
    EXPECT_EQ(dateText(cell(ws, 2, 4)), "2005-06-30 00:00:00");
    EXPECT_EQ(dateText(cell(ws, 3, 4)), "2024-02-29 13:45:30");
    EXPECT_TRUE(cell(ws, 4, 2).isEmpty());
    EXPECT_TRUE(cell(ws, 4, 4).isEmpty());
    // The last cell of the .xls grid is a valid place that holds nothing; one row or column
    // further raises, as the loop below checks.
    EXPECT_TRUE(cell(ws, 65536, 256).isEmpty());
    EXPECT_EQ(cell(ws, 5, 1), Variant::boolean(true));
    EXPECT_EQ(cell(ws, 5, 2), Variant::boolean(false));
    EXPECT_EQ(cell(ws, 5, 3), Variant(1234567.0));               // [Red]"Sum: "0.00 is no date format
    // Day 0 of an OLE date is 1899-12-30, so 0.75 of a day with no date part reads as 18:00 on
    // that day.
    EXPECT_EQ(dateText(cell(ws, 5, 4)), "1899-12-30 18:00:00");  // [h]:mm:ss is
    // Excel's 1900 serials count a 29 February that never was: 28 February is serial 59 in a sheet
    // but 60 as an OLE date, while 1 March is 61 in both. This cell and the next stand on either
    // side of that gap, so a shift applied to both or to neither fails one of them.
    EXPECT_EQ(dateText(cell(ws, 6, 1)), "1900-02-28 00:00:00");
    EXPECT_EQ(dateText(cell(ws, 6, 2)), "1900-03-01 00:00:00");
    EXPECT_EQ(dateText(cell(ws, 6, 3)), "2023-03-15 00:00:00");
    EXPECT_EQ(cell(ws, 6, 4), Variant(3.25));
    EXPECT_EQ(com::getProperty(com::getProperty(ws, "Rows").object(), "Count"), Variant(std::int32_t{65536}));
    for (auto [r, c] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{65537, 1}, std::pair{1, 257}})
        EXPECT_THROW(cell(ws, r, c), com::AutomationError);

    // In the 1904 system serial 0 is 1904-01-01, which is OLE date 1462. The second cell lies
    // 366.5 days later, 1904 being a leap year, so it comes out as 1828.5.
    com::ObjectPtr ws1904 = sheet(openBook(kFixtures / "dates1904.xls"), "Sheet1");
    EXPECT_EQ(dateText(cell(ws1904, 1, 1)), "1904-01-01 00:00:00");
    EXPECT_EQ(dateText(cell(ws1904, 1, 2)), "1905-01-01 12:00:00");
}

TEST_F(ExcelModel, ErrorValuesAndFormulaResults) {
    if (!fs::exists(kCorpus / "edr-Test_git_issue_329_error.xls")) GTEST_SKIP() << "corpus missing";
    com::ObjectPtr book = openBook(kCorpus / "edr-Test_git_issue_329_error.xls");
    com::ObjectPtr ws =
        com::getProperty(com::getProperty(book, "Worksheets").object(), "Item", {Arg(std::int32_t{1})}).object();
    bool sawError = false;
    for (std::int32_t r = 1; r <= 20; ++r)
        for (std::int32_t c = 1; c <= 10; ++c) {
            Variant v = cell(ws, r, c);
            if (v.type() != com::VarType::Error) continue;
            sawError = true;
            // An error cell carries 0x800A0000 plus its error number, for example 0x800A07FA for
            // 2042 (#N/A). The unsigned cast lets the masks below work on the plain bit pattern.
            std::uint32_t sc = static_cast<std::uint32_t>(v.scode());
            EXPECT_EQ(sc & 0xFFFF0000u, 0x800A0000u);
            EXPECT_GE(sc & 0xFFFF, 2000u);
            EXPECT_LE(sc & 0xFFFF, 2042u);
        }
    // The loop skips every cell that is not an error, so without this a sheet read with no errors
    // at all would pass.
    EXPECT_TRUE(sawError);
}

TEST_F(ExcelModel, InstancesAreSeparateAndRefuseCallsAfterQuit) {
    com::ObjectPtr app1, app2;
    com::ObjectPtr book = openBook(kFixtures / "values.xls", &app1);
    com::ObjectPtr ws = sheet(book, "数据");
    // Created while app1 still has its workbook open, so a count of 0 shows that the collections
    // are not shared.
    app2 = com::createObject("Excel.Application");
    EXPECT_NE(app1, app2);
    EXPECT_EQ(com::getProperty(com::getProperty(app2, "Workbooks").object(), "Count").i4(), 0);
    EXPECT_EQ(com::getProperty(app1, "Visible"), Variant::boolean(false));

    com::callMethod(app1, "Quit");
    // The sheet and the workbook were fetched before Quit. Holding a reference does not keep them
    // working: they must refuse with the same message as the application itself.
    for (auto call :
         std::vector<std::function<void()>>{[&] { com::getProperty(app1, "Workbooks"); },
                                            [&] { com::putProperty(app1, "DisplayAlerts", Variant::boolean(true)); },
                                            [&] { cell(ws, 1, 1); }, [&] { com::getProperty(book, "Worksheets"); }}) {
        try {
            call();
            ADD_FAILURE() << "a call into a quit instance succeeded";
        } catch (const com::AutomationError& e) {
            EXPECT_EQ(e.description(), "远程过程调用失败：Excel 实例已经退出。");
        }
    }
    // The other instance is unaffected.
    EXPECT_EQ(com::getProperty(com::getProperty(app2, "Workbooks").object(), "Count").i4(), 0);
}

TEST_F(ExcelModel, CellsWithoutAnArgumentListGiveWhatInvokeGives) {
    com::ObjectPtr ws = sheet(openBook(kFixtures / "values.xls"), "数据");
    // Confirms that the object behind the automation interface is the real Worksheet, whose
    // getByIndexes is under test.
    ASSERT_NE(std::dynamic_pointer_cast<excel::Worksheet>(ws), nullptr);
    // Every kind of cell, each read into a variant that held text and one that held a number.
    for (std::int32_t r = 1; r <= 7; ++r)
        for (std::int32_t c = 1; c <= 5; ++c)
            for (const Variant& before : {Variant(std::string(40, 'x')), Variant(2.5), Variant()}) {
                // A fresh copy each time, since getByIndexes writes into its argument. No earlier
                // text or number may survive, least of all when the cell is empty.
                Variant v = before;
                ASSERT_TRUE(ws->getByIndexes(com::kDispIdValue, r, c, v));
                EXPECT_EQ(v, cell(ws, r, c)) << r << "," << c;
                // Checked apart from the value, so that a date and a plain number of equal value
                // are told apart however == treats them.
                EXPECT_EQ(v.type(), cell(ws, r, c).type()) << r << "," << c;
            }
    // Other members are not answered so; a place outside the sheet raises as invoke does.
    Variant v;
    EXPECT_FALSE(ws->getByIndexes(1, 1, 1, v));
    for (auto [r, c] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{65537, 1}, std::pair{1, 257}}) {
        try {
            ws->getByIndexes(com::kDispIdValue, r, c, v);
            ADD_FAILURE() << r << "," << c;
        } catch (const com::AutomationError& e) {
            EXPECT_EQ(e.number(), 1004);
        }
    }
}

TEST_F(ExcelModel, AWorkbookIsReadOnceForTwoOpensOfTheUnchangedFile) {
    // The process id keeps test runs going on at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("qel_reopen_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "book.xls";
    fs::copy_file(kFixtures / "values.xls", path, fs::copy_options::overwrite_existing);

    // Weak, so that watching the book does not itself keep it alive.
    std::weak_ptr<const book::Book> first;
    {
        std::shared_ptr<const book::Book> a = excel::openWorkbookShared(path.string());
        std::shared_ptr<const book::Book> b = excel::openWorkbookShared(path.string());
        EXPECT_EQ(a, b);                                         // listing the sheets, then reading one
        EXPECT_EQ(excel::openWorkbookShared(path.string()), a);  // while it is in use
        std::shared_ptr<const book::Book> elsewhere;             // another thread reads its own
        // Joined within the statement, so elsewhere is set before it is compared.
        std::thread([&] { elsewhere = excel::openWorkbookShared(path.string()); }).join();
        EXPECT_NE(elsewhere, a);
        first = a;
    }
    EXPECT_TRUE(first.expired());  // kept for one reuse, not for the rest of the process

    // The wizard's two opens, the file rewritten in between: same size, its modification
    // time put back. The second open reads what the file holds now.
    com::ObjectPtr app;
    EXPECT_EQ(cell(sheet(openBook(path, &app), "数据"), 1, 1), Variant("商品编号"));
    com::callMethod(app, "Quit");
    // Taken before the rewrite, which would otherwise change it.
    const auto stamp = fs::last_write_time(path);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Low byte first: 46 55 is U+5546. These are the bytes as the file stores the text, so they
    // can be found without parsing it.
    const std::string was("\x46\x55\xC1\x54\x16\x7F\xF7\x53", 8);  // 商品编号, UTF-16LE
    const std::size_t at = bytes.find(was);
    ASSERT_NE(at, std::string::npos);
    // Two bytes replace two, so the file size and every offset inside it stay as they were.
    bytes.replace(at, 2, "\x27\x8D");  // 货
    // The temporary stream closes at the end of the statement. Were it still open, a later flush
    // could overwrite the time restored on the next line.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    fs::last_write_time(path, stamp);
    // Size and time both match the first open, so a reuse check resting on those two alone would
    // still give the old text.
    EXPECT_EQ(cell(sheet(openBook(path), "数据"), 1, 1), Variant("货品编号"));

    // Another path to the same file is read afresh; a file gone fails as it always did.
    fs::copy_file(path, dir / "copy.xls");
    // Both results live until the comparison is done, so different pointers really mean two books
    // and not a reused address.
    EXPECT_NE(excel::openWorkbookShared((dir / "copy.xls").string()), excel::openWorkbookShared(path.string()));
    // Opened once more just before the file goes, so that the next call would show it if a kept
    // book were handed out for a missing file.
    excel::openWorkbookShared(path.string());
    fs::remove(path);
    EXPECT_THROW(excel::openWorkbookShared(path.string()), std::exception);
    fs::remove_all(dir);
}

TEST_F(ExcelModel, OpenFailuresRaise1004WithTheReason) {
    fs::path dir = fs::temp_directory_path() / ("qel_excel_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    { std::ofstream(dir / "empty.xls"); }
    {
        std::ofstream(dir / "binary.xls", std::ios::binary) << std::string(
            "\x7F"
            "ELF\x02\x01\x01\0\0\0",
            10);
    }
    struct Case {
        fs::path path;
        std::string description;
    } cases[] = {
        {dir / "missing.xls", "找不到文件“" + (dir / "missing.xls").string() + "”。请检查文件名和路径是否正确。"},
        {dir, "“" + dir.string() + "”不是文件，不能作为工作簿打开。"},
        {dir / "empty.xls", "文件“" + (dir / "empty.xls").string() + "”是空文件，不是有效的工作簿。"},
        {dir / "binary.xls", "文件“" + (dir / "binary.xls").string() + "”不是可以打开的格式，无法打开。可以打开的格式有：Excel 工作簿（.xls、.xlsx、.xlsm、.xlsb）、OpenDocument 电子表格（.ods）、文本文件（.csv、.txt）。"},
        {kFixtures / "no_sheet_list.xls",  // its BOUNDSHEET records are lost
         "工作簿“" + (kFixtures / "no_sheet_list.xls").string() + "”中没有可以读取的工作表，无法打开。"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The host's own database and its journal, under their names or another (a link), also
    // a journal made after the host named it: refused without being opened.
    excel::setHostFiles({(dir / "host.db").string(), (dir / "host.db-wal").string()});
    { std::ofstream(dir / "host.db", std::ios::binary) << std::string("SQLite format 3\0", 16); }
    { std::ofstream(dir / "host.db-wal", std::ios::binary) << std::string(32, '\0'); }
    fs::create_symlink(dir / "host.db", dir / "link.xls");
    for (const char* name : {"host.db", "link.xls", "host.db-wal"})
        all.push_back({dir / name, "文件“" + (dir / name).string() + "”是本系统的数据库，不是 Excel 工作簿，不能打开。"});
    fs::path locked = kCorpus / "edr-Test_git_issue_242_std_rc4_pwd_password.xls";
    if (fs::exists(locked)) all.push_back({locked, "工作簿“" + locked.string() + "”受密码保护，无法打开。"});
    for (const Case& c : all) {
        com::ObjectPtr app = com::createObject("Excel.Application");
        com::ObjectPtr books = com::getProperty(app, "Workbooks").object();
        try {
            com::callMethod(books, "Open", {Arg(c.path.string())});
            ADD_FAILURE() << "opened " << c.path;
        } catch (const com::AutomationError& e) {
            EXPECT_EQ(e.number(), 1004) << c.path;
            EXPECT_EQ(e.description(), c.description);
        }
        EXPECT_EQ(com::getProperty(books, "Count").i4(), 0);
    }
    excel::setHostFiles({});
    fs::remove_all(dir);
}

}  // namespace
