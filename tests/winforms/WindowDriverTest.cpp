// The test host's batch mode through the real window: a driver thread that sees only
// windows takes the wizard from browsing to its last step.
#include <gtest/gtest.h>

#include <windows.h>

#include "WindowTestSupport.h"
#include "WizardFixtures.h"
#include "forms/win32/Win32Convert.h"
#include "qelhost/WindowDriver.h"

namespace wintest {
namespace {

using qelhost::DriveResult;
using qelhost::WindowDriver;

// Runs the wizard against a scripted Excel. The script is held by shared pointer, so a test can
// still change its sheets or its open error after SetUp has registered the class.
class Driven : public ::testing::Test {
protected:
    void SetUp() override { excelClass.emplace("Excel.Application", wiztest::fakeExcel(excel, excelLog)); }
    DriveResult drive(std::optional<std::wstring> sheet, int stopAt = 7) {
        WindowDriver driver(book, std::move(sheet), stopAt, 60000);
        // The driver has to be running before Show, because its thread works the window while this
        // one is inside Show. finish then collects what it recorded.
        driver.start();
        frm.FuncState(1);
        frm.Show();
        return driver.finish();
    }
    std::vector<int> steps(const DriveResult& r) {
        std::vector<int> out;
        for (auto& s : r.steps) out.push_back(s.step);
        return out;
    }
    // The file on disk is empty; the sheets the wizard sees come from the script.
    std::wstring book = scratchFile(L"盘点.xls");
    std::shared_ptr<wiztest::ExcelScript> excel = std::make_shared<wiztest::ExcelScript>();
    std::shared_ptr<wiztest::ExcelLog> excelLog = std::make_shared<wiztest::ExcelLog>();
    std::optional<com::ScopedClass> excelClass;
    qelimport::frmImport frm;
};

TEST_F(Driven, FromBrowsingToTheLastStep) {
    excel->sheets = {"Sheet1", "盘点结果"};
    // The host is attached to the form and given its answers before drive, as the wizard asks for
    // them while it is shown.
    wiztest::TestHost host(frm);
    host.fileChecking = {true, ""};
    host.fileReading = {true, "第3行第2列应该为数值。\r\n"};
    host.dataImporting = {true, "共导入 2 条记录。\r\n"};
    const DriveResult r = drive(L"盘点结果");
    EXPECT_TRUE(r.failure.empty()) << forms::win32::toUtf8(r.failure);
    EXPECT_TRUE(r.reachedLastStep);
    // Step 2 is missing because the file opens; the other test reaches it when opening fails.
    EXPECT_EQ(steps(r), (std::vector<int>{1, 3, 5, 7}));
    ASSERT_EQ(host.raised.size(), 4u);
    EXPECT_EQ(host.raised[0].filePath, forms::win32::toUtf8(book));
    EXPECT_EQ(host.raised[0].workSheet, "盘点结果");
    ASSERT_EQ(r.steps.size(), 4u);
    EXPECT_EQ(r.steps[0].texts.at(L"txtDir"), book);
    // The check reported success with no problem text, and the wizard then shows its own sentence.
    // In the next two steps the host's text appears as given.
    EXPECT_EQ(r.steps[1].texts.at(L"txtErr"), L"文件格式正确。");
    EXPECT_EQ(r.steps[2].texts.at(L"Text2"), L"第3行第2列应该为数值。\r\n");
    EXPECT_EQ(r.steps[3].texts.at(L"txtEnd"), L"共导入 2 条记录。\r\n");
    EXPECT_EQ(r.steps[3].texts.at(L"cmdNext"), L"导入完成");
    EXPECT_FALSE(frm.IsLoaded());
}

TEST_F(Driven, StopsWhereTheWizardIsStuckAndNotesTheMessages) {
    struct Case {
        const char* what;
        bool openFails;
        std::string problems;
        std::vector<int> steps;
        std::size_t messages;
    };
    const Case cases[] = {
        {"header problems", false, "工作薄第1行第2列不是“商品名称”。\r\n", {1, 3}, 0},
        {"a file that does not open", true, "", {1, 2}, 1},
    };
    for (const Case& c : cases) {
        qelimport::frmImport f;
        wiztest::TestHost host(f);
        host.fileChecking = {true, c.problems};
        if (c.openFails) {
            excel->openError = com::AutomationError(1004, "Excel", "不是工作簿");
            host.hadFilePath = {false};
        }
        WindowDriver driver(book, std::nullopt, 7, 60000);
        driver.start();
        f.FuncState(1);
        f.Show();
        const DriveResult r = driver.finish();
        EXPECT_FALSE(r.reachedLastStep) << c.what;
        EXPECT_EQ(steps(r), c.steps) << c.what;
        EXPECT_EQ(r.messages.size(), c.messages) << c.what;
        if (c.openFails && !r.messages.empty()) {
            EXPECT_EQ(r.messages[0].rfind(L"打开EXCEL文件错误，请检查文件路径与文件类型。", 0), 0u) << c.what;
        }
        EXPECT_FALSE(f.IsLoaded()) << c.what;
        excel->openError.reset();
    }
}

}  // namespace
}  // namespace wintest
