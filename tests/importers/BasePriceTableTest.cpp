#include "ImporterFakes.h"
#include "WorkedExamples.h"
#include "importers/BasePriceTable.h"

using namespace importer_tests;
using qelimport::BasePriceTable;

namespace {

// Header texts of columns 1 to 6, in sheet order; the same texts are the keys of the first entries
// after RowNo in a record.
const std::vector<Variant> kFixed = {"商品编号", "商品名称", "辅助属性编号", "辅助属性名称", "币别编号", "币别名称"};
// Fills columns 7 to 13: two groups of three and the closing remark. The first text of a group
// doubles as the name of its price type.
const std::vector<Variant> kTwoGroups = {"零售价",     "零售最低价", "零售最高价", "批发价",
                                         "批发最低价", "批发最高价", "备注"};
// Expected whenever the run of filled header cells from column 7 on is not 3n + 1 cells long with
// n at least 1. A run of 7 passes, while runs of 0, 1, 2 and 5 do not.
const std::string kGroupLine = "在“币别名称”列之后每一个价格类型应该对应有连续的三列：基本价、最低价和最高价。\r\n";

using BasePriceTableTest = ImporterTest;

// Writes the fixed texts and then afterFixed from column 7 on, so afterFixed[6] lands in column
// 13.
void Header(FakeSheet& s, const std::vector<Variant>& afterFixed) {
    s.Row(1, kFixed);
    for (std::size_t i = 0; i < afterFixed.size(); ++i) s.Set(1, static_cast<std::int32_t>(7 + i), afterFixed[i]);
}

TEST_F(BasePriceTableTest, WorkedExample) {
    Header(*sheet, kTwoGroups);
    sheet->Row(2, {"A001", "螺钉", {}, {}, "RMB", "人民币", 12.5, 10.0, 15.0, 11.0, "待定", 13.0, "新价"});
    BasePriceTable importer;
    std::string strReturn = "caller text";
    ASSERT_TRUE(importer.CheckData(wsheet, strReturn));
    EXPECT_EQ(strReturn, "");
    EXPECT_EQ(importer.PriceTypes(), 2);
    EXPECT_EQ(importer.RemarkColumn(), 13);

    nvx::VectorPtr vecReturn;
    ASSERT_TRUE(importer.ReadData(wsheet, vecReturn, strReturn));
    EXPECT_EQ(strReturn, "第2行第11列应该为数值。如果继续导入,该字段将被舍弃。\r\n");
    ASSERT_EQ(vecReturn->Count(), 2);
    const auto record = basePriceWorkedRecord;
    EXPECT_EQ(EntriesOf(vecReturn->at(0)), record(12.5, 10.0, 15.0, "零售价")) << Describe(EntriesOf(vecReturn->at(0)));
    EXPECT_EQ(EntriesOf(vecReturn->at(1)), record(11.0, {}, 13.0, "批发价")) << Describe(EntriesOf(vecReturn->at(1)));
    EXPECT_EQ(sheet->ReadsOf(2, 14), 0);
    EXPECT_EQ(sheet->ReadsOfRow(4), 0);
}

// The run starts at column 7 and ends at the first empty or zero-length cell; a single space still
// counts as filled. With a run of r cells, types are (r - 1) / 3 and the remark column is 6 + r: 4
// cells give 1 and 10, 10 cells give 3 and 16. The last cell of the run must be the remark text,
// compared without outer spaces.
TEST_F(BasePriceTableTest, TheHeaderRunDecidesTheGroupsAndTheRemarkColumn) {
    struct Case {
        const char* what;
        std::vector<Variant> afterFixed;
        std::string lines;
        std::int32_t types, remark;  // 2 and 13: left as the earlier check set them
    } cases[] = {
        {"one group", {"零售价", "最低", "最高", "备注"}, "", 1, 10},
        {"nothing after column 6", {}, "工作薄第1行最后一列不是“备注”。\r\n" + kGroupLine, 2, 13},
        {"a remark alone", {"备注"}, kGroupLine, 2, 13},
        {"two cells", {"零售价", "备注"}, kGroupLine, 2, 13},
        {"five cells, not closed by the remark",
         {"a", "b", "c", "d", "e"},
         "工作薄第1行最后一列不是“备注”。\r\n" + kGroupLine,
         2,
         13},
        {"five cells closed by the remark", {"a", "b", "c", "d", "备注"}, kGroupLine, 2, 13},
        {"seven cells, the last not the remark",
         {"a", "b", "c", "d", "e", "f", "说明"},
         "工作薄第1行最后一列不是“备注”。\r\n",
         2,
         13},
        {"a gap ends the run",
         {"a", "b", Variant(""), "d", "e", "f", "备注"},
         "工作薄第1行最后一列不是“备注”。\r\n" + kGroupLine,
         2,
         13},
        {"spaces, numbers and dates count into the run",
         {"零售价", " ", 1.0, Date(2005, 1, 1), "x", "y", "  备注 "},
         "",
         2,
         13},
        {"three groups", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "备注"}, "", 3, 16},
    };
    for (const auto& c : cases) {
        BasePriceTable importer;
        sheet->cells.clear();
        // A good two-group header goes first through the same importer and sets 2 and 13. A
        // refused header must then leave those values, and an accepted one must overwrite them.
        Header(*sheet, kTwoGroups);
        std::string strReturn;
        ASSERT_TRUE(importer.CheckData(wsheet, strReturn));
        sheet->cells.clear();
        Header(*sheet, c.afterFixed);
        strReturn = "caller text";
        ASSERT_TRUE(importer.CheckData(wsheet, strReturn)) << c.what;
        EXPECT_EQ(strReturn, c.lines) << c.what;
        EXPECT_EQ(importer.PriceTypes(), c.types) << c.what;
        EXPECT_EQ(importer.RemarkColumn(), c.remark) << c.what;
    }
}

