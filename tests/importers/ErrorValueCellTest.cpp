// An error value (#DIV/0!, #N/A ...) where a value test needs the cell's text still ends
// the operation with False and nothing read, but the error reported names the cell and
// the value the clerk sees.
#include "ImporterFakes.h"
#include "importers/BasePriceTable.h"
#include "importers/CheckData.h"
#include "importers/ImportSupport.h"
#include "importers/InitialTable.h"

using namespace importer_tests;

namespace {

// As the spreadsheet hands a cell error over: the automation error of its number.
Variant CellError(std::int32_t number) { return Variant::error(static_cast<std::int32_t>(0x800A0000u | number)); }

// Title i stands in column i + 1 once Row writes the list, so 收入日期 is column 7, 到期日 column 9 and
// 结存数量 column 10. The cases below choose their columns by these positions.
const std::vector<Variant> kOpeningTitles = {"商品编号", "商品名称", "辅助属性编号", "辅助属性名称",
                                             "仓库编号", "仓库名称", "收入日期",     "批号",
                                             "到期日",   "结存数量", "结存金额",     "结算金额/进销差额"};
// Columns 1 to 6 are the fixed part and columns 7 to 9 hold one price type, which is why the
// header cases put an error at column 6 and another at column 8.
const std::vector<Variant> kPriceTitles = {"商品编号", "商品名称", "辅助属性编号", "辅助属性名称", "币别编号",
                                           "币别名称", "零售价",   "零售最低价",   "零售最高价",   "备注"};
const std::vector<Variant> kCountTitles = {"商品条码",     "商品编号", "商品名称", "规格型号", "辅助属性编号",
                                           "辅助属性名称", "仓库编号", "仓库名称", "单位编号", "单位名称",
                                           "批号",         "盘点数量", "调整数量", "帐存数量"};

enum class Kind { Opening, Price, Count };
enum class Op { Check, Read };

// Handing out IImport lets one test body drive the three importers. It also keeps the CheckData
// call writable: on an object of the class CheckData that name would mean the class itself, not
// the method.
std::unique_ptr<qelimport::IImport> Make(Kind k) {
    switch (k) {
    case Kind::Opening: return std::make_unique<qelimport::InitialTable>();
    case Kind::Price: return std::make_unique<qelimport::BasePriceTable>();
    case Kind::Count: return std::make_unique<qelimport::CheckData>();
    }
    return nullptr;
}

const std::vector<Variant>& Titles(Kind k) {
    return k == Kind::Opening ? kOpeningTitles : k == Kind::Price ? kPriceTitles : kCountTitles;
}

// Two good data rows: the first key columns and numbers where numbers belong.
void GoodRow(FakeSheet& s, Kind k, std::int32_t r) {
    // Each value has to sit under its title, with dates and numbers where the importer tests for
    // them. The opening row leaves column 9 empty, so an error set there is the cell's first
    // content.
    switch (k) {
    case Kind::Opening:
        s.Row(r, {"G01", "Pen", {}, {}, "W1", "Main", Date(2005, 6, 30), "B1", {}, 1.0, 2.0, 3.0});
        break;
    case Kind::Price: s.Row(r, {"G01", "Pen", {}, {}, "RMB", "人民币", 1.0, 0.5, 2.0, "x"}); break;
    case Kind::Count: s.Row(r, {"690", "G01", "Pen", {}, {}, {}, "W1", "Main", "U", "个", "B1", 1.0, 0.0, 1.0}); break;
    }
}

struct Case {
    const char* what;
    Kind kind;
    Op op;
    // Row and column count from 1. The number is the low part of the error code: 2007 is 0x7D7, so
    // CellError makes 0x800A07D7 of it.
    std::int32_t row, column, number;
    const char* description;
};

// Read cases spoil row 3, between a good row 2 and a good row 4, so that stopping can be told from
// skipping the row. Check cases spoil the header in row 1.
const Case kCases[] = {
    {"opening stock, receipt date", Kind::Opening, Op::Read, 3, 7, 2007,
     "第3行第7列的值是错误值（#DIV/0!），无法读取。"},
    {"opening stock, expiry date", Kind::Opening, Op::Read, 3, 9, 2042, "第3行第9列的值是错误值（#N/A），无法读取。"},
    {"opening stock, first key", Kind::Opening, Op::Read, 3, 1, 2015, "第3行第1列的值是错误值（#VALUE!），无法读取。"},
    {"opening stock, second key", Kind::Opening, Op::Read, 3, 2, 2023, "第3行第2列的值是错误值（#REF!），无法读取。"},
    {"base price, key", Kind::Price, Op::Read, 3, 2, 2029, "第3行第2列的值是错误值（#NAME?），无法读取。"},
    {"stock count, third key", Kind::Count, Op::Read, 3, 3, 2036, "第3行第3列的值是错误值（#NUM!），无法读取。"},
    {"stock count, first key", Kind::Count, Op::Read, 3, 1, 2000, "第3行第1列的值是错误值（#NULL!），无法读取。"},
    {"opening stock header", Kind::Opening, Op::Check, 1, 5, 2042, "第1行第5列的值是错误值（#N/A），无法读取。"},
    {"stock count header", Kind::Count, Op::Check, 1, 14, 2007, "第1行第14列的值是错误值（#DIV/0!），无法读取。"},
    {"base price fixed header", Kind::Price, Op::Check, 1, 6, 2042, "第1行第6列的值是错误值（#N/A），无法读取。"},
    {"base price group header", Kind::Price, Op::Check, 1, 8, 2007, "第1行第8列的值是错误值（#DIV/0!），无法读取。"},
};

using ErrorValueCells = ImporterTest;

TEST_F(ErrorValueCells, StopTheOperationAndNameTheCellAndTheValueShown) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        sheet = std::make_shared<FakeSheet>();
        // wsheet is a pointer of its own and would go on showing the previous case's sheet if only
        // sheet were replaced.
        wsheet = sheet;
        // The report log lasts for the whole test, and the count of exactly one below needs it
        // empty for each case.
        reports->reports.clear();
        sheet->Row(1, Titles(c.kind));
        GoodRow(*sheet, c.kind, 2);
        GoodRow(*sheet, c.kind, 3);
        GoodRow(*sheet, c.kind, 4);
        // Set comes after the good rows because it has to overwrite one of their cells.
        sheet->Set(c.row, c.column, CellError(c.number));

