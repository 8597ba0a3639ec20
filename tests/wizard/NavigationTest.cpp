// Steps and navigation of the wizard on the headless driver.
#include <gtest/gtest.h>

#include "WizardFixtures.h"
#include "forms/UserInput.h"

namespace wiztest {
namespace {

using forms::Form;

// FollowTheEventsAnswers plays one row at a time: the four answers go to the TestHost, nextClicks
// drives the form, and the remaining fields say what must hold once Show has returned.
struct Flow {
    const char* name;
    // An empty brace pair makes a default Answer, which is success with the message left as it
    // came. Answers for events that a row does not reach have no effect.
    Answer had, check, read, import;
    int nextClicks;  // after one successful browse
    bool stillOpen;  // the form was open when the script ran out
    // FuncState after the run. At 2, 4 and 6 the wizard waits for an event and stays there if it
    // fails; 3, 5 and 7 show the result of a successful one.
    std::int32_t state;
    std::string caption;
    bool nextEnabled;
    // Compared as a whole and in order, so an extra, missing or swapped event fails the row.
    std::vector<std::string> events;
    const char* box;  // result box to look at, or nullptr
    std::string boxText;
};

// Must stay above kFlows: both are filled at start-up in order of definition, and the rows copy
// this string.
const std::string kProblems = "第1列的标题应为“商品编号”。\r\n第3列的标题应为“币种”。\r\n";

// One Next click covers two steps: 1 to 2 to 3, 3 to 4 to 5, 5 to 6 to 7. With 3 clicks
// DataImportingFails therefore stops at 6 and ImportClean reaches 7. An empty message means a
// clean result, for which the form puts its own sentence in the box; other text, even blanks,
// appears unchanged. A message turns Next off after the check, but not after the read. In
// CheckerLeavesFlagAlone the wizard still advances, because FileChecking arrives with its flag
// already true.
const Flow kFlows[] = {
    {"HadFilePathFails", {false}, {}, {}, {}, 1, true, 2, "开始检查文件 >", false, {"HadFilePath"}, nullptr, ""},
    {"FileCheckingFails",
     {},
     {false},
     {},
     {},
     1,
     true,
     2,
     "开始检查文件 >",
     false,
     {"HadFilePath", "FileChecking"},
     "txtErr",
     ""},
    {"CheckFindsProblems",
     {},
     {true, kProblems},
     {},
     {},
     1,
     true,
     3,
     "开始读入文件 >",
     false,
     {"HadFilePath", "FileChecking"},
     "txtErr",
     kProblems},
    {"CheckOfBlanksIsAProblem",
     {},
     {true, "   "},
     {},
     {},
     1,
     true,
     3,
     "开始读入文件 >",
     false,
     {"HadFilePath", "FileChecking"},
     "txtErr",
     "   "},
    {"CheckPasses",
     {},
     {true, ""},
     {},
     {},
     1,
     true,
     3,
     "开始读入文件 >",
     true,
     {"HadFilePath", "FileChecking"},
     "txtErr",
     "文件格式正确。"},
    {"CheckerLeavesFlagAlone",
     {},
     {false, "x\r\n", false, false},
     {},
     {},
     1,
     true,
     3,
     "开始读入文件 >",
     false,
     {"HadFilePath", "FileChecking"},
     "txtErr",
     "x\r\n"},
    {"ProblemsBlockNext",
     {},
     {true, kProblems},
     {},
     {},
     2,
     true,
     3,
     "开始读入文件 >",
     false,
     {"HadFilePath", "FileChecking"},
     "txtErr",
     kProblems},
    {"FileReadingFails",
     {},
     {true, ""},
     {false},
     {},
     2,
     true,
     4,
     "开始读入文件 >",
     false,
     {"HadFilePath", "FileChecking", "FileReading"},
     "Text2",
     ""},
    {"ReadProblemsKeepNextEnabled",
     {},
     {true, ""},
     {true, "第5行：数量不是数字。\r\n"},
     {},
     2,
     true,
     5,
     "开始导入数据 >",
     true,
     {"HadFilePath", "FileChecking", "FileReading"},
     "Text2",
     "第5行：数量不是数字。\r\n"},
    {"ReadClean",
     {},
     {true, ""},
     {true, ""},
     {},
     2,
     true,
     5,
     "开始导入数据 >",
     true,
     {"HadFilePath", "FileChecking", "FileReading"},
     "Text2",
     "读入过程中无异常发生。"},
    {"DataImportingFails",
     {},
     {true, ""},
     {true, ""},
     {false},
     3,
     true,
     6,
     "开始导入数据 >",
     false,
     {"HadFilePath", "FileChecking", "FileReading", "DataImporting"},
     "txtEnd",
     ""},
    {"ImportClean",
     {},
     {true, ""},
     {true, ""},
     {true, ""},
     3,
     true,
     7,
     "导入完成",
     true,
     {"HadFilePath", "FileChecking", "FileReading", "DataImporting"},
     "txtEnd",
     "导入过程中无异常发生。"},
    {"ImportMessages",
     {},
     {true, ""},
     {true, ""},
     {true, "已导入 12 条记录。\r\n"},
     3,
     true,
     7,
     "导入完成",
     true,
     {"HadFilePath", "FileChecking", "FileReading", "DataImporting"},
     "txtEnd",
     "已导入 12 条记录。\r\n"},
    {"NextAtStep7Closes",
     {},
     {true, ""},
     {true, ""},
     {true, ""},
     4,
     false,
     7,
     "导入完成",
     true,
     {"HadFilePath", "FileChecking", "FileReading", "DataImporting"},
     "txtEnd",
     "导入过程中无异常发生。"},
    {"SaveErrorClosesTheForm",
     {},
     {true, ""},
     {true, ""},
     {false, std::nullopt, true},
     3,
     false,
     6,
     "开始导入数据 >",
     false,
     {"HadFilePath", "FileChecking", "FileReading", "DataImporting"},
     "txtEnd",
     ""},
    {"HandlerClosesThenSucceeds",
     {true, std::nullopt, true},
     {},
     {},
     {},
     1,
     false,
     2,
     "开始检查文件 >",
     false,
     {"HadFilePath"},
     nullptr,
     ""},
    {"CheckerClosesThenSucceeds",
     {},
     {true, "", true},
     {},
     {},
     1,
     false,
     2,
     "开始检查文件 >",
     false,
     {"HadFilePath", "FileChecking"},
     "txtErr",
     ""},
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Flow; without it a failing row would be printed as raw bytes.
void PrintTo(const Flow& f, std::ostream* os) { *os << f.name; }

class Transitions : public WizardTest, public ::testing::WithParamInterface<Flow> {};

TEST_P(Transitions, FollowTheEventsAnswers) {
    const Flow& flow = GetParam();
    useExcel();
    TestHost host(frm);
    host.hadFilePath = flow.had;
    host.fileChecking = flow.check;
    host.fileReading = flow.read;
    host.dataImporting = flow.import;
    bool idle = false;
    headless->onIdle = [&](Form&) {
        idle = true;
        return false;
    };
    frm.FuncState(1);
    headless->queueFileName("/data/价格表.xls");
    headless->queueClick("cmdBro");
    for (int i = 0; i < flow.nextClicks; ++i) headless->queueClick("cmdNext");
    frm.Show();

    EXPECT_FALSE(frm.IsLoaded());
    EXPECT_EQ(idle, flow.stillOpen);
    EXPECT_EQ(frm.FuncState(), flow.state);
    EXPECT_EQ(ctl("cmdNext").caption(), flow.caption);
    EXPECT_EQ(ctl("cmdNext").enabled(), flow.nextEnabled);
    EXPECT_EQ(host.names(), flow.events);
    if (flow.box) {
        EXPECT_EQ(ctl(flow.box).text(), flow.boxText);
    }
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(ctl("fraBack", i).visible(), i == flow.state) << "fraBack(" << i << ")";
    // The step shown last has the focus on Next when Next can be pressed, and never on
    // Exit, where an Enter meant for the step would close the wizard.
    const forms::Control* focus = frm.form().focusRequest();
    ASSERT_NE(focus, nullptr);
    EXPECT_NE(focus->name(), "cmdExit");
    if (flow.stillOpen) {
        EXPECT_EQ(focus->name() == "cmdNext", flow.nextEnabled) << focus->name();
    }
    // A disabled Next ignores the clicks that come after it.
    if (!flow.nextEnabled && flow.stillOpen) {
        EXPECT_EQ(static_cast<int>(host.raised.size()), static_cast<int>(flow.events.size()));
    }
}

// The row name becomes part of the test name, so names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Wizard, Transitions, ::testing::ValuesIn(kFlows),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses non-empty messages for read and import so that their boxes can be told apart, and picks the
// second sheet so that the event data cannot come from the default selection.
TEST_F(WizardTest, EachEventComesAfterItsWaitingStepWasPainted) {
    useExcel();
    excel->sheets = {"价格", "Sheet2"};
    TestHost host(frm);
    host.fileChecking = {true, ""};
    host.fileReading = {true, "r\r\n"};
    host.dataImporting = {true, "i\r\n"};
    frm.FuncState(1);
    headless->queueFileName("/data/a.xls");
    headless->queueClick("cmdBro");
    headless->queuePick("cboSheet", "Sheet2");
    for (int i = 0; i < 3; ++i) headless->queueClick("cmdNext");
    frm.Show();

    // Stops the test here if an event is missing, since the loop below indexes four entries.
    ASSERT_EQ(host.raised.size(), 4u);
    // The first Next click raises two events, both at step 2; the other two clicks raise one each,
    // at 4 and 6.
    const std::int32_t states[] = {2, 2, 4, 6};
    // FileChecking follows a successful HadFilePath and receives true; the other three start from
    // false.
    const bool successIn[] = {false, true, false, false};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(host.raised[i].funcState, states[i]) << host.raised[i].event;
        EXPECT_EQ(host.raised[i].successIn, successIn[i]) << host.raised[i].event;
        EXPECT_EQ(host.raised[i].msgIn, "") << host.raised[i].event;
        EXPECT_TRUE(host.raised[i].waitingStepShown) << host.raised[i].event;
    }
    EXPECT_EQ(host.raised[0].filePath, "/data/a.xls");
    EXPECT_EQ(host.raised[0].workSheet, "Sheet2");

    // The pending-message pass of each Next click shows the waiting step with Next off.
    std::vector<const forms::Screen*> passes;
    // Browsing processes messages too, but with step 1 and its cboSheet on screen. Leaving out
    // those screens keeps one pass per Next click. The pointers refer to entries in the recorded
    // list, so nothing may be shown while they are in use.
    for (const auto& s : headless->screens())
        if (s.moment == "doEvents" && !s.find("cboSheet")) passes.push_back(&s);
    ASSERT_EQ(passes.size(), 3u);
    // Pairs of lblNote index and text, in click order. The indexes do not follow the step numbers:
    // the second pass, at i = 1, looks at lblNote(0) and lblTitle(3).
    const std::pair<int, const char*> waits[] = {
        {1, "正在检查文件的合法性，请稍等……"}, {0, "正在读入文件, 请稍等..."}, {4, "正在导入文件，请稍等……"}};
    const int titles[] = {2, 3, 4};
    const char* titleTexts[] = {"文件检查", "读入文件", "导入文件"};
    for (std::size_t i = 0; i < 3; ++i) {
        const forms::Screen& s = *passes[i];
        ASSERT_NE(s.find("lblNote", waits[i].first), nullptr) << i;
        EXPECT_EQ(s.find("lblNote", waits[i].first)->text, waits[i].second);
        ASSERT_NE(s.find("lblTitle", titles[i]), nullptr);
        EXPECT_EQ(s.find("lblTitle", titles[i])->text, titleTexts[i]);
        ASSERT_NE(s.find("cmdNext"), nullptr);
        EXPECT_FALSE(s.find("cmdNext")->enabled);
        // Exit stays enabled while the wizard waits, which is what lets CloseDuringPass click it
        // in the middle of a pass.
        EXPECT_TRUE(s.find("cmdExit")->enabled);
    }
    EXPECT_EQ(ctl("lblNote", 3).caption(), "文件检查完毕。请点击“开始读入文件”继续。");
    // The expected caption ends in a blank, and the comparison is exact.
    EXPECT_EQ(ctl("lblNote", 5).caption(), "已成功完成导入。请点击“导入完成”或“退出”结束。 ");
    // The import's own message has not replaced the text of the read.
    EXPECT_EQ(ctl("Text2").text(), "r\r\n");
}

// No browse is needed to reach the check, because the host's default answer to HadFilePath is
// success. The note differs from the one a clean check leaves in the same label.
TEST_F(WizardTest, ProblemsKeepTheDesignNote) {
    TestHost host(frm);
    host.fileChecking = {true, "p\r\n"};
    frm.FuncState(1);
    headless->queueClick("cmdNext");
    frm.Show();
    EXPECT_EQ(ctl("lblNote", 3).caption(), "文件检查完毕, 发现如下错误:");
    EXPECT_EQ(ctl("txtErr").text(), "p\r\n");
}

// A step without a frame shows no frame and keeps the plain Next caption. Next is enabled there
// and closes the form, without raising an event or changing the number.
TEST_F(WizardTest, NoStepOutsideOneToSeven) {
    for (std::int32_t state : {0, 8, -1, 100}) {
        qelimport::frmImport f;
        TestHost host(f);
        f.FuncState(state);
        bool idleOpen = false;
        // Set anew in each round because it captures that round's locals by reference.
        headless->onIdle = [&](Form& form) {
            idleOpen = true;
            for (int i = 1; i <= 7; ++i) EXPECT_FALSE(form.control("fraBack", i).isShown()) << state;
            EXPECT_EQ(form.control("cmdNext").caption(), "下一步(&N) >");
            EXPECT_TRUE(form.control("cmdNext").enabled());
            EXPECT_TRUE(forms::click(form, "cmdNext"));
            return true;
        };
        f.Show();
        EXPECT_TRUE(idleOpen);
        EXPECT_FALSE(f.IsLoaded()) << state;
        EXPECT_TRUE(host.raised.empty()) << state;
        EXPECT_EQ(f.FuncState(), state);
    }
}

// The setter stores the number and leaves the screen alone, so FuncState and the visible frame can
// differ for a while. DataReaded then draws the step that was stored.
TEST_F(WizardTest, WritingTheStepChangesNothingUntilARefresh) {
    TestHost host(frm);
    host.fileChecking = {true, ""};
    frm.FuncState(1);
    headless->onIdle = [&](Form& form) {
        // The callback runs again after returning true. By then the step is 5, so the second call
        // returns false and ends the show.
        if (frm.FuncState() == 1) {
            frm.FuncState(5);  // shown: still step 1
            EXPECT_TRUE(form.control("fraBack", 1).isShown());
            EXPECT_FALSE(form.control("fraBack", 5).isShown());
            EXPECT_EQ(form.control("cmdNext").caption(), "开始检查文件 >");
            // The next refresh comes from a result routine.
            frm.DataReaded("");
            // DataReaded does not advance the number itself: it was 5 before the call and is still
            // 5 after Show.
            EXPECT_TRUE(form.control("fraBack", 5).isShown());
            EXPECT_FALSE(form.control("fraBack", 1).isShown());
            EXPECT_EQ(form.control("Text2").text(), "读入过程中无异常发生。");
            return true;
        }
        return false;
    };
    frm.Show();
    EXPECT_EQ(frm.FuncState(), 5);
}

// The form does not check for a path itself. It raises HadFilePath with empty strings and leaves
// the decision to the receiver, whose refusal holds the wizard at step 2.
TEST_F(WizardTest, NextWithNoFileChosenStillAsksTheReceiver) {
    TestHost host(frm);
    host.hadFilePath = {false};
    frm.FuncState(1);
    headless->queueClick("cmdNext");
    frm.Show();
    ASSERT_EQ(host.names(), std::vector<std::string>{"HadFilePath"});
    EXPECT_EQ(host.raised[0].filePath, "");
    EXPECT_EQ(host.raised[0].workSheet, "");
    EXPECT_EQ(frm.FuncState(), 2);
    EXPECT_FALSE(ctl("cmdNext").enabled());
}

TEST_F(WizardTest, AReceiverThatLetsGoEndsTheClick) {
    TestHost host(frm);
    // Set as a field because the constructor of Answer has no parameter for it. The handler still
    // reports success, yet FileChecking must not follow and the step must not move on.
    host.hadFilePath.detach = true;  // succeeds, but no longer listens
    frm.FuncState(1);
    headless->queueClick("cmdNext");
    frm.Show();
    EXPECT_EQ(host.names(), std::vector<std::string>{"HadFilePath"});
    EXPECT_EQ(frm.FuncState(), 2);
}

TEST_F(WizardTest, WithoutAReceiverTheWizardWaitsForExit) {
    // No TestHost is created, so there is nobody to answer. Next still moves the wizard to step 2,
    // where it stays until the queued Exit click.
    frm.FuncState(1);
    headless->queueClick("cmdNext");
    headless->queueClick("cmdExit");
    bool idle = false;
    // The comma expression sets idle and then returns false.
    headless->onIdle = [&](Form&) { return idle = true, false; };
    frm.Show();
    EXPECT_FALSE(idle);  // Exit closed it
    EXPECT_EQ(frm.FuncState(), 2);
}

struct CloseCase {
    const char* name;
    // The step on which the interrupted Next click is made: 1, 3 or 5, the steps whose Next click
    // raises an event.
    int fromStep;
    bool closeButton;  // the window's close button instead of Exit
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseDuringPass : public WizardTest, public ::testing::WithParamInterface<CloseCase> {};

// Exit (or the close button) handled in the message pass of a Next click: the click
// then raises no event and shows no result; the modal show returns.
TEST_P(CloseDuringPass, EndsTheClickWithoutItsEvent) {
    const CloseCase& c = GetParam();
    TestHost host(frm);
    host.fileChecking = {true, ""};
    host.fileReading = {true, ""};
    frm.FuncState(1);
    // Two steps per click: none for step 1, one for step 3, and for step 5 the rounds i = 1 and i
    // = 3.
    for (int i = 1; i < c.fromStep; i += 2) headless->queueClick("cmdNext");
    // The closing is armed by an action queued just before the last click. Armed any earlier, it
    // would go off in the message pass of one of the clicks that lead up to fromStep.
    headless->queueAction([&](Form& form) {
        // The inner lambda runs after the outer one has returned, so it binds the Form object
        // itself under the name form.
        headless->queueDuringDoEvents([&, &form = form] {
            if (c.closeButton)
                EXPECT_TRUE(forms::close(form));
            else
                EXPECT_TRUE(forms::click(form, "cmdExit"));
        });
    });
    headless->queueClick("cmdNext");
    bool idle = false;
    headless->onIdle = [&](Form&) { return idle = true, false; };
    frm.Show();

    EXPECT_FALSE(idle) << "the form stayed open";
    EXPECT_FALSE(frm.IsLoaded());
    // Events raised by the earlier clicks: none from step 1, HadFilePath and FileChecking from
    // step 3, and FileReading as well from step 5.
    const std::size_t expected = c.fromStep == 1 ? 0 : c.fromStep == 3 ? 2 : 3;
    EXPECT_EQ(host.raised.size(), expected);
    // The click had already moved to the waiting step and turned Next off before the pass, and
    // closing does not take that back: from step 3 the wizard ends at 4.
    EXPECT_EQ(frm.FuncState(), c.fromStep + 1);
    EXPECT_FALSE(ctl("cmdNext").enabled());
}

const CloseCase kCloseCases[] = {
    {"ExitAtStep1", 1, false},       {"ExitAtStep3", 3, false},       {"ExitAtStep5", 5, false},
    {"CloseButtonAtStep1", 1, true}, {"CloseButtonAtStep3", 3, true}, {"CloseButtonAtStep5", 5, true},
};
INSTANTIATE_TEST_SUITE_P(Wizard, CloseDuringPass, ::testing::ValuesIn(kCloseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WizardTest, ExitAndCloseButtonCloseAtAnyStep) {
    for (bool closeButton : {false, true}) {
        for (int step = 1; step <= 7; ++step) {
            qelimport::frmImport f;
            TestHost host(f);
            host.fileChecking = {true, ""};
            host.fileReading = {true, ""};
            host.dataImporting = {true, ""};
            f.FuncState(1);
            // Rounds up, so even steps get the click that enters them: step 4 takes i = 1 and i =
            // 3, and the second click stops at 4 because reading fails below. Step 7 takes three
            // clicks.
            for (int i = 1; i < step; i += 2) headless->queueClick("cmdNext");
            if (step % 2 == 0) {
                // A waiting step stays up when its event fails.
                if (step == 2) host.hadFilePath = {false};
                if (step == 4) host.fileReading = {false};
                if (step == 6) host.dataImporting = {false};
            }
            std::size_t events = 0;
            // Counts the events at the last moment before closing, so the comparison below covers
            // the closing alone.
            headless->queueAction([&](Form&) { events = host.raised.size(); });
            if (closeButton)
                headless->queueClose();
            else
                headless->queueClick("cmdExit");
            bool idle = false;
            headless->onIdle = [&](Form&) { return idle = true, false; };
            f.Show();
            // An idle call would mean that the script ran out with the form still open, that is,
            // that Exit or the close button had done nothing.
            EXPECT_FALSE(idle) << step;
            EXPECT_EQ(f.FuncState(), step);
            EXPECT_EQ(host.raised.size(), events) << "closing raised an event at step " << step;
        }
    }
}

TEST_F(WizardTest, UnloadIsSafeTwiceAndTheFormCanBeShownAgain) {
    TestHost host(frm);
    frm.FuncState(1);
    frm.Unload();  // not loaded yet: nothing happens
    headless->onIdle = [&](Form&) {
        frm.Unload();
        frm.Unload();
        return true;
    };
    frm.Show();
    EXPECT_FALSE(frm.IsLoaded());
    // Set while the form is closed. The second Show must open on this step rather than on the one
    // from the first run.
    frm.FuncState(3);
    bool shownThree = false;
    headless->onIdle = [&](Form& f) {
        shownThree = f.control("fraBack", 3).isShown();
        return false;
    };
    frm.Show();
    EXPECT_TRUE(shownThree);
}

}  // namespace
}  // namespace wiztest