TEST_F(BasePriceTableTest, FixedColumnLinesComeFirstThenTheLastColumnThenTheGroups) {
    // Columns 1, 3 and 6 are wrong, an empty cell counting as a mismatch. The run of two cells
    // neither ends in the remark nor forms a group, so both closing lines follow.
    sheet->Row(1, {"编号", "商品名称", {}, "辅助属性名称", "币别编号", "币种", "零售价", "备"});
    BasePriceTable importer;
    std::string strReturn;
    ASSERT_TRUE(importer.CheckData(wsheet, strReturn));
    EXPECT_EQ(strReturn,
              "工作薄第1行第1列不是“商品编号”。\r\n"
              "工作薄第1行第3列不是“辅助属性编号”。\r\n"
              "工作薄第1行第6列不是“币别名称”。\r\n"
              "工作薄第1行最后一列不是“备注”。\r\n" +
                  kGroupLine);
    // No earlier check succeeded on this importer, so the count is still at its initial 0.
    EXPECT_EQ(importer.PriceTypes(), 0);
}

// A run of one cell is the remark with zero groups. The check itself still returns true and leaves
// the refusal to the text, whereas ReadData fails outright.
TEST_F(BasePriceTableTest, AHeaderWithoutPriceTypesStopsAtTheCheckAndCannotBeRead) {
    Header(*sheet, {"备注"});
    sheet->Row(2, {"A001", "螺钉"});
    BasePriceTable importer;
    std::string strReturn;
    ASSERT_TRUE(importer.CheckData(wsheet, strReturn));
    EXPECT_EQ(strReturn, kGroupLine);  // the wizard stays at the check
    EXPECT_EQ(importer.PriceTypes(), 0);

    // A known vector goes in, so the pointer comparison below shows that a failed read leaves the
    // caller's result alone, while Data() gives a separate, empty one.
    auto before = nvx::Vector::create();
    nvx::VectorPtr vecReturn = before;
    strReturn.clear();
    EXPECT_FALSE(importer.ReadData(wsheet, vecReturn, strReturn));
    EXPECT_EQ(vecReturn, before);
    EXPECT_EQ(strReturn, "");
    ASSERT_TRUE(importer.Data());
    EXPECT_EQ(importer.Data()->Count(), 0);
    ASSERT_EQ(reports->reports.size(), 1u);
    EXPECT_EQ(reports->reports[0].number, 9);
    EXPECT_EQ(reports->reports[0].description, "表头中没有价格类型，无法读取价格。");
    EXPECT_EQ(sheet->ReadsOfRow(2), 0);  // before any row
}

