// Browsing real files through the spreadsheet application of the platform.
#include <gtest/gtest.h>

#include "WizardFixtures.h"
#include "excel/SpreadsheetRegistration.h"

namespace wiztest {
namespace {

const std::string kFixtures = QEL_WIZARD_FIXTURES;

// Runs the browse against the registered spreadsheet classes instead of fakeExcel, so useExcel
// must not be called here.
class RealWorkbook : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        // Hides an existing registration first, so that the classes registered next are the ones
        // the wizard creates.
        absent.emplace("Excel.Application");
        excel::registerClasses();
    }
    void TearDown() override {
        // Our class has to go before absent is reset, because the reset puts the earlier
        // registration back under the same name.
        com::ClassRegistry::instance().remove("Excel.Application");
        absent.reset();
        WizardTest::TearDown();
    }
    std::optional<com::ScopedAbsence> absent;  // puts back whatever was registered before
};

TEST_F(RealWorkbook, AFileThatIsNotAWorkbookThenOneThatIs) {
    TestHost host(frm);
    // A refusal stops the Next click after HadFilePath, which leaves one event to inspect.
    host.hadFilePath = {false};
    const std::string bad = kFixtures + "/not_a_workbook.xls";
    const std::string good = kFixtures + "/three_sheets.xls";
    headless->queueFileName(bad);
    headless->queueClick("cmdBro");
    // Runs between the two browses and so sees the state that the failed one left.
    headless->queueAction([&](forms::Form&) {
        ASSERT_EQ(headless->messages().size(), 1u);
        const auto& m = headless->messages()[0];
        const std::string head = "打开EXCEL文件错误，请检查文件路径与文件类型。\r\n错误号：1004\r\n错误描述：";
        // The description comes from the application, so just the fixed beginning is compared,
        // plus the fact that the path is mentioned.
        EXPECT_EQ(m.prompt.substr(0, head.size()), head);
        EXPECT_NE(m.prompt.find(bad), std::string::npos) << m.prompt;
        EXPECT_EQ(m.style, 64);
        EXPECT_EQ(m.title, "系统提示");
        EXPECT_TRUE(sheetList().items().empty());
    });
    // The wizard stays usable: the next browse lists a real workbook.
    headless->queueFileName(good);
    headless->queueClick("cmdBro");
    headless->queueClick("cmdNext");
    frm.FuncState(1);
    frm.Show();

    EXPECT_EQ(headless->messages().size(), 1u);
    EXPECT_EQ(sheetList().items(), (std::vector<std::string>{"基础价格", "Sheet2", "备注"}));
    ASSERT_EQ(host.raised.size(), 1u);
    EXPECT_EQ(host.raised[0].filePath, good);
    EXPECT_EQ(host.raised[0].workSheet, "基础价格");
}

// A missing file gives the same number, 1004, as a file of the wrong kind, and the hint label
// stays visible.
TEST_F(RealWorkbook, AMissingFile) {
    headless->queueFileName(kFixtures + "/no such file.xls");
    headless->queueClick("cmdBro");
    frm.FuncState(1);
    frm.Show();
    ASSERT_EQ(headless->messages().size(), 1u);
    EXPECT_NE(headless->messages()[0].prompt.find("错误号：1004\r\n错误描述："), std::string::npos);
    EXPECT_TRUE(ctl("lblTR").visible());
}

}  // namespace
}  // namespace wiztest