        auto importer = Make(c.kind);
        std::string strReturn = "before";
        if (c.op == Op::Check) {
            EXPECT_FALSE(importer->CheckData(wsheet, strReturn));
        } else {
            // The header is good in read cases, so the check must pass with no text; the failure
            // that follows then belongs to ReadData.
            ASSERT_TRUE(importer->CheckData(wsheet, strReturn));
            ASSERT_EQ(strReturn, "");
            // A vector made beforehand shows more than a null pointer would: after the failure
            // vecReturn must still be this same one.
            auto before = nvx::Vector::create();
            nvx::VectorPtr vecReturn = before;
            EXPECT_FALSE(importer->ReadData(wsheet, vecReturn, strReturn));
            EXPECT_EQ(vecReturn, before);  // nothing handed on to be saved
            EXPECT_EQ(sheet->ReadsOfRow(4), 0);
        }
        ASSERT_EQ(reports->reports.size(), 1u);
        EXPECT_EQ(reports->reports[0].number, 13);
        EXPECT_EQ(reports->reports[0].description, c.description);
    }
}

TEST_F(ErrorValueCells, ANumericTestStillDropsTheRowWithItsLine) {
    // The numeric test reads an error value as not numeric: a row problem, not a stop.
    sheet->Row(1, kOpeningTitles);
    GoodRow(*sheet, Kind::Opening, 2);
    // Column 10 is the quantity. Row 3 is empty, so the scan ends after this one row, and ReadData
    // still returns True with an empty vector.
    sheet->Set(2, 10, CellError(2007));
    qelimport::InitialTable importer;
    nvx::VectorPtr vecReturn;
    std::string strReturn;
    ASSERT_TRUE(importer.ReadData(wsheet, vecReturn, strReturn));
    EXPECT_EQ(strReturn, "第2行第10列应该为数值，如果继续导入,该行将被舍弃。\r\n");
    EXPECT_EQ(vecReturn->Count(), 0);
    EXPECT_TRUE(reports->reports.empty());
}

TEST(ErrorValueText, IsWhatTheSheetShows) {
    EXPECT_EQ(qelimport::ErrorValueText(CellError(2007)), "#DIV/0!");
    EXPECT_EQ(qelimport::ErrorValueText(Variant::error(2042)), "#N/A");  // a bare CVErr number
    // 2043 has no sheet text in the function's list, so the number itself is shown.
    EXPECT_EQ(qelimport::ErrorValueText(CellError(2043)), "Error 2043");
}

#ifndef NDEBUG
TEST(RowCellsDeathTest, AColumnOutsideTheCacheIsAFault) {
    auto fake = std::make_shared<FakeSheet>();
    qelimport::Worksheet sheet(fake);
    qelimport::RowCells cells(sheet, 3);
    cells.Start(2);
    // The cache is built for 3 columns, so 4 lies just past its end and 0 just before its start.
    // EXPECT_DEATH runs each call in a child process, so one death does not hide the next, and the
    // empty pattern accepts whatever is printed.
    EXPECT_DEATH(cells(4), "");
    EXPECT_DEATH(cells(0), "");
    EXPECT_DEATH(cells.Take(7), "");
}
#endif

}  // namespace
