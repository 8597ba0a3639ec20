// The wizard driven the way a batch program drives it: name a file, browse, pick a
// sheet, press Next while it is enabled, and print every step that was shown.
#include <gtest/gtest.h>

#include "WizardFixtures.h"
#include "forms/UserInput.h"

namespace wiztest {
namespace {

// Runs the whole wizard without a window and compares the texts of its steps with a fixed list.
// The file name, the clicks and the sheet pick are set up before Show, which returns once the run
// is over. Meanwhile the screens it reports are turned into strings of the title, note and result
// box shown, leaving out those that are absent.
std::string stepText(const forms::Screen& s) {
    std::string out;
    auto add = [&](const char* name) {
        if (const forms::ShownControl* c = s.first(name)) out += std::string(name) + "=" + c->text + ";";
    };
    add("lblTitle");
    add("lblNote");
    add("txtErr");
    add("Text2");
    add("txtEnd");
    return out;
}

TEST_F(WizardTest, BatchRunPrintsEveryStep) {
    useExcel();
    excel->sheets = {"A", "B"};
    TestHost host(frm);
    host.fileChecking = {true, ""};
    host.fileReading = {true, "r\r\n"};
    host.dataImporting = {true, "done\r\n"};
    std::vector<std::string> printed;
    headless->onScreen = [&](const forms::Screen& s) {
        std::string t = stepText(s);
        // Only a change is kept: browsing and picking a sheet leave step 1's title and note as
        // they were, so screens reported meanwhile add no second entry.
        if (printed.empty() || printed.back() != t) printed.push_back(t);
    };
    headless->queueFileName("/data/b.xls");
    headless->queueClick("cmdBro");
    headless->queuePick("cboSheet", "B");
    headless->onIdle = [&](forms::Form& f) { return forms::click(f, "cmdNext"); };
    frm.FuncState(1);
    frm.Show();

    const std::vector<std::string> expected = {
        "lblTitle=指定文件;lblNote=请输入 Excel 文件的完整路径及名称：;",
        "lblTitle=文件检查;lblNote=正在检查文件的合法性，请稍等……;",
        "lblTitle=检查完毕;lblNote=文件检查完毕。请点击“开始读入文件”继续。;txtErr=文件格式正确。;",
        "lblTitle=读入文件;lblNote=正在读入文件, 请稍等...;",
        std::string("lblTitle=读入结束;lblNote=文件读入完成。 如果想继续引入，请点击“开始导入") + '"' +
            "； 否则， 请点击“退出”结束。 ;Text2=r\r\n;",
        "lblTitle=导入文件;lblNote=正在导入文件，请稍等……;",
        "lblTitle=导入结束;lblNote=已成功完成导入。请点击“导入完成”或“退出”结束。 ;txtEnd=done\r\n;",
    };
    EXPECT_EQ(printed, expected);
    // B is the second sheet, so a run that ignored the pick and kept the first one would fail
    // here.
    EXPECT_EQ(host.raised.at(0).workSheet, "B");
    EXPECT_EQ(frm.FuncState(), 7);
    EXPECT_FALSE(frm.IsLoaded());
    EXPECT_EQ(frm.form().firstShown("lblTitle"), nullptr);  // closed: nothing shown
}

}  // namespace
}  // namespace wiztest
