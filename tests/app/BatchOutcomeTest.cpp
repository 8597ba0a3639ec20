// The host's reading of the component's problem lines, its header hints, and the
// command line of the batch commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Options.h"
#include "ProblemLines.h"
#include "SheetLayouts.h"

namespace {

// Table-driven checks of three text interfaces of the host: problem lines read into row, column
// and outcome, a header row compared with the known layouts, and arguments parsed into options.
// Each table row pairs an input with its expected reading, and the loops attach the case to a
// failure so that it can be found. The tests share no state; the header cases take most of their
// titles from the application's own layouts.
TEST(ProblemLines, RowColumnAndOutcomeAreFoundInTheComponentsLines) {
    struct Case {
        const char* line;
        int row;
        int column;  // 0: none
        bool rowDropped, fieldDropped;
    } cases[] = {
        {"第3行第9列应该为日期值，如果继续导入,该行将被舍弃。", 3, 9, true, false},
        {"第12行第11列应该为数值。如果继续导入,该字段将被舍弃。", 12, 11, false, true},
        {"第65536行第13列应该为数值，如果继续导入,该行将被舍弃。", 65536, 13, true, false},
        {"工作薄第1行第3列不是“辅助属性编号”", 1, 3, false, false},
        {"工作薄第1行最后一列不是“备注”。", 1, 0, false, false},
        {"在“币别名称”列之后每一个价格类型应该对应有连续的三列：基本价、最低价和最高价。", 0, 0, false, false},
        {"文件格式正确。", 0, 0, false, false},
    };
    std::string text;
    for (const Case& c : cases) text += std::string(c.line) + "\r\n";
    // The extra blank line must not become a problem of its own: the count below has to stay at
    // the seven cases.
    text += "\r\n";
    auto problems = app::parseProblems(text);
    ASSERT_EQ(problems.size(), std::size(cases));
    for (std::size_t i = 0; i < problems.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.line);
        EXPECT_EQ(problems[i].message, c.line);
        EXPECT_EQ(problems[i].row, c.row);
        // An absent column compares as 0, as in the line about the last column, which gives a row
        // but no column number.
        EXPECT_EQ(problems[i].column.value_or(0), c.column);
        EXPECT_EQ(problems[i].rowDropped, c.rowDropped);
        EXPECT_EQ(problems[i].fieldDropped, c.fieldDropped);
    }
    // Two fields dropped from one kept row, and one dropped row.
    auto d =
        app::countDiscards(app::parseProblems("第2行第7列应该为数值。如果继续导入,该字段将被舍弃。\r\n"
                                              "第2行第8列应该为数值。如果继续导入,该字段将被舍弃。\r\n"
                                              "第5行第9列应该为日期值，如果继续导入,该行将被舍弃。\r\n"));
    EXPECT_EQ(d.rows, 1);
    EXPECT_EQ(d.fields, 2);
}

// Taking the titles from layoutFor keeps the hint cases in step with the real layouts when a
// column is renamed.
std::vector<std::string> titles(int type, bool gsp, int groups = 1) {
    std::vector<std::string> out;
    for (const auto& c : app::layoutFor(type, gsp, groups).columns) out.push_back(c.title);
    return out;
}

TEST(HeaderHints, ASheetOfAnotherLayoutIsNamed) {
    // checkedType and gsp say what the sheet was checked as, row1 what it holds. The same type in
    // the other edition points to the edition flag, another type to the import type. Two titles
    // alone are too few to name a layout, so that hint is empty.
    struct Case {
        int checkedType;
        bool gsp;
        std::vector<std::string> row1;
        std::string hint;
    } cases[] = {
        {3, false, titles(3, true), "该表的表头符合医药版盘点表格式，请检查医药版标志。"},
        {3, true, titles(3, false), "该表的表头符合标准版盘点表格式，请检查医药版标志。"},
        {1, false, titles(2, false), "该表的表头符合期初库存表格式，请检查导入类型。"},
        {2, false, titles(1, false, 3), "该表的表头符合基本价格表格式，请检查导入类型。"},
        {2, false, titles(3, false), "该表的表头符合标准版盘点表格式，请检查导入类型。"},
        {2, false, {"商品编号", "商品名称"}, ""},
        {2, false, titles(2, false), ""},  // its own layout: nothing to add
    };
    for (const Case& c : cases) EXPECT_EQ(app::headerHint(c.checkedType, c.gsp, c.row1), c.hint) << c.hint;
}

