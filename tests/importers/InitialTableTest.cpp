#include "ImporterFakes.h"
#include "WorkedExamples.h"
#include "importers/InitialTable.h"

using namespace importer_tests;
using qelimport::InitialTable;

namespace {

const std::vector<Variant> kTitles = {"商品编号", "商品名称", "辅助属性编号", "辅助属性名称",
                                      "仓库编号", "仓库名称", "收入日期",     "批号",
                                      "到期日",   "结存数量", "结存金额",     "结算金额/进销差额"};

using InitialTableTest = ImporterTest;

TEST_F(InitialTableTest, WorkedExample) {
    sheet->Row(1, kTitles);
    sheet->Row(2,
               {"G01", "Pen", {}, {}, "W1", "Store", Date(2004, 1, 5), "B7", Date(2005, 6, 30), 120.0, 360.0, 360.0});
    sheet->Row(3, {"G02", "Ink", {}, {}, "W1", "Store", Date(2004, 1, 5), "B8", "soon", "ten", 50.0, 50.0});
    sheet->Row(5, {"G03", "Pad", {}, {}, "W1", "Store", Date(2004, 1, 5), "B9", Date(2005, 6, 30), 10.0, 20.0, 20.0});
    InitialTable importer;
    std::string strReturn;
    ASSERT_TRUE(importer.CheckData(wsheet, strReturn));
    EXPECT_EQ(strReturn, "");
    nvx::VectorPtr vecReturn;
    ASSERT_TRUE(importer.ReadData(wsheet, vecReturn, strReturn));
    EXPECT_EQ(strReturn, "第3行第9列应该为日期值，如果继续导入,该行将被舍弃。\r\n");
    ASSERT_TRUE(vecReturn);
    ASSERT_EQ(vecReturn->Count(), 1);
    const Entries expected = openingStockWorkedRecord();
    EXPECT_EQ(EntriesOf(vecReturn->at(0)), expected) << Describe(EntriesOf(vecReturn->at(0)));
    EXPECT_EQ(sheet->ReadsOfRow(5), 0);  // row 4 ended the scan
    EXPECT_TRUE(reports->reports.empty());
}

TEST_F(InitialTableTest, HeaderLinesQuoteTheExpectedTitleInColumnOrder) {
    InitialTable importer;
    // Text left from before must not survive, as CheckData starts its answer afresh.
    std::string strReturn = "earlier text";
    // Spaces around the titles and extra columns are fine.
    std::vector<Variant> spaced;
    for (const auto& t : kTitles) spaced.emplace_back("  " + t.str() + " ");
    sheet->Row(1, spaced);
    // Column 13 lies past the last title and is not compared.
    sheet->Set(1, 13, "多余");
    ASSERT_TRUE(importer.CheckData(wsheet, strReturn));
    EXPECT_EQ(strReturn, "");

    sheet->Set(1, 2, Variant());   // empty
    sheet->Set(1, 9, "到期日期");  // wrong
    strReturn = "earlier text";
    ASSERT_TRUE(importer.CheckData(wsheet, strReturn));
    EXPECT_EQ(strReturn,
              "工作薄第1行第2列不是“商品名称”\r\n"
              "工作薄第1行第9列不是“到期日”\r\n");

    // With no cells at all each of the twelve titles is missing, and the two lines still in
    // strReturn from the last check must be gone.
    sheet->cells.clear();
    ASSERT_TRUE(importer.CheckData(wsheet, strReturn));
    std::string all;
    for (std::size_t c = 0; c < kTitles.size(); ++c)
        all += "工作薄第1行第" + std::to_string(c + 1) + "列不是“" + kTitles[c].str() + "”\r\n";
    EXPECT_EQ(strReturn, all);
}

TEST_F(InitialTableTest, TheFirstFailingTestOfTheChainGivesTheRowsOnlyLine) {
    // The fields are the tested columns 7, 9, 10, 11 and 12, in the order of the tests. With
    // "soon" in column 9 and "ten" in column 10 the line names column 9; with a good date in
    // column 9 it names column 10. Dates and amounts written as text, such as "2005/6/30" or
    // "1,360", are accepted under the zh_CN locale of the fixture.
    struct Case {
        Variant c7, c9, c10, c11, c12;
        const char* line;  // nullptr: the row is kept
    } cases[] = {
        {{}, {}, {}, {}, {}, nullptr},  // empty dates, quantities and amounts are accepted
        {"", "", {}, {}, {}, nullptr},  // zero-length text is an empty date
        {"2004-1-5", "2005/6/30", "120", "￥360.00", "1,360", nullptr},
        {{}, "soon", "ten", {}, {}, "第2行第9列应该为日期值，如果继续导入,该行将被舍弃。\r\n"},
        {{}, Date(2005, 6, 30), "ten", {}, {}, "第2行第10列应该为数值，如果继续导入,该行将被舍弃。\r\n"},
        {"next week", {}, {}, {}, {}, "第2行第7列应该为日期值，如果继续导入,该行将被舍弃。\r\n"},
        {{}, " ", {}, {}, {}, "第2行第9列应该为日期值，如果继续导入,该行将被舍弃。\r\n"},      // spaces are not empty
        {{}, 38533.0, {}, {}, {}, "第2行第9列应该为日期值，如果继续导入,该行将被舍弃。\r\n"},  // a number is no date
        {{}, {}, "", {}, {}, "第2行第10列应该为数值，如果继续导入,该行将被舍弃。\r\n"},
        {{}, {}, {}, "n/a", {}, "第2行第11列应该为数值，如果继续导入,该行将被舍弃。\r\n"},
        {{}, {}, {}, {}, Date(2005, 1, 1), "第2行第12列应该为数值，如果继续导入,该行将被舍弃。\r\n"},
        {{}, {}, {}, {}, Variant::boolean(true), nullptr},
    };
    InitialTable importer;
    for (const auto& c : cases) {
        // Row skips empty values, so without this a bad cell of the previous case would stay and
        // spoil the next one.
        sheet->cells.clear();
        // The two key columns are filled so that the row is not taken for the end of the data.
        sheet->Row(2, {"G01", "Pen", {}, {}, {}, {}, c.c7, {}, c.c9, c.c10, c.c11, c.c12});
        std::string strReturn;
        nvx::VectorPtr vecReturn;
        ASSERT_TRUE(importer.ReadData(wsheet, vecReturn, strReturn));
        std::string what = Describe({{"c7", c.c7}, {"c9", c.c9}, {"c10", c.c10}, {"c11", c.c11}, {"c12", c.c12}});
        EXPECT_EQ(strReturn, c.line ? c.line : "") << what;
        ASSERT_EQ(vecReturn->Count(), c.line ? 0 : 1) << what;
        if (!c.line) {
            Entries e = EntriesOf(vecReturn->at(0));
            // RowNo is entry 0, so entry n is column n: e[7] is the receipt date and e[10] the
            // quantity. The size is asserted first because both are read by index.
            ASSERT_EQ(e.size(), 13u);
            EXPECT_EQ(e[7].second, c.c7) << what;  // stored as read, not converted
            EXPECT_EQ(e[10].second, c.c10) << what;
        }
    }
}

TEST_F(InitialTableTest, TheScanEndsWhereBothKeyColumnsAreBlank) {
    sheet->Row(2, {"G01"});                                      // a code without a name is read
    sheet->Row(3, {{}, "无编号的商品"});                         // and a name without a code
    // The "soon" in column 9 would give a line if this row were tested. No line and no read of
    // that cell show that the keys are looked at first.
    sheet->Row(4, {"   ", "", {}, {}, {}, {}, {}, {}, "soon"});  // spaces count as blank
    sheet->Row(5, {"G05", "Pad"});
    InitialTable importer;
    std::string strReturn = "前面的文字\r\n";
    nvx::VectorPtr vecReturn;
    ASSERT_TRUE(importer.ReadData(wsheet, vecReturn, strReturn));
    EXPECT_EQ(strReturn, "前面的文字\r\n");  // appended to, never replaced
    ASSERT_EQ(vecReturn->Count(), 2);
    // The second record is sheet row 3, kept for its name alone.
    EXPECT_EQ(EntriesOf(vecReturn->at(1))[0].second, Variant(std::int32_t{3}));
    EXPECT_EQ(sheet->ReadsOfRow(5), 0);
    EXPECT_EQ(sheet->ReadsOf(4, 9), 0);

    sheet->cells.clear();
    // A sheet with no data rows is no error: the result is True and an empty vector, which
    // replaces the one from the reading before.
    ASSERT_TRUE(importer.ReadData(wsheet, vecReturn, strReturn));
    EXPECT_EQ(vecReturn->Count(), 0);
}

TEST_F(InitialTableTest, EachReadingHandsOutItsOwnClone) {
    sheet->Row(2, {"G01", "Pen"});
    sheet->Row(3, {"G02", "Ink"});
    InitialTable importer;
    // Before the first reading there is no data at all, not an empty vector.
    EXPECT_EQ(importer.Data(), nullptr);
    std::string strReturn;
    nvx::VectorPtr first, second;
    ASSERT_TRUE(importer.ReadData(wsheet, first, strReturn));
    // Row 3 loses both keys, so the second reading finds one record while the vector from the
    // first must still hold two.
    sheet->cells.erase({3, 1});
    sheet->cells.erase({3, 2});
    ASSERT_TRUE(importer.ReadData(wsheet, second, strReturn));
    EXPECT_EQ(first->Count(), 2);
    EXPECT_EQ(second->Count(), 1);
    ASSERT_TRUE(importer.Data());
    // Data() is the importer's own vector and not the one handed out, so a caller who changes his
    // copy does not change the importer's.
    EXPECT_NE(importer.Data(), second);
    EXPECT_EQ(importer.Data()->Count(), 1);
    // One name lookup per member per call, however many rows are read.
    EXPECT_EQ(sheet->lookups, 4);
}

TEST_F(InitialTableTest, AnUnexpectedErrorIsReportedOnceAndKeepsWhatWasDone) {
    sheet->Row(1, kTitles);
    sheet->Row(2, {"G01", "Pen"});
    // This row is dropped with a line before the error comes, to show that text already appended
    // stays.
    sheet->Row(3, {"G02", "Ink", {}, {}, {}, {}, {}, {}, {}, "ten"});
    sheet->Row(4, {"G03", "Pad"});
    sheet->Row(5, {"G04", "Cap"});
    InitialTable importer;
    auto before = nvx::Vector::create();
    nvx::VectorPtr vecReturn = before;
    std::string strReturn;
    // The keys of row 4 can still be read; the error strikes in the middle of the row, at its
    // expiry date.
    sheet->failAt = Cell{4, 9};
    EXPECT_FALSE(importer.ReadData(wsheet, vecReturn, strReturn));
    // The caller keeps his old vector although row 2 had been read. That record can be seen only
    // through Data().
    EXPECT_EQ(vecReturn, before);
    EXPECT_EQ(strReturn, "第3行第10列应该为数值，如果继续导入,该行将被舍弃。\r\n");
    ASSERT_EQ(importer.Data()->Count(), 1);
    ASSERT_EQ(reports->reports.size(), 1u);
    EXPECT_EQ(reports->reports[0].number, 1004);
    EXPECT_EQ(reports->reports[0].source, "Excel.Worksheet");
    EXPECT_EQ(sheet->ReadsOfRow(5), 0);

    // An error value where text is needed is unexpected too.
    sheet->failAt.reset();
    // A bare error number, without the high part a spreadsheet adds, is treated the same way.
    sheet->Set(1, 5, Variant::error(2042));
    strReturn = "unchanged";
    EXPECT_FALSE(importer.CheckData(wsheet, strReturn));
    // A check that fails leaves the text as it was; only a completed check replaces it.
    EXPECT_EQ(strReturn, "unchanged");
    ASSERT_EQ(reports->reports.size(), 2u);
    // 13 is the type mismatch error number, and this is the second report because the log was not
    // cleared.
    EXPECT_EQ(reports->reports[1].number, 13);

    // The importer stays usable.
    sheet->Set(1, 5, "仓库编号");
    EXPECT_TRUE(importer.CheckData(wsheet, strReturn));
    EXPECT_EQ(strReturn, "");
}

TEST_F(InitialTableTest, AWorksheetThatIsNoneIsReported) {
    InitialTable importer;
    com::ObjectPtr none;
    std::string strReturn = "x";
    nvx::VectorPtr vecReturn;
    EXPECT_FALSE(importer.CheckData(none, strReturn));
    EXPECT_FALSE(importer.ReadData(none, vecReturn, strReturn));
    EXPECT_EQ(strReturn, "x");
    EXPECT_EQ(vecReturn, nullptr);
    // A null worksheet gives one report per call, with neither output touched. 91 is the error
    // number for an object variable that is not set.
    ASSERT_EQ(reports->reports.size(), 2u);
    EXPECT_EQ(reports->reports[0].number, 91);
}

}  // namespace