// Rows 2 and 3 give two records each, so the record at index 2 * (row - 2) + group belongs to that
// row and group. Empty prices are silent; other non-numeric ones cost a line each.
TEST_F(BasePriceTableTest, BadPriceCellsAreDroppedOneLineEach) {
    Header(*sheet, {" 零售价 ", "a", "b", "批发价", "c", "d", "备注"});
    sheet->Row(2, {"A001", "螺钉", {}, {}, "RMB", "人民币", "abc", Variant(""), "12.5", {}, {}, "x"});
    sheet->Row(3, {"A002"});  // data in column 1 only: read, all prices empty
    sheet->Row(5, {"A004", "垫圈"});
    sheet->Row(4, {{}, {}, {}, {}, {}, {}, 1.0, 2.0, 3.0});  // prices without a key end the scan
    BasePriceTable importer;
    std::string strReturn;
    ASSERT_TRUE(importer.CheckData(wsheet, strReturn));
    ASSERT_EQ(strReturn, "");
    nvx::VectorPtr vecReturn;
    ASSERT_TRUE(importer.ReadData(wsheet, vecReturn, strReturn));
    EXPECT_EQ(strReturn,
              "第2行第7列应该为数值。如果继续导入,该字段将被舍弃。\r\n"
              "第2行第8列应该为数值。如果继续导入,该字段将被舍弃。\r\n"
              "第2行第12列应该为数值。如果继续导入,该字段将被舍弃。\r\n");
    ASSERT_EQ(vecReturn->Count(), 4);
    // Positions in a record: 0 is RowNo, 1 to 6 the fixed columns, 7 to 9 the prices, 10 and 11
    // the type's number and name, 12 the remark.
    Entries r2a = EntriesOf(vecReturn->at(0));
    EXPECT_EQ(r2a[7].second, Variant());             // letters: dropped
    EXPECT_EQ(r2a[8].second, Variant());             // zero-length text fails the numeric test
    EXPECT_EQ(r2a[9].second, Variant("12.5"));       // numeric text stays text
    EXPECT_EQ(r2a[11].second, Variant(" 零售价 "));  // the name keeps its spaces
    Entries r2b = EntriesOf(vecReturn->at(1));
    EXPECT_EQ(r2b[7].second, Variant());  // empty: no line
    EXPECT_EQ(r2b[11].second, Variant("批发价"));
    Entries r3 = EntriesOf(vecReturn->at(2));
    EXPECT_EQ(r3.size(), 13u);
    EXPECT_EQ(r3[0].second, Variant(std::int32_t{3}));
    EXPECT_EQ(r3[12].second, Variant());  // remark
    // Row 3's last record, which takes the row's values rather than a copy: nothing of row 2 in it.
    const Entries r3b{{"RowNo", Variant(std::int32_t{3})},
                      {"商品编号", "A002"},
                      {"商品名称", {}},
                      {"辅助属性编号", {}},
                      {"辅助属性名称", {}},
                      {"币别编号", {}},
                      {"币别名称", {}},
                      {"基本价格", {}},
                      {"最低价格", {}},
                      {"最高价格", {}},
                      {"价格类型编号", Variant("")},
                      {"价格类型名称", Variant("批发价")},
                      {"备注", {}}};
    EXPECT_EQ(EntriesOf(vecReturn->at(3)), r3b) << Describe(EntriesOf(vecReturn->at(3)));
    EXPECT_EQ(sheet->ReadsOfRow(5), 0);
}

}  // namespace
