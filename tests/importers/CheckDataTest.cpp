/*
 * Tests the importer for stock-count sheets, which knows two column layouts and picks one by a
 * flag queried from the database. The flag is read at creation, once per header check and twice
 * per accepted row, so the layout can change in the middle of a sheet; the fake db counts these
 * queries and the tests rely on the numbers. CheckData compares the header texts, while ReadData
 * tests the quantity columns, drops a bad row with one message and turns the others into records
 * of 15 entries. ReadData needs no earlier CheckData.
 */
#include "ImporterFakes.h"
#include "importers/CheckData.h"

using namespace importer_tests;
using qelimport::CheckData;
using qelimport::IImport;

namespace {

// Serves both as row 1 of the standard sheet and as the record keys after RowNo, since that layout
// keeps sheet order.
const std::vector<Variant> kStandard = {"商品条码",     "商品编号", "商品名称", "规格型号", "辅助属性编号",
                                        "辅助属性名称", "仓库编号", "仓库名称", "单位编号", "单位名称",
                                        "批号",         "盘点数量", "调整数量", "帐存数量"};
// The pharmaceutical table in entry order (not the worksheet order of that layout).
const std::vector<Variant> kGspEntries = {"商品条码", "商品代码", "商品名称", "规格型号", "辅助属性编号",
                                          "辅助属性", "仓库编号", "仓库名称", "单位编号", "基本单位",
                                          "批号",     "盘点数量", "调整数量", "帐存数量"};
// Row 1 of the pharmaceutical layout; columns 5, 6, 8, 11 and 13 are not compared.
const std::vector<Variant> kGspSheet = {"商品代码", "商品名称", "规格型号", "辅助属性", "仓库编号", "仓库名称",
                                        "基本单位", "帐存数量", "盘点数量", "调整数量", "备用",     "批号"};

// Stands in the two pharmaceutical entries that have no column on that sheet: the barcode and the
// number of the auxiliary attribute.
const Variant kZero(std::int16_t{0});

// Gsp can be switched between calls. Tests whose answer depends on the query number set db->flag
// instead.
struct CheckDataTest : ImporterTest {
    // Flag "1" for the first `gspQueries` queries... or whatever the test says.
    void Gsp(bool on) { db->Always(on ? "1" : "0"); }
};

std::vector<std::string> KeysOf(const Entries& e) {
    std::vector<std::string> k;
    for (const auto& p : e) k.push_back(p.first);
    return k;
}

TEST_F(CheckDataTest, WorkedExamplePharmaceutical) {
    Gsp(true);
    sheet->Row(1, kGspSheet);
    sheet->Row(2, {"M01", "Tablets", "10x10", {}, "W2", "Pharmacy", "box", 40.0, 38.0, -2.0, "any", 5.0});
    sheet->Row(3, {"M02", "Syrup", "100ml", {}, "W2", "Pharmacy", "bottle", 12.0, 12.0, 0.0, "any", "L2004A"});
    CheckData importer;
    // The class shares its name with the interface's method, so importer.CheckData would name the
    // class itself; calls go through IImport.
    IImport& i = importer;
    EXPECT_EQ(db->queries, 1);  // at creation
    std::string strReturn;
    ASSERT_TRUE(i.CheckData(wsheet, strReturn));
    EXPECT_EQ(strReturn, "");
    EXPECT_EQ(db->queries, 2);
    nvx::VectorPtr vecReturn;
    ASSERT_TRUE(i.ReadData(wsheet, vecReturn, strReturn));
    // A batch number is not a quantity: row 3 is kept like row 2.
    EXPECT_EQ(strReturn, "");
    ASSERT_EQ(vecReturn->Count(), 2);
    // The entries are not in sheet order: column 1 goes to the goods code, column 7 to both unit
    // entries, column 8 to the last entry, columns 9 and 10 to the two before it, and column 12 to
    // the batch number.
    Entries expected = {{"RowNo", Variant(std::int32_t{2})},
                        {"商品条码", kZero},
                        {"商品代码", "M01"},
                        {"商品名称", "Tablets"},
                        {"规格型号", "10x10"},
                        {"辅助属性编号", kZero},
                        {"辅助属性", {}},
                        {"仓库编号", "W2"},
                        {"仓库名称", "Pharmacy"},
                        {"单位编号", "box"},
                        {"基本单位", "box"},
                        {"批号", 5.0},
                        {"盘点数量", 38.0},
                        {"调整数量", -2.0},
                        {"帐存数量", 40.0}};
    EXPECT_EQ(EntriesOf(vecReturn->at(0)), expected) << Describe(EntriesOf(vecReturn->at(0)));
    EXPECT_EQ(EntriesOf(vecReturn->at(1))[11].second, Variant("L2004A"));
    // One query at creation, one for the check and two for each of the two rows: 1 + 1 + 4 = 6.
    EXPECT_EQ(db->queries, 6);  // two per accepted row
    EXPECT_EQ(sheet->ReadsOf(2, 11), 0);
    EXPECT_EQ(sheet->ReadsOf(2, 13), 0);
    // Row 4 is blank and ends the scan.
    EXPECT_EQ(sheet->ReadsOfRow(5), 0);
}

// Columns 9 and 10 are the quantities here. Empty cells and numeric text pass, zero-length text
// does not, and the first bad column ends the test of the row, so "ten" with "two" gives one line.
// Columns 12 and 13 may hold anything.
TEST_F(CheckDataTest, ThePharmaceuticalLayoutTestsItsQuantityColumns) {
    Gsp(true);
    struct Case {
        Variant c9, c10, c12, c13;
        const char* line;
    } cases[] = {
        {38.0, -2.0, "L2004A", {}, nullptr},
        {{}, {}, {}, {}, nullptr},
        {"38", "-2", {}, "any text", nullptr},  // column 13 lies outside the layout
        {"ten", -2.0, 5.0, {}, "第2行第9列应该为数值，如果继续导入,该行将被舍弃。\r\n"},
        {38.0, "two", 5.0, {}, "第2行第10列应该为数值，如果继续导入,该行将被舍弃。\r\n"},
        {"ten", "two", "L1", "x", "第2行第9列应该为数值，如果继续导入,该行将被舍弃。\r\n"},
        {Variant(""), {}, {}, {}, "第2行第9列应该为数值，如果继续导入,该行将被舍弃。\r\n"},
    };
    CheckData importer;
    for (const auto& c : cases) {
        sheet->cells.clear();
        sheet->Row(2, {"M01", "Tablets", "10x10", {}, "W2", "Pharmacy", "box", 40.0, c.c9, c.c10, {}, c.c12, c.c13});
        std::string strReturn;
        nvx::VectorPtr vecReturn;
        // The importer is shared by the cases, so queries are counted as a difference and the one
        // at creation stays out.
        int queries = db->queries;
        ASSERT_TRUE(static_cast<IImport&>(importer).ReadData(wsheet, vecReturn, strReturn));
        std::string what = Describe({{"c9", c.c9}, {"c10", c.c10}, {"c12", c.c12}, {"c13", c.c13}});
        EXPECT_EQ(strReturn, c.line ? c.line : "") << what;
        EXPECT_EQ(vecReturn->Count(), c.line ? 0 : 1) << what;
        EXPECT_EQ(db->queries - queries, c.line ? 0 : 2) << what;  // a rejected row reads no flag
    }
}

// The quantities sit in columns 12 and 13 in this layout. Numeric text may have outer spaces, a
// date is refused, and again just the first bad column is reported.
TEST_F(CheckDataTest, TheStandardLayoutTestsColumns12And13) {
    Gsp(false);
    struct Case {
        Variant c12, c13;
        const char* line;
    } cases[] = {
        {{}, {}, nullptr},
        {"12", " -3 ", nullptr},
        {"ten", "two", "第2行第12列应该为数值，如果继续导入,该行将被舍弃。\r\n"},
        {12.0, "two", "第2行第13列应该为数值，如果继续导入,该行将被舍弃。\r\n"},
        {Date(2005, 6, 30), {}, "第2行第12列应该为数值，如果继续导入,该行将被舍弃。\r\n"},
    };
    CheckData importer;
    for (const auto& c : cases) {
        sheet->cells.clear();
        // Column 11, the batch number, holds "ten" in every case, so a test shifted by one column
        // would reject the good rows.
        sheet->Row(2, {"6901234567890", "G01", "笔", {}, {}, {}, "W1", "门店", "U1", "支", "ten", c.c12, c.c13, 20.0});
        std::string strReturn;
        nvx::VectorPtr vecReturn;
        ASSERT_TRUE(static_cast<IImport&>(importer).ReadData(wsheet, vecReturn, strReturn));
        EXPECT_EQ(strReturn, c.line ? c.line : "") << Describe({{"c12", c.c12}, {"c13", c.c13}});
        ASSERT_EQ(vecReturn->Count(), c.line ? 0 : 1);
        if (!c.line) {
            Entries e = EntriesOf(vecReturn->at(0));
            std::vector<std::string> keys = {"RowNo"};
            for (const auto& t : kStandard) keys.push_back(t.str());
            EXPECT_EQ(KeysOf(e), keys);
            EXPECT_EQ(e[11].second, Variant("ten"));  // the batch number is not tested here
            // Numeric text goes into the record as it was, so "12" is not turned into a number.
            EXPECT_EQ(e[12].second, c.c12);
        }
    }
}

// One importer checks both layouts, which works because CheckData reads the flag anew. Each call
// also replaces the lines of the one before.
TEST_F(CheckDataTest, HeaderCheckPerEdition) {
    CheckData importer;
    IImport& i = importer;
    std::string strReturn;

    // Pharmaceutical: eight columns compared, whatever the others hold.
    Gsp(true);
    sheet->Row(1, kGspSheet);
    // Overwrites the uncompared columns; 1, 2, 3, 4, 7, 9, 10 and 12 remain.
    for (std::int32_t c : {5, 6, 8, 11, 13}) sheet->Set(1, c, "随便");
    ASSERT_TRUE(i.CheckData(wsheet, strReturn));
    EXPECT_EQ(strReturn, "");
    sheet->Set(1, 7, "单位");
    // An empty header cell is a mismatch like a wrong text.
    sheet->Set(1, 12, Variant());
    ASSERT_TRUE(i.CheckData(wsheet, strReturn));
    EXPECT_EQ(strReturn, "工作薄第1行第7列不是“基本单位”\r\n工作薄第1行第12列不是“批号”\r\n");

    // Standard: the pharmaceutical texts in entry order differ in three columns.
    Gsp(false);
    sheet->cells.clear();
    sheet->Row(1, kGspEntries);
    ASSERT_TRUE(i.CheckData(wsheet, strReturn));
    EXPECT_EQ(strReturn,
              "工作薄第1行第2列不是“商品编号”\r\n"
              "工作薄第1行第6列不是“辅助属性名称”\r\n"
              "工作薄第1行第10列不是“单位名称”\r\n");
}

// The check must go by the flag as it is now, not by the value stored at creation, and IsGsp must
// afterwards give the newer value.
TEST_F(CheckDataTest, TheStandardCheckUsesTheStandardTableAfterTheFlagChanged) {
    Gsp(true);
    CheckData importer;  // made while the edition was pharmaceutical
    Gsp(false);
    sheet->Row(1, kStandard);
    std::string strReturn = "caller text";
    ASSERT_TRUE(static_cast<IImport&>(importer).CheckData(wsheet, strReturn));
    EXPECT_EQ(strReturn, "");
    EXPECT_FALSE(importer.IsGsp());
}

TEST_F(CheckDataTest, TheLayoutFollowsTheFlagRowByRow) {
    // Queries: 1 creation, 2 check, 3-4 row 2; from query 5 on the edition is pharmaceutical.
    db->flag = [](int n) { return Variant(n >= 5 ? " 1 " : "0"); };
    sheet->Row(1, kStandard);
    sheet->Row(2, {"690001", "G01", "笔", {}, {}, {}, "W1", "门店", "U1", "支", "B1", 5.0, 0.0, 5.0});
    // Columns 9 and 10 hold texts that the pharmaceutical quantity test would refuse. The row is
    // accepted because its quantities are tested before its own flag reads, still under the layout
    // last seen for row 2; the record is then built the pharmaceutical way.
    sheet->Row(3, {"690002", "G02", "墨水", {}, {}, {}, "W1", "门店", "U1", "瓶", "B2", 6.0, 1.0, 5.0});
    CheckData importer;
    IImport& i = importer;
    std::string strReturn;
    ASSERT_TRUE(i.CheckData(wsheet, strReturn));
    ASSERT_EQ(strReturn, "");
    nvx::VectorPtr vecReturn;
    ASSERT_TRUE(i.ReadData(wsheet, vecReturn, strReturn));
    ASSERT_EQ(vecReturn->Count(), 2);
    EXPECT_EQ(KeysOf(EntriesOf(vecReturn->at(0)))[2], "商品编号");
    Entries second = EntriesOf(vecReturn->at(1));
    EXPECT_EQ(second.size(), 15u);
    EXPECT_EQ(KeysOf(second)[2], "商品代码");
    EXPECT_EQ(second[1].second, kZero);
    EXPECT_EQ(second[2].second, Variant("690002"));  // column 1 under the pharmaceutical key
    EXPECT_TRUE(importer.IsGsp());
    EXPECT_EQ(db->queries, 6);
}

// Spaces and zero-length text count as blank here, and a filled column 4 does not keep a row
// alive. One filled cell among the first three is enough for a full record, as row 2 shows.
TEST_F(CheckDataTest, EndOfDataNeedsColumns1To3Blank) {
    Gsp(false);
    sheet->Row(2, {{}, {}, "规格"});    // read
    sheet->Row(3, {" ", "", {}, "x"});  // ends the scan
    sheet->Row(4, {"690004", "G04", "本"});
    CheckData importer;
    std::string strReturn;
    nvx::VectorPtr vecReturn;
    ASSERT_TRUE(static_cast<IImport&>(importer).ReadData(wsheet, vecReturn, strReturn));
    ASSERT_EQ(vecReturn->Count(), 1);
    EXPECT_EQ(EntriesOf(vecReturn->at(0)).size(), 15u);
    EXPECT_EQ(sheet->ReadsOfRow(4), 0);
    EXPECT_EQ(strReturn, "");
}

// Query 1 is the creation, 2 and 3 belong to row 2, and row 3 is rejected without a query. Query 4
// is the first for row 4 and arms the failure of the second, so row 4 never becomes a record.
TEST_F(CheckDataTest, AFailingFlagReadIsReportedAndKeepsWhatWasRead) {
    Gsp(false);
    sheet->Row(2, {"690001", "G01", "笔"});
    sheet->Row(3, {"690002", "G02", "墨水", {}, {}, {}, {}, {}, {}, {}, {}, "ten"});
    sheet->Row(4, {"690003", "G03", "本"});
    CheckData importer;
    db->flag = [this](int n) {
        if (n == 4) db->failing = true;  // the next query, for row 4, fails
        return Variant("0");
    };
    auto before = nvx::Vector::create();
    nvx::VectorPtr vecReturn = before;
    std::string strReturn;
    EXPECT_FALSE(static_cast<IImport&>(importer).ReadData(wsheet, vecReturn, strReturn));
    // The caller's vector stays as it was, but the message for row 3 has already reached
    // strReturn, and the record of row 2 remains in Data().
    EXPECT_EQ(vecReturn, before);
    EXPECT_EQ(strReturn, "第3行第12列应该为数值，如果继续导入,该行将被舍弃。\r\n");
    EXPECT_EQ(importer.Data()->Count(), 1);
    ASSERT_EQ(reports->reports.size(), 1u);
    EXPECT_EQ(reports->reports[0].number, -2147467259);
    // The source names the failing step in brackets before the provider's own source, and the
    // description is the importer's text.
    EXPECT_EQ(reports->reports[0].source, "[isGspVersion]Provider");
    EXPECT_EQ(reports->reports[0].description, "读取医药版本标志错误");

    // db still fails. The untouched string shows that the check reads the flag before it clears
    // the caller's text.
    strReturn = "unchanged";
    EXPECT_FALSE(static_cast<IImport&>(importer).CheckData(wsheet, strReturn));
    EXPECT_EQ(strReturn, "unchanged");
    EXPECT_EQ(reports->reports.size(), 2u);
}

// The constructor reads the flag too, but there the error goes to the caller as an exception and
// not to the reporter, so the list of reports must stay empty.
TEST_F(CheckDataTest, AFailingFlagReadAtCreationReachesTheCreator) {
    db->failing = true;
    try {
        CheckData importer;
        ADD_FAILURE() << "no importer may be made";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.description(), "读取医药版本标志错误");
    }
    EXPECT_TRUE(reports->reports.empty());
}

}  // namespace
