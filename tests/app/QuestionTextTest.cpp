// Texts the host shows that come from a workbook or the database: control characters
// escaped, spaces made visible, and the duplicate question that names its batches.
#include <gtest/gtest.h>

#include "DuplicateQuestionText.h"
#include "HistoryTexts.h"
#include "VisibleText.h"

namespace {

TEST(VisibleText, ControlsAreEscapedSoThatATableKeepsItsLines) {
    struct Case {
        std::string in, escaped, keyPart;
    } cases[] = {
        {"库存.xls", "库存.xls", "“库存.xls”"},
        {"a\nb.xls", "a\\nb.xls", "“a\\nb.xls”"},
        {"a\tb\r", "a\\tb\\r", "“a\\tb\\r”"},
        {std::string("a\0b", 3), "a\\x00b", "“a\\x00b”"},
        {"\x1b[31m\x7f", "\\x1b[31m\\x7f", "“\\x1b[31m\\x7f”"},
        {"a\xc2\x85z", "a\\u0085z", "“a\\u0085z”"},  // NEL, a C1 control
        {"C:\\n", "C:\\\\n", "“C:\\\\n”"},           // a backslash is doubled: the escapes read back one way
        {"   ", "   ", "“␣␣␣”"},
        {" G01 ", " G01 ", "“␣G01␣”"},
        {"", "", "（空）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(app::controlsEscaped(c.in), c.escaped);
        EXPECT_EQ(app::visibleKeyPart(c.in), c.keyPart);
    }
}

TEST(DuplicateQuestionText, NamesKeysBatchesAnswersAndHowToUndo) {
    hostsys::DuplicateFinding f;
    f.importType = 2;
    f.keyCaption = "商品编号+辅助属性编号+仓库编号+批号";
    f.duplicates = 5;
    f.existing = 4;
    f.firstKeys = {{"   ", "", "W1", "B7"}, {"G02", "", "W1", ""}};
    f.batches = {{7, "期初\n库存.xls", "2027-01-01 09:30:00", 3}, {2, "", "2026-12-31 18:00:00", 1}};
    EXPECT_EQ(app::duplicateQuestionText(f),
              "本次导入有5条记录与数据库中已有的4条记录重复（按商品编号+辅助属性编号+仓库编号+批号）："
              "“␣␣␣”/（空）/“W1”/“B7”；“G02”/（空）/“W1”/（空）。\r\n"
              "已有的记录来自2批：第7批（文件“期初\\n库存.xls”，2027-01-01 09:30:00导入，其中3条）、"
              "第2批（未记录文件名，2026-12-31 18:00:00导入，其中1条）。\r\n\r\n"
              "覆盖：已有记录由本次导入取代（撤销本次导入即可恢复）；\r\n跳过：重复的记录不导入；\r\n"
              "取消：不导入任何记录。\r\n\r\n"
              "撤销一批导入：运行 qelimport history，在导入历史中选中该批后点击“撤销”；或运行 qelimport undo 批号。");

    // One batch is named as such; past three, the rest are left to 等; more keys to ……
    f.moreKeys = true;
    f.batches.resize(1);
    std::string one = app::duplicateQuestionText(f);
    EXPECT_NE(one.find("“G02”/（空）/“W1”/（空）；……。\r\n已有的记录来自第7批（文件“期初\\n库存.xls”，"),
              std::string::npos)
        << one;
    f.batches.assign(5, {3, "a.xls", "2027-01-01 10:00:00", 1});
    std::string five = app::duplicateQuestionText(f);
    EXPECT_NE(five.find("已有的记录来自5批："), std::string::npos) << five;
    EXPECT_NE(five.find("1条）等。\r\n"), std::string::npos) << five;
    std::size_t named = 0;
    for (std::size_t at = five.find("（文件“a.xls”"); at != std::string::npos; at = five.find("（文件“a.xls”", at + 1))
        ++named;
    EXPECT_EQ(named, 3u) << five;
}

TEST(HistoryTexts, TheUndoQuestionSaysWhatGoesAndWhatBecomesLiveAgain) {
    hostsys::BatchSummary b;
    b.id = 9;
    b.importType = 2;
    b.fileName = "期初.xls";
    b.importedAt = "2027-01-01 10:00:00";
    b.records = 6;
    EXPECT_EQ(app::undoQuestionText(b, {}),
              "撤销第9批（期初库存，文件“期初.xls”，2027-01-01 10:00:00导入）？\r\n\r\n将删除本批的6条记录。\r\n"
              "没有被本批取代的记录，撤销后不会恢复任何记录。");
    EXPECT_EQ(app::undoQuestionText(b, {{7, "a\tb.xls", "2026-12-31 18:00:00", 4}, {3, "", "", 2}}),
              "撤销第9批（期初库存，文件“期初.xls”，2027-01-01 10:00:00导入）？\r\n\r\n将删除本批的6条记录。\r\n"
              "本批取代的6条记录将恢复为有效：第7批（文件“a\\tb.xls”，2026-12-31 18:00:00导入）4条；"
              "第3批（未记录文件名）2条。");
    // Later batches that skipped records for this batch's keys: said after what goes and
    // comes back, the same line the undo command prints.
    const std::vector<hostsys::HoldingBatch> skipping{{12, "b.xls", "2027-01-02 09:00:00", 6}, {10, "", "", 1}};
    const std::string skippedLine =
        "以后的批次曾因本批的记录跳过同键记录，这些记录没有保存，撤销本批后也不会补存："
        "第12批（文件“b.xls”，2027-01-02 09:00:00导入）6条；第10批（未记录文件名）1条。";
    EXPECT_EQ(app::undoQuestionText(b, {}, skipping),
              "撤销第9批（期初库存，文件“期初.xls”，2027-01-01 10:00:00导入）？\r\n\r\n将删除本批的6条记录。\r\n"
              "没有被本批取代的记录，撤销后不会恢复任何记录。\r\n" + skippedLine);
    EXPECT_EQ(app::skippedLaterText(skipping), skippedLine);
    EXPECT_EQ(app::skippedLaterText({}), "");

    struct Case {
        const char* state;
        std::int64_t superseded;
        const char* caption;
    } cases[] = {{"saved", 0, "已保存"}, {"saved", 3, "已保存（3条已被取代）"}, {"undone", 0, "已撤销"}};
    for (const Case& c : cases) {
        b.state = c.state;
        b.superseded = c.superseded;
        EXPECT_EQ(app::stateCaption(b), c.caption);
    }
    EXPECT_EQ(app::undoneText(9, {6, 4}), "已撤销第9批：删除6条记录，恢复4条被取代的记录。");
}

}  // namespace
