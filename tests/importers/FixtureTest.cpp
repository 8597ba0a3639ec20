// The worked examples again, this time read from workbooks through the spreadsheet
// application, so that what the reader returns for dates, numbers and empty cells is
// what the importers expect.
#include "ImporterFakes.h"
#include "WorkedExamples.h"
#include "excel/SpreadsheetRegistration.h"
#include "importers/BasePriceTable.h"
#include "importers/CheckData.h"
#include "importers/InitialTable.h"

using namespace importer_tests;

namespace {

// The importer of an import type: 1 base prices, 2 opening stock, 3 stock count.
std::unique_ptr<qelimport::IImport> importerFor(int type) {
    if (type == 1) return std::make_unique<qelimport::BasePriceTable>();
    if (type == 2) return std::make_unique<qelimport::InitialTable>();
    return std::make_unique<qelimport::CheckData>();
}

// Adds a spreadsheet application to the fakes of ImporterTest: the worksheets come from workbooks
// on disk, while the database and the error reporter remain fakes. Each test gets an application
// of its own, started in SetUp and quit in TearDown.
struct FixtureTest : ImporterTest {
    com::ObjectPtr app;

    void SetUp() override {
        ImporterTest::SetUp();
        // The classes must be registered before createObject can find the application by its
        // program id.
        excel::registerClasses();
        app = com::createObject(excel::kProgId);
    }
    void TearDown() override {
        // TearDown also runs after a SetUp that failed, when app may still be null. The
        // application is quit before the base class puts the locale back.
        if (app) com::callMethod(app, "Quit");
        ImporterTest::TearDown();
    }
    // Opens the file and then fetches workbook 1 of the collection, not the result of the Open
    // call. The right sheet therefore comes back only while no other workbook is open in this
    // application; a test that opens several files has to restart the application in between.
    com::ObjectPtr Open(const std::string& name, const char* dir = QEL_FIXTURES_DIR) {
        com::ObjectPtr books = com::getProperty(app, "Workbooks").objectOrNull();
        com::callMethod(books, "Open", {Variant(std::string(dir) + "/" + name)});
        const Variant first(std::int32_t{1});
        com::ObjectPtr book = com::getProperty(books, "Item", {first}).objectOrNull();
        com::ObjectPtr sheets = com::getProperty(book, "Worksheets").objectOrNull();
        return com::getProperty(sheets, "Item", {first}).objectOrNull();
    }
};

TEST_F(FixtureTest, BasePricesWithoutPriceTypesStopAtTheCheck) {
    com::ObjectPtr ws = Open("baseprice_no_groups.xls");
    qelimport::BasePriceTable importer;
    std::string strReturn;
    // A wrong layout is no failure of the call: it returns True and the text tells the user what
    // is missing.
    ASSERT_TRUE(importer.CheckData(ws, strReturn));
    EXPECT_EQ(strReturn, "在“币别名称”列之后每一个价格类型应该对应有连续的三列：基本价、最低价和最高价。\r\n");
}

// An error value read from a workbook (a formula's error result, a typed error value)
// where a value test needs text stops the reading and names the cell.
TEST_F(FixtureTest, ErrorValuesStopTheReadingWithTheirPlace) {
    struct Case {
        const char* file;
        int type;
        const char* description;
    } cases[] = {
        {"initial_error_date.xls", 2, "第3行第7列的值是错误值（#DIV/0!），无法读取。"},
        {"checkdata_error_key.xls", 3, "第2行第2列的值是错误值（#N/A），无法读取。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        reports->reports.clear();
        com::ObjectPtr ws = Open(c.file);
        std::unique_ptr<qelimport::IImport> importer = importerFor(c.type);
        std::string strReturn;
        ASSERT_TRUE(importer->CheckData(ws, strReturn));
        EXPECT_EQ(strReturn, "");
        nvx::VectorPtr vecReturn;
        EXPECT_FALSE(importer->ReadData(ws, vecReturn, strReturn));
        EXPECT_EQ(vecReturn, nullptr);
        ASSERT_EQ(reports->reports.size(), 1u);
        EXPECT_EQ(reports->reports[0].number, 13);
        EXPECT_EQ(reports->reports[0].description, c.description);
        com::callMethod(app, "Quit");
        app = com::createObject(excel::kProgId);
    }
}

// The worked examples and the sample workbooks shipped for users: each checks without a
// line, reads with the lines it should, into as many records as it should, and where a
// record is given, that record exactly as the save service will receive it.
TEST_F(FixtureTest, WorkbooksReadAsDescribed) {
    struct Record {
        int at;  // from 0
        Entries entries;
    };
    struct Case {
        const char* file;
        const char* dir;
        int type;
        const char* flag;
        std::int32_t records;
        std::string lines;
        std::vector<Record> expected;
    } cases[] = {
        {"initial_worked.xls",
         QEL_FIXTURES_DIR,
         2,
         "0",
         1,
         "第3行第9列应该为日期值，如果继续导入,该行将被舍弃。\r\n",
         {{0, openingStockWorkedRecord()}}},
        {"baseprice_worked.xls",
         QEL_FIXTURES_DIR,
         1,
         "0",
         2,
         "第2行第11列应该为数值。如果继续导入,该字段将被舍弃。\r\n",
         {{0, basePriceWorkedRecord(12.5, 10.0, 15.0, "零售价")},
          {1, basePriceWorkedRecord(11.0, {}, 13.0, "批发价")}}},
        {"checkdata_gsp_worked.xls",
         QEL_FIXTURES_DIR,
         3,
         "1",
         2,
         "第4行第9列应该为数值，如果继续导入,该行将被舍弃。\r\n",
         {{1,
           {{"RowNo", Variant(std::int32_t{3})},
            {"商品条码", Variant(std::int16_t{0})},
            {"商品代码", "M02"},
            {"商品名称", "Syrup"},
            {"规格型号", "100ml"},
            {"辅助属性编号", Variant(std::int16_t{0})},
            {"辅助属性", {}},
            {"仓库编号", "W2"},
            {"仓库名称", "Pharmacy"},
            {"单位编号", "bottle"},
            {"基本单位", "bottle"},
            {"批号", "L2004A"},
            {"盘点数量", 12.0},
            {"调整数量", 0.0},
            {"帐存数量", 12.0}}}}},
        {"checkdata_standard.xls",
         QEL_FIXTURES_DIR,
         3,
         "0",
         2,
         "第3行第12列应该为数值，如果继续导入,该行将被舍弃。\r\n",
         {{1,
           {{"RowNo", Variant(std::int32_t{4})},
            {"商品条码", "6901234567915"},
            {"商品编号", "G03"},
            {"商品名称", "Pad"},
            {"规格型号", "A5"},
            {"辅助属性编号", {}},
            {"辅助属性名称", {}},
            {"仓库编号", "W1"},
            {"仓库名称", "Store"},
            {"单位编号", "U1"},
            {"单位名称", "pcs"},
            {"批号", "B9"},
            {"盘点数量", {}},
            {"调整数量", {}},
            {"帐存数量", 30.0}}}}},
        {"baseprice.xls", QEL_SAMPLES_DIR, 1, "0", 16, "", {}},
        {"opening_stock.xls", QEL_SAMPLES_DIR, 2, "0", 6, "", {}},
        {"stock_count_standard.xls", QEL_SAMPLES_DIR, 3, "0", 5, "", {}},
        {"stock_count_gsp.xls", QEL_SAMPLES_DIR, 3, "1", 5, "", {}},
        {"opening_stock_row_problems.xls",
         QEL_SAMPLES_DIR,
         2,
         "0",
         2,
         "第3行第9列应该为日期值，如果继续导入,该行将被舍弃。\r\n"
         "第4行第7列应该为日期值，如果继续导入,该行将被舍弃。\r\n"
         "第5行第10列应该为数值，如果继续导入,该行将被舍弃。\r\n"
         "第6行第11列应该为数值，如果继续导入,该行将被舍弃。\r\n"
         "第7行第9列应该为日期值，如果继续导入,该行将被舍弃。\r\n",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        db->Always(c.flag);
        com::ObjectPtr ws = Open(c.file, c.dir);
        std::unique_ptr<qelimport::IImport> importer = importerFor(c.type);
        std::string strReturn = "x";
        ASSERT_TRUE(importer->CheckData(ws, strReturn));
        EXPECT_EQ(strReturn, "");
        nvx::VectorPtr vecReturn;
        ASSERT_TRUE(importer->ReadData(ws, vecReturn, strReturn));
        EXPECT_EQ(strReturn, c.lines);
        ASSERT_EQ(vecReturn->Count(), c.records);
        for (const Record& r : c.expected) {
            const Entries got = EntriesOf(vecReturn->at(r.at));
            EXPECT_EQ(got, r.entries) << "record " << r.at << ": " << Describe(got);
        }
        EXPECT_TRUE(reports->reports.empty());
        com::callMethod(app, "Quit");
        app = com::createObject(excel::kProgId);
    }
}

}  // namespace
