// The host around the wizard in a window, driven headless: the batch it describes for the
// save service, and the header hint after a sheet of the other edition.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "HostSetup.h"
#include "WindowOutcome.h"
#include "com/ClassRegistry.h"
#include "controller/Import.h"
#include "forms/HeadlessServices.h"
#include "hostsys/BatchContext.h"
#include "hostsys/HostDatabase.h"
#include "hostsys/sql/ConnectionPool.h"

namespace {

class WindowOutcome : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("qel-window-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        context_ = "sqlite:" + (dir_ / "host.db").string();
        app::registerEverything();
        services_ = std::make_shared<forms::HeadlessServices>();
        previous_ = forms::setServices(services_);
        app::prepareHost(context_);
        app::describeWindowBatches();
    }
    void TearDown() override {
        hostsys::setBatchInfoProvider({});
        forms::setServices(previous_);
        hostsys::sql::closePooledConnections();
        std::filesystem::remove_all(dir_);
    }
    // The user browses for the sample, presses Next `nexts` times (a press on a disabled
    // button does nothing), then Exit.
    com::ObjectPtr run(int type, const char* sample, int nexts) {
        // Fresh services per run: clicks left over once a wizard has closed would go to
        // the next one.
        services_ = std::make_shared<forms::HeadlessServices>();
        forms::setServices(services_);
        services_->queueFileName(std::string(QEL_SAMPLES_DIR) + "/" + sample);
        services_->queueClick("cmdBro");
        for (int i = 0; i < nexts; ++i) services_->queueClick("cmdNext");
        services_->queueClick("cmdExit");
        com::ObjectPtr import = com::createObject("QelImport.Import");
        com::callMethod(import, "Import", {com::Arg(type)});
        return import;
    }
    std::filesystem::path dir_;
    std::string context_;
    std::shared_ptr<forms::HeadlessServices> services_;
    std::shared_ptr<forms::Services> previous_;
};

TEST_F(WindowOutcome, AStandardCountSheetWithThePharmaceuticalHeaderGetsTheHint) {
    hostsys::setEditionFlag(context_, false);
    com::ObjectPtr import = run(3, "stock_count_gsp.xls", 2);  // to the header problems of step 3
    const std::size_t shown = services_->messages().size();
    app::showHeaderHint(import, context_, 3);
    ASSERT_EQ(services_->messages().size(), shown + 1);
    EXPECT_EQ(services_->messages().back().prompt, "该表的表头符合医药版盘点表格式，请检查医药版标志。");
    EXPECT_EQ(services_->messages().back().style, 64);
    EXPECT_EQ(services_->messages().back().title, "系统提示");
}

TEST_F(WindowOutcome, TheSavedBatchNamesTheFileAndSheetTheUserChose) {
    run(2, "opening_stock.xls", 8);  // through saving to step 7, and the Next that closes it
    auto outcome = hostsys::lastSaveOutcome();
    ASSERT_TRUE(outcome && outcome->saved);
    auto batches = hostsys::sql::connect(context_)
                       ->prepare("SELECT file_name, sheet_name, file_sha256, on_existing FROM qel_import_batch")
                       ->query({});
    ASSERT_EQ(batches.rows.size(), 1u);
    EXPECT_EQ(batches.rows[0][0], com::Variant("opening_stock.xls"));
    EXPECT_EQ(batches.rows[0][1], com::Variant("期初库存"));
    EXPECT_EQ(com::toText(batches.rows[0][2]),
              hostsys::fileSha256(std::string(QEL_SAMPLES_DIR) + "/opening_stock.xls"));
    EXPECT_EQ(batches.rows[0][3], com::Variant("refuse"));  // nothing was there to ask about
    // No header problems: no hint.
    const std::size_t shown = services_->messages().size();
    app::showHeaderHint(nullptr, context_, 2);
    EXPECT_EQ(services_->messages().size(), shown);
}

// The second import of the same sheet asks the host's question; its answer decides.
TEST_F(WindowOutcome, ASecondImportAsksAndTheAnswerDecides) {
    std::vector<std::string> asked;
    std::optional<hostsys::DuplicatePolicy> answer;
    app::describeWindowBatches([&](const std::string& q) {
        asked.push_back(q);
        return answer;
    });
    run(2, "opening_stock.xls", 8);
    EXPECT_TRUE(asked.empty());
    struct Case {
        std::optional<hostsys::DuplicatePolicy> answer;
        bool saved;
        std::int32_t recordsSaved, superseded;
        int exitStatus;
    } cases[] = {
        {std::nullopt, false, 0, 0, 5},
        {hostsys::DuplicatePolicy::Skip, true, 0, 0, 5},  // every record skipped: nothing saved
        {hostsys::DuplicatePolicy::Replace, true, 6, 6, 0},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        hostsys::clearSaveOutcome();
        com::ObjectPtr import = run(2, "opening_stock.xls", 8);
        auto outcome = hostsys::lastSaveOutcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->saved, c.saved);
        EXPECT_EQ(outcome->recordsSaved, c.recordsSaved);
        EXPECT_EQ(outcome->superseded, c.superseded);
        EXPECT_EQ(app::windowExitStatus(import), c.exitStatus);
        // After 取消 the host says that nothing was saved, and so does the step left for Exit.
        const bool toldNothingSaved =
            !services_->messages().empty() && services_->messages().back().prompt == "未保存任何记录。";
        EXPECT_EQ(toldNothingSaved, !c.answer);
        if (!c.answer) {
            auto imp = std::dynamic_pointer_cast<qelimport::Import>(import);
            ASSERT_TRUE(imp && imp->form());
            EXPECT_EQ(imp->form()->FuncState(), 6);
            EXPECT_EQ(imp->form()->StepControls(6).note->caption(), "未保存任何记录。");
        }
    }
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(
        asked[0].rfind("本次导入有6条记录与数据库中已有的6条记录重复（按商品编号+辅助属性编号+仓库编号+批号）：", 0),
        0u);
    EXPECT_NE(asked[0].find("已有的记录来自第1批（文件“opening_stock.xls”，"), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find("覆盖：已有记录由本次导入取代"), std::string::npos);
    // The replace of the third run superseded what batch 1 held; the skip saved nothing
    // and recorded no batch.
    EXPECT_NE(asked[2].find("第1批"), std::string::npos) << asked[2];
    auto batches = hostsys::sql::connect(context_)->prepare("SELECT id, record_count FROM qel_import_batch")->query({});
    ASSERT_EQ(batches.rows.size(), 2u);
    EXPECT_EQ(com::toDouble(batches.rows[1][1]), 6);
}

// Where the clerk leaves the wizard decides the status a host that started it sees.
TEST_F(WindowOutcome, TheExitStatusSaysWhereTheWizardWasLeft) {
    struct Case {
        int type;
        const char* sample;
        int nexts;
        int exitStatus;
    } cases[] = {
        {2, "opening_stock.xls", 0, 1},               // left at step 1
        {2, "opening_stock.xls", 2, 1},               // left at the reading result, not saved
        {3, "stock_count_gsp.xls", 2, 2},             // left at the header problems
        {2, "opening_stock_row_problems.xls", 8, 4},  // saved, rows discarded
        {2, "opening_stock.xls", 8, 0},               // saved whole
    };
    hostsys::setEditionFlag(context_, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + " " + std::to_string(c.nexts));
        hostsys::clearSaveOutcome();
        com::ObjectPtr import = run(c.type, c.sample, c.nexts);
        EXPECT_EQ(app::windowExitStatus(import), c.exitStatus);
    }
}

}  // namespace