TEST(BatchCommandLine, VerbsAndOptions) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    } cases[] = {
        {{"history", "--json"}, true},
        {{"show", "12"}, true},
        {{"undo", "12", "--db", "sqlite:/tmp/x.db"}, true},
        {{"undo"}, false},
        {{"undo", "0"}, false},
        {{"undo", "1x"}, false},
        {{"template", "--type", "price", "--price-types", "3", "t.xls"}, true},
        {{"template", "--type", "count", "--gsp", "t.xlsx"}, true},
        {{"template", "--type", "price", "--price-types", "0", "t.xls"}, false},
        {{"template", "--type", "opening"}, false},
        {{"--batch", "--file", "a.xls", "--on-existing", "skip", "--report", "r.json", "--rejects", "r.csv",
          "--dry-run"},
         true},
        {{"--batch", "--file", "a.xls", "--on-existing", "merge"}, false},
        {{"--on-existing", "add"}, false},  // batch only
        {{"history", "--dry-run"}, false},
        {{"history", "--where"}, false},
        // The verb and its own arguments may stand anywhere among the options.
        {{"--db", "sqlite:/tmp/x.db", "gsp", "on"}, true},
        {{"gsp", "--db", "sqlite:/tmp/x.db", "show"}, true},
        {{"--db", "sqlite:/tmp/x.db", "undo", "--type", "count", "12"}, true},
        // A one-value option given twice is refused rather than letting the last win;
        // --extend is a list.
        {{"--db", "sqlite:/tmp/x.db", "undo", "--db", "sqlite:/tmp/y.db", "12"}, false},
        {{"--batch", "--file", "a.xls", "--sheet", "S", "--file", "b.xls"}, false},
        {{"--batch", "--type", "count", "--file", "a.xls", "--extend", "a=1", "--extend", "b=2"}, true},
        {{"--batch", "--type", "count", "--file", "a.xls", "--extend", "a=1", "--extend", " a =2"}, false},
        {{"--batch", "--type", "count", "--file", "a.xls", "--extend", " =2"}, false},
        // Only a stock count keeps the entries.
        {{"--batch", "--file", "a.xls", "--extend", "a=1"}, false},
        {{"--type", "price", "--extend", "a=1"}, false},
        // The rejects file's kind is known from its name before anything runs.
        {{"--batch", "--file", "a.xls", "--rejects", "r.txt"}, false},
        {{"--batch", "--file", "a.xls", "--rejects", "R.XLSX"}, true},
        {{"--type", "count", "template", "t.xls", "--force"}, true},
        {{"gsp", "on", "off"}, false},
        {{"show", "1", "2"}, false},
        {{"template", "a.xls", "b.xls"}, false},
        {{"--force", "--batch", "--file", "a.xls"}, false},  // template only
        {{"--sheet", "history", "--batch", "--file", "a.xls"}, true},  // a value, not a verb
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(app::parseOptions(c.args).options.has_value(), c.ok) << joined;
    }
    // An extension key is kept without the spaces around it; its value as given.
    auto e = app::parseOptions({"--batch", "--type", "count", "--file", "a.xls", "--extend", " 仓库 = W2"}).options;
    ASSERT_TRUE(e);
    EXPECT_EQ(e->extend, (std::vector<std::pair<std::string, std::string>>{{"仓库", " W2"}}));
    auto o = app::parseOptions({"template", "--type", "price", "--price-types", "3", "t.xls"}).options;
    ASSERT_TRUE(o);
    EXPECT_EQ(o->mode, app::Options::Mode::Template);
    EXPECT_EQ(o->importType, 1);
    EXPECT_EQ(o->priceTypes, 3);
    EXPECT_EQ(o->templateFile, "t.xls");
    EXPECT_FALSE(o->force);
    o = app::parseOptions({"--force", "template", "t.xls"}).options;
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->force);
    o = app::parseOptions({"--db", "sqlite:/tmp/x.db", "gsp", "off"}).options;
    ASSERT_TRUE(o);
    EXPECT_EQ(o->mode, app::Options::Mode::Gsp);
    EXPECT_EQ(o->gspAction, "off");
    EXPECT_EQ(o->db, "sqlite:/tmp/x.db");
    o = app::parseOptions({"undo", "42"}).options;
    ASSERT_TRUE(o);
    EXPECT_EQ(o->mode, app::Options::Mode::Undo);
    EXPECT_EQ(o->batchId, 42);
}

}  // namespace
