// Browsing for the workbook and listing its worksheets.
#include <gtest/gtest.h>

#include "WizardFixtures.h"
#include "forms/UserInput.h"

namespace wiztest {
namespace {

using forms::Form;

const std::string kTitle = "系统提示";
// Stays in lblTR when opening or listing fails; a browse that gets through replaces it with
// kHintDone. The tests use this to see how far a browse came.
const std::string kHintStart = "正在读取文件信息，请稍等……";
const std::string kHintDone = "请在下拉框中选择表名。";

// The exact text expected when creating the application or opening the file fails. It carries the
// error number, which the text of listFailure leaves out.
std::string openFailure(int number, const std::string& description) {
    return "打开EXCEL文件错误，请检查文件路径与文件类型。\r\n错误号：" + std::to_string(number) + "\r\n错误描述：" +
        description;
}
std::string listFailure(const std::string& description) {
    return "读取Excel文件时出现错误：\r\n" + description + "\r\n请重新指定文件。";
}

class Browse : public WizardTest {
protected:
    // Runs step 1 with the given browses (file names; "" for a dialog that reports none),
    // then the script, then leaves.
    void browse(std::vector<std::string> names, std::function<void()> more = {}) {
        // Names and clicks are queued in pairs, so that each click's dialog gets its own answer.
        for (auto& n : names) {
            headless->queueFileName(n);
            headless->queueClick("cmdBro");
        }
        // Runs before the form is shown, so it should queue input rather than look at results.
        // What it queues is played after the browses.
        if (more) more();
        frm.FuncState(1);
        frm.Show();
    }
    std::vector<std::string> items() { return sheetList().items(); }
};

TEST_F(Browse, ListsEverySheetInOrderAndSelectsTheFirst) {
    useExcel();
    excel->sheets = {"基础价格", "Sheet2", "期初库存"};
    browse({"/data/价格表.xls"});

    EXPECT_EQ(frm.FilePath(), "/data/价格表.xls");
    EXPECT_EQ(ctl("txtDir").text(), "/data/价格表.xls");
    EXPECT_EQ(items(), excel->sheets);
    EXPECT_EQ(sheetList().listIndex(), 0);
    EXPECT_EQ(sheetList().text(), "基础价格");
    EXPECT_EQ(frm.WorkSheet(), "基础价格");
    EXPECT_TRUE(ctl("lblTR").visible());
    EXPECT_EQ(ctl("lblTR").caption(), kHintDone);
    EXPECT_TRUE(headless->messages().empty());
    // A hidden instance of its own, alerts off while it works, given back and quit.
    EXPECT_EQ(excelLog->instances, 1);
    const std::vector<std::string> calls = {"Visible=False", "DisplayAlerts=False",
                                            "Open /data/价格表.xls (1 argument)", "DisplayAlerts=True", "Quit"};
    EXPECT_EQ(excelLog->calls, calls);
    EXPECT_EQ(headless->doEventsCount(), 2);
    ASSERT_EQ(headless->openRequests().size(), 1u);
    EXPECT_EQ(headless->openRequests()[0].title, "选择引入的EXCEL文件");
    EXPECT_EQ(headless->openRequests()[0].filter,
              "Microsoft Excel 文件 (*.xls;*.xlsx;*.xlsm;*.xlsb;*.csv;*.txt;*.ods)|*.xls;*.xlsx;*.xlsm;*.xlsb;*.csv;*.txt;*.ods|"
              "Microsoft Excel 文件 (*.xls)|*.xls");
    EXPECT_EQ(frm.FuncState(), 1);
    EXPECT_TRUE(ctl("cmdNext").enabled());
}

// The list index counts from zero, so the third sheet has index 2.
TEST_F(Browse, PickingASheetStoresIt) {
    useExcel();
    excel->sheets = {"A", "B", "C"};
    browse({"/data/x.xls"}, [&] { headless->queuePick("cboSheet", "C"); });
    EXPECT_EQ(frm.WorkSheet(), "C");
    EXPECT_EQ(sheetList().listIndex(), 2);
}

// An empty name ends the browse before an application is created, hence no instance, no hint and
// no message.
TEST_F(Browse, DialogWithoutANameChangesNothing) {
    useExcel();
    browse({""});
    EXPECT_EQ(frm.FilePath(), "");
    EXPECT_EQ(ctl("txtDir").text(), "");
    EXPECT_FALSE(ctl("lblTR").visible());
    EXPECT_EQ(excelLog->instances, 0);
    EXPECT_TRUE(headless->messages().empty());
}

TEST_F(Browse, AFileThatIsNotAWorkbook) {
    useExcel();
    excel->openError = com::AutomationError(1004, "Microsoft Excel", "“notes.txt”的文件格式无效。");
    browse({"/data/notes.txt"});

    ASSERT_EQ(headless->messages().size(), 1u);
    const auto& m = headless->messages()[0];
    EXPECT_EQ(m.prompt, openFailure(1004, "“notes.txt”的文件格式无效。"));
    EXPECT_EQ(m.style, 64);
    EXPECT_EQ(m.title, kTitle);
    // The path is stored and displayed before the file is opened, so a failed open does not take
    // it back.
    EXPECT_EQ(frm.FilePath(), "/data/notes.txt");
    EXPECT_EQ(ctl("txtDir").text(), "/data/notes.txt");
    EXPECT_TRUE(ctl("lblTR").visible());
    EXPECT_EQ(ctl("lblTR").caption(), kHintStart);
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(frm.WorkSheet(), "");
    // The instance is only dropped, and no messages are processed.
    const std::vector<std::string> calls = {"Visible=False", "DisplayAlerts=False",
                                            "Open /data/notes.txt (1 argument)"};
    EXPECT_EQ(excelLog->calls, calls);
    EXPECT_EQ(headless->doEventsCount(), 0);
    EXPECT_TRUE(ctl("cmdNext").enabled());
}

TEST_F(Browse, NoSpreadsheetApplicationReportsTheLastFailedStep) {
    // Hides a spreadsheet application that may be registered on the machine, so the result does
    // not depend on where the test runs.
    com::ScopedAbsence none("Excel.Application");
    browse({"/data/a.xls"});
    ASSERT_EQ(headless->messages().size(), 1u);
    // Creating failed with 429; every later step then failed on the missing object.
    EXPECT_EQ(headless->messages()[0].prompt, openFailure(91, "对象变量或 With 块变量未设置"));
    EXPECT_EQ(headless->messages()[0].style, 64);
}

TEST_F(Browse, AnApplicationThatCannotStart) {
    useExcel();
    // The factory throws before it counts an instance, so the log stays at 0. The user sees the
    // same message as with no application registered.
    excel->failCreate = true;
    browse({"/data/a.xls"});
    ASSERT_EQ(headless->messages().size(), 1u);
    EXPECT_EQ(headless->messages()[0].prompt, openFailure(91, "对象变量或 With 块变量未设置"));
    EXPECT_EQ(excelLog->instances, 0);
}

TEST_F(Browse, ListingFails) {
    useExcel();
    // Raised when a sheet is fetched, after the workbook was opened. Unlike a failed open, this
    // path still turns alerts back on, quits the application and makes both message passes.
    excel->listError = com::AutomationError(9, "Microsoft Excel", "下标越界");
    browse({"/data/a.xls"});
    ASSERT_EQ(headless->messages().size(), 1u);
    EXPECT_EQ(headless->messages()[0].prompt, listFailure("下标越界"));
    EXPECT_EQ(headless->messages()[0].style, 16);
    EXPECT_EQ(headless->messages()[0].title, kTitle);
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(ctl("lblTR").caption(), kHintStart);
    EXPECT_TRUE(ctl("lblTR").visible());
    EXPECT_EQ(excelLog->calls.back(), "Quit");
    EXPECT_EQ(excelLog->calls[excelLog->calls.size() - 2], "DisplayAlerts=True");
    EXPECT_EQ(headless->doEventsCount(), 2);
}

// After a good workbook, a second one whose listing fails empties the list but keeps
// the chosen sheet; one that cannot be opened keeps both.
TEST_F(Browse, SecondBrowseStates) {
    struct Case {
        const char* name;
        bool openFails;
        std::vector<std::string> items;
    };
    for (const Case& c : {Case{"open fails", true, {"One", "Two"}}, Case{"listing fails", false, {}}}) {
        qelimport::frmImport f;
        TestHost host(f);
        // Lets the Next click at the end raise HadFilePath alone, which shows the path and sheet
        // that a receiver would get.
        host.hadFilePath = {false};
        // A new script for each case keeps the error set in one from reaching the next.
        auto script = std::make_shared<ExcelScript>();
        script->sheets = {"One", "Two"};
        com::ScopedClass cls("Excel.Application", fakeExcel(script, excelLog));
        headless->queueFileName("/data/first.xls");
        headless->queueClick("cmdBro");
        headless->queuePick("cboSheet", "Two");
        // Queued between the browses, so the first one succeeds. The factory shares the script, so
        // the change reaches the application created for the second browse.
        headless->queueAction([&, c](Form&) {
            if (c.openFails)
                script->openError = com::AutomationError(1004, "Excel", "bad");
            else
                script->listError = com::AutomationError(1004, "Excel", "bad");
        });
        headless->queueFileName("/data/second.xls");
        headless->queueClick("cmdBro");
        headless->queueClick("cmdNext");
        f.FuncState(1);
        f.Show();
        auto& list = f.form().get<forms::ComboBox>("cboSheet");
        EXPECT_EQ(list.items(), c.items) << c.name;
        EXPECT_EQ(f.WorkSheet(), "Two") << c.name;
        EXPECT_EQ(f.FilePath(), "/data/second.xls") << c.name;
        EXPECT_EQ(f.form().control("txtDir").text(), "/data/second.xls") << c.name;
        ASSERT_EQ(host.raised.size(), 1u);
        EXPECT_EQ(host.raised[0].filePath, "/data/second.xls");
        EXPECT_EQ(host.raised[0].workSheet, "Two");
    }
}

// The dialog keeps its name, so a cancelled second browse lists the same workbook again.
TEST_F(Browse, CancelledSecondBrowseListsThePreviousWorkbookAgain) {
    useExcel();
    // No name is queued for the second click; the dialog then answers with the one it already
    // holds.
    browse({"/data/a.xls"}, [&] { headless->queueClick("cmdBro"); });
    // Each browse starts an application of its own, even for the same file.
    EXPECT_EQ(excelLog->instances, 2);
    ASSERT_EQ(headless->openRequests().size(), 2u);
    EXPECT_EQ(headless->openRequests()[1].fileName, "/data/a.xls");
    EXPECT_EQ(frm.FilePath(), "/data/a.xls");
}

// An empty workbook is not an error: the hint reaches its final text and no message appears, which
// sets it apart from a failed listing.
TEST_F(Browse, AWorkbookWithoutSheetsLeavesAnEmptyList) {
    useExcel();
    excel->sheets = {};
    browse({"/data/empty.xls"});
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(frm.WorkSheet(), "");
    EXPECT_TRUE(headless->messages().empty());
    EXPECT_EQ(ctl("lblTR").caption(), kHintDone);
}

TEST_F(Browse, AFailingQuitDoesNotEscapeTheBrowse) {
    useExcel();
    excel->listError = com::AutomationError(1004, "Excel", "列出失败");
    // Two failures in one browse: the listing error is reported, while the one raised by Quit is
    // swallowed and adds no second message.
    excel->quitError = com::AutomationError(1004, "Excel", "quit failed");
    browse({"/data/a.xls"});
    ASSERT_EQ(headless->messages().size(), 1u);
    EXPECT_EQ(headless->messages()[0].prompt, listFailure("列出失败"));
    EXPECT_FALSE(frm.IsLoaded());
    EXPECT_EQ(headless->doEventsCount(), 2);
}

TEST_F(Browse, TheListCannotBeTypedInto) {
    useExcel();
    excel->sheets = {"A"};
    browse({"/data/a.xls"}, [&] {
        headless->queueAction([&](Form& f) {
            // Both input helpers return false when the control refuses the input, and the values
            // from the browse stay in place.
            EXPECT_FALSE(forms::pick(f, "cboSheet", "not a sheet"));
            EXPECT_FALSE(forms::type(f, "txtDir", "/typed.xls"));
        });
    });
    EXPECT_EQ(frm.WorkSheet(), "A");
    EXPECT_EQ(ctl("txtDir").text(), "/data/a.xls");
}

}  // namespace
}  // namespace wiztest
