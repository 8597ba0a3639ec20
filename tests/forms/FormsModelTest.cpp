// The control model and the headless driver.
#include <gtest/gtest.h>

#include "com/AutomationError.h"
#include "forms/ComboBox.h"
#include "forms/CommandButton.h"
#include "forms/Form.h"
#include "forms/Frame.h"
#include "forms/HeadlessServices.h"
#include "forms/InputGate.h"
#include "forms/Label.h"
#include "forms/ProgressMeter.h"
#include "forms/TextBox.h"
#include "forms/TextMetrics.h"
#include "forms/UserInput.h"

namespace {

using namespace forms;

// Puts a HeadlessServices in place of the current services for one test and restores the former
// ones afterwards. The small form holds a frame with a button and a pick-only list inside it.
// Their handlers write to clicks, changes and presses, so a test can tell which events fired and
// how often.
class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless = std::make_shared<HeadlessServices>();
        previous = setServices(headless);
        frame = &form.add<Frame>(form, "fra", 1);
        button = &form.add<CommandButton>(*frame, "cmd");
        list = &form.add<ComboBox>(*frame, "cbo");
        list->setStyle(ComboStyle::DropdownList);
        // The handlers read text() while the event runs, so the recorded strings also show that
        // the new value is in place before the event fires.
        list->onClick = [this] { clicks.push_back(list->text()); };
        list->onChange = [this] { changes.push_back(list->text()); };
        button->onClick = [this] { ++presses; };
    }
    void TearDown() override { setServices(previous); }

    std::shared_ptr<HeadlessServices> headless;
    std::shared_ptr<Services> previous;
    // The test holds plain pointers to the controls and does not delete them; SetUp fills them in
    // once the form itself has been constructed.
    Form form{"frm"};
    Frame* frame = nullptr;
    CommandButton* button = nullptr;
    ComboBox* list = nullptr;
    std::vector<std::string> clicks, changes;
    int presses = 0;
};

// On a pick-only list setText is a search: it moves listIndex to an entry with that text and fires
// Click when the selection changes. With A, B, B the indices are 0, 1 and 2, and "B" selects 1.
TEST_F(FormsTest, PickOnlyListSelectsByTextAndRefusesOtherTexts) {
    list->addItem("A");
    list->addItem("B");
    list->addItem("B");
    EXPECT_TRUE(clicks.empty());  // appending fires nothing
    list->setText("B");
    EXPECT_EQ(list->listIndex(), 1);  // the first equal entry
    EXPECT_EQ(clicks, std::vector<std::string>{"B"});
    list->setText("B");  // no change, no event
    EXPECT_EQ(clicks.size(), 1u);
    // Caught by hand because the error number matters as well as the type; EXPECT_THROW alone
    // would accept an AutomationError with another number.
    try {
        list->setText("C");
        FAIL() << "a text that is not an entry was taken";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.number(), 383);
    }
    EXPECT_EQ(list->text(), "B");
    // Three entries make 0 to 2 the valid range, so 3 is the first index past the end.
    EXPECT_THROW(list->setListIndex(3), com::AutomationError);
    list->clear();
    EXPECT_EQ(list->listIndex(), -1);
    EXPECT_EQ(list->text(), "");
    EXPECT_EQ(clicks.size(), 1u);  // clearing fires nothing
    list->setText("");             // the empty text on an empty list: no error, no event
    EXPECT_EQ(clicks.size(), 1u);
    EXPECT_TRUE(changes.empty());  // a pick-only list never reports a typed change
}

// The return value says whether the input reached the control. The container counts too: disabling
// or hiding the frame blocks the button although the button's own flags are untouched, and a name
// the form does not know gives false instead of an error.
TEST_F(FormsTest, UserInputNeedsAShownEnabledControl) {
    list->addItem("A");
    EXPECT_FALSE(click(form, "cmd"));  // not loaded
    form.load();
    EXPECT_TRUE(click(form, "cmd"));
    EXPECT_TRUE(pick(form, "cbo", "A"));
    EXPECT_TRUE(pick(form, "cbo", "A"));  // the user picking the same entry again is a click too
    EXPECT_EQ(clicks.size(), 2u);
    EXPECT_FALSE(pick(form, "cbo", "Z"));
    frame->setEnabled(false);
    EXPECT_FALSE(click(form, "cmd"));
    frame->setEnabled(true);
    frame->setVisible(false);
    EXPECT_FALSE(click(form, "cmd"));
    EXPECT_FALSE(button->isShown());
    frame->setVisible(true);
    button->setEnabled(false);
    EXPECT_FALSE(click(form, "cmd"));
    EXPECT_FALSE(click(form, "nothing"));
    // The single press is the click made right after load; the refused ones never ran the handler.
    EXPECT_EQ(presses, 1);

    auto& box = form.add<TextBox>(*frame, "txt");
    int boxChanges = 0;
    box.onChange = [&] { ++boxChanges; };
    EXPECT_TRUE(type(form, "txt", "abc"));
    box.setText("abc");
    box.setText("def");
    // Typing abc is the first change, setting abc again is none, and def is the second.
    EXPECT_EQ(boxChanges, 2);
    box.setLocked(true);
    EXPECT_FALSE(type(form, "txt", "x"));
    EXPECT_EQ(box.text(), "def");
}

// find answers null where control and get throw. An indexed control needs its index, so plain
// "lbl" matches neither 0 nor 6, and the form itself answers to its own name.
TEST_F(FormsTest, LookupByNameAndIndex) {
    auto& a = form.add<Label>(form, "lbl", 0);
    auto& b = form.add<Label>(form, "lbl", 6);
    EXPECT_EQ(&form.control("lbl", 6), &b);
    EXPECT_EQ(form.find("lbl", 0), &a);
    EXPECT_EQ(form.find("lbl"), nullptr);
    EXPECT_THROW(form.control("lbl", 1), std::out_of_range);
    // lbl(0) exists but is a Label; a wrong type is reported in the same way as a missing control.
    EXPECT_THROW(form.get<TextBox>("lbl", 0), std::out_of_range);
    EXPECT_EQ(b.displayName(), "lbl(6)");
    EXPECT_EQ(&form.control("frm"), &form);
}

TEST_F(FormsTest, AutoSizedLabelTakesTheExtentOfANewText) {
    auto& lbl = form.add<Label>(form, "lbl");
    Font f;
    f.name = "宋体";
    lbl.setFont(f);
    lbl.setCaption("abc");
    // The default measurer works in steps of 90 here, so 999 cannot be mistaken for a measured
    // width; "abc" would give 270.
    lbl.move(0, 0, 999, 999);
    lbl.setAutoSize(true);
    EXPECT_EQ(lbl.width(), 999);  // the designed size stands until the text changes
    struct Case {
        std::string text;
        int width, height;
    };
    // A full-width character takes 180 and a half-width one 90. The first text has 12 full and 3
    // half: 2160 + 270 = 2430. The second has 4 full and 4 half, the & not being counted: 720 +
    // 360 = 1080. With two lines the longer one sets the width, 5 * 180 = 900, and the height
    // doubles to 360. An empty text still has the height of one line.
    for (const Case& c : {Case{"文件检查完毕, 发现如下错误:", 2430, 180}, Case{"指定表名(&S):", 1080, 180},
                          Case{"两行\r\n第二行文字", 900, 360}, Case{"", 0, 180}}) {
        lbl.setCaption(c.text);
        EXPECT_EQ(lbl.width(), c.width) << c.text;
        EXPECT_EQ(lbl.height(), c.height) << c.text;
    }
    // A measurer of the renderer's takes over.
    auto old = setTextMeasurer([](const Font&, std::string_view t) { return TextExtent{int(t.size()), 7}; });
    lbl.setCaption("abcd");
    EXPECT_EQ(lbl.width(), 4);
    // The measurer set here would outlive the test, so the former one is put back; otherwise later
    // tests would measure one unit per byte.
    setTextMeasurer(old);
}

// showModal loads the form, runs its loop until the form is unloaded and then returns. The idle
// hook runs inside that loop, which is why the modal state and the active form are checked there
// and again after the return.
TEST_F(FormsTest, LoadUnloadAndModalShow) {
    std::vector<std::string> log;
    form.onLoad = [&] { log.push_back("load"); };
    form.onUnload = [&] { log.push_back("unload"); };
    headless->onIdle = [&](Form& f) {
        log.push_back("idle");
        EXPECT_TRUE(f.isShownModally());
        EXPECT_EQ(headless->activeForm(), &f);
        EXPECT_THROW(f.showModal(), com::AutomationError);  // 400: shown already
        f.unload();
        // The second unload finds the form already unloaded and fires nothing; the log below holds
        // a single "unload".
        f.unload();
        return true;
    };
    form.showModal();
    EXPECT_EQ(log, (std::vector<std::string>{"load", "idle", "unload"}));
    EXPECT_FALSE(form.isShownModally());
    EXPECT_EQ(headless->activeForm(), nullptr);

    // A load handler that closes the form: the modal show returns at once.
    log.clear();
    // The idle hook is still set from the first show, so the missing "idle" in the log shows that
    // the loop never got as far as asking it.
    form.onLoad = [&] { log.push_back("load"), form.unload(); };
    form.showModal();
    EXPECT_EQ(log, (std::vector<std::string>{"load", "unload"}));
}

// Input queued before the show is played once the form is up. When the queue is empty the driver
// asks onIdle: true means go round again and play what was added, false means close the form. The
// hook is therefore called twice here, with one more click played in between.
TEST_F(FormsTest, ModalLoopPlaysTheScriptThenAsksTheIdleHook) {
    list->addItem("A");
    list->addItem("B");
    headless->queueClick("cmd");
    headless->queuePick("cbo", "B");
    // No control has this name and index. The driver notes the entry in ignoredInput and carries
    // on with the script.
    headless->queueClick("nothing", 3);
    int idles = 0;
    headless->onIdle = [&](Form& f) {
        ++idles;
        if (idles == 1) {
            EXPECT_EQ(presses, 1);
            EXPECT_EQ(clicks, std::vector<std::string>{"B"});
            headless->queueClick("cmd");  // one more round
            return true;
        }
        EXPECT_EQ(presses, 2);
        (void)f;
        return false;  // nobody decides: the driver closes the form
    };
    bool queried = false;
    // The driver's own close goes through the query handler first, so the form gets the chance to
    // refuse.
    form.onQueryUnload = [&](bool& cancel) { queried = true, cancel = false; };
    form.showModal();
    EXPECT_EQ(idles, 2);
    EXPECT_TRUE(queried);
    EXPECT_FALSE(form.isLoaded());
    EXPECT_EQ(headless->ignoredInput(), std::vector<std::string>{"click nothing(3)"});
    ASSERT_FALSE(headless->screens().empty());
    // The form is unloaded by now. A screen is a record of its moment, so the list's text can
    // still be read from it.
    EXPECT_EQ(headless->screens().back().moment, "idle");
    EXPECT_NE(headless->screens().back().find("cbo"), nullptr);
    EXPECT_EQ(headless->screens().back().find("cbo")->text, "B");
}

// With no script and no idle hook the driver closes the form at once, and the handler refuses. The
// driver then has to unload it regardless, since nothing else could ever end the loop.
TEST_F(FormsTest, CancelledCloseStillEndsAScriptThatRanOut) {
    form.onQueryUnload = [](bool& cancel) { cancel = true; };
    form.showModal();  // must not hang
    EXPECT_FALSE(form.isLoaded());
}

// A pass takes just the entries queued before it began. If it also ran those added on the way, an
// entry that queues itself again would keep doEvents from returning.
TEST_F(FormsTest, PendingMessagePassRunsOnlyWhatWasPending) {
    std::vector<int> ran;
    headless->queueDuringDoEvents([&] {
        ran.push_back(1);
        headless->queueDuringDoEvents([&] { ran.push_back(2); });  // arrives during the pass: next pass
    });
    headless->doEvents();
    EXPECT_EQ(ran, std::vector<int>{1});
    headless->doEvents();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(headless->doEventsCount(), 2);
}

// Input made while the component is busy (a handler running, the hourglass shown) is
// dropped, and what was queued then is discarded when the busy period ends; the
// message pass inside a handler and a box opened by it take input as usual.
TEST_F(FormsTest, InputMadeWhileBusyIsDroppedNotReplayed) {
    struct Case {
        const char* name;
        std::function<void()> duringWork;  // runs inside the first press's handler
        // The two clicks queued before the show give 2. A case expects 3 where a click made during
        // the work is let through.
        int presses;                       // presses of cmd in all
        // Holds queued input that was discarded. A direct click or close reports its refusal by
        // returning false and leaves no entry here, hence the empty lists in those cases.
        std::vector<std::string> ignored;
    };
    const Case cases[] = {
        {"a click given directly", [&] { EXPECT_FALSE(click(form, "cmd")); }, 2, {}},
        {"a click and a pick queued",
         [&] { headless->queueClick("cmd"), headless->queuePick("cbo", "B"); },
         2,
         {"click cmd (made while busy)", "pick cbo B (made while busy)"}},
        {"the close button", [&] { EXPECT_FALSE(close(form)); }, 2, {}},
        {"a click in the message pass",
         [&] {
             // This click enters the button's handler a second time while the first call is still
             // running.
             headless->queueDuringDoEvents([&] { EXPECT_TRUE(click(form, "cmd")); });
             headless->doEvents();
         },
         3,
         {}},
        {"a click queued during a box",
         [&] {
             headless->onMessage = [&](const ShownMessage&) { headless->queueClick("cmd"); };
             headless->messageBox("m", 64, "t");
         },
         3,
         {}},
        {"a click queued under the hourglass, after the handler",
         [&] {
             headless->onIdle = [&](Form&) {
                 headless->onIdle = nullptr;
                 // No handler is running at this point, so the hourglass alone makes the component
                 // busy.
                 headless->setMousePointer(kPointerHourglass);
                 headless->queueClick("cmd");
                 EXPECT_FALSE(click(form, "cmd"));
                 headless->setMousePointer(kPointerDefault);
                 return true;
             };
         },
         2,
         {"click cmd (made while busy)"}},
    };
    list->addItem("A");
    list->addItem("B");
    for (const Case& c : cases) {
        presses = 0;
        headless->clearRecords();
        // The box case leaves its hook behind; without this reset it would queue a click in later
        // cases.
        headless->onMessage = nullptr;
        bool first = true;
        button->onClick = [&] {
            ++presses;
            // The exchange lets just the first press do the work. Nested and later presses are
            // only counted, so the click in the message pass does not recurse.
            if (std::exchange(first, false)) c.duringWork();
        };
        headless->queueClick("cmd");
        headless->queueClick("cmd");  // queued before the show: a later click, taken
        form.showModal();
        EXPECT_EQ(presses, c.presses) << c.name;
        EXPECT_EQ(headless->ignoredInput(), c.ignored) << c.name;
        // The pick of B queued during the work must not reach the list either.
        EXPECT_TRUE(clicks.empty()) << c.name;
        EXPECT_TRUE(inputGate().open()) << c.name;
        EXPECT_FALSE(inputGate().busy()) << c.name;
    }
}

// Progress reported during a handler is drawn from half a second on, at most ten
// times a second, with the counts grouped by thousands; outside a busy period nobody
// listens.
// The second press of a double click: presses at window-system times (milliseconds, which
// may wrap), the first one's click delivered; is the second one's click taken?
TEST_F(FormsTest, APressWithinTheDoubleClickTimeOfTheLastClickIsNotAClick) {
    struct Case {
        const char* name;
        std::uint32_t first, second;
        bool boxBetween;
        bool taken;
    } cases[] = {
        {"30 ms later", 1000, 1030, false, false},
        {"just inside", 1000, 1499, false, false},
        {"at the double-click time", 1000, 1500, false, true},
        {"well after", 1000, 2600, false, true},
        {"across the clock's wrap", 0xFFFFFF00u, 0x00000050u, false, false},
        {"a box was up in between", 1000, 1100, true, true},
    };
    form.load();
    for (const Case& c : cases) {
        inputGate().notePress(c.first);
        ASSERT_TRUE(button->userClick()) << c.name;
        if (c.boxBetween) headless->messageBox("继续", 0, "系统提示");
        inputGate().notePress(c.second);
        const int before = presses;
        EXPECT_EQ(button->userClick(), c.taken) << c.name;
        EXPECT_EQ(presses, before + (c.taken ? 1 : 0)) << c.name;
        inputGate().notePress(c.second + 100000);  // the next case starts afresh
    }
    // A click no press was reported for since the last one (a script's, a program's) is
    // taken: only presses the window system timed count.
    inputGate().notePress(5000);
    ASSERT_TRUE(button->userClick());
    EXPECT_TRUE(button->userClick());
}

// Progress reported during a handler is drawn from half a second on, at most ten
// times a second, with the counts grouped by thousands; outside a busy period nobody
// listens.
TEST_F(FormsTest, ProgressIsDrawnLateAndSeldomAndOnlyWhileBusy) {
    // Static, so the clock lambda can read it without a capture. The next line resets it because a
    // static keeps its value if the test is run again in the same process.
    static ProgressMeter::Clock::time_point now;
    now = {};
    progressMeter().setClock([] { return now; });
    using com::ProgressKind;
    struct Report {
        int atMs;
        ProgressKind kind;
        std::int64_t done, total;
    };
    // The busy period starts at 0 ms. The reports at 0, 400 and 499 come too early and 500 is
    // drawn. 550 is only 50 ms later and is skipped, 600 is drawn and its repeat is not. 700, 801
    // and 901 each follow the last drawing by at least 100 ms, which makes five in all.
    const Report reports[] = {
        {0, ProgressKind::RowsRead, 2, 65536},           {400, ProgressKind::RowsRead, 12000, 65536},
        {499, ProgressKind::RowsRead, 12001, 65536},     {500, ProgressKind::RowsRead, 12002, 65536},
        {550, ProgressKind::RowsRead, 13000, 65536},     {600, ProgressKind::RowsRead, 14000, 65536},
        {600, ProgressKind::RowsRead, 14000, 65536},     {700, ProgressKind::RowsRead, 999, 0},
        {801, ProgressKind::RecordsSaved, 30000, 65535}, {901, ProgressKind::RowsLoaded, 120000, 0},
    };
    button->onClick = [&] {
        for (const Report& r : reports) {
            now = ProgressMeter::Clock::time_point{} + std::chrono::milliseconds(r.atMs);
            com::reportProgress(r.kind, r.done, r.total);
        }
    };
    form.load();
    EXPECT_TRUE(click(form, "cmd"));
    com::reportProgress(ProgressKind::RowsRead, 20000, 65536);  // after the handler: not drawn
    progressMeter().setClock(nullptr);
    std::vector<std::string> texts;
    for (const ProgressView& v : headless->progressShown()) texts.push_back(v.text);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"已读入 12,002 / 65,536 行", "已读入 14,000 / 65,536 行", "已读入 999 行",
                                        "已保存 30,000 条记录", "已载入 120,000 行"}));
    ASSERT_EQ(headless->progressShown().size(), 5u);
    EXPECT_NEAR(headless->progressShown()[0].fraction, 12002.0 / 65536, 1e-9);
    // A total of 0 means the amount is unknown: the text then shows the count alone, and -1 takes
    // the place of a fraction.
    EXPECT_EQ(headless->progressShown()[2].fraction, -1);
    EXPECT_FALSE(progressMeter().shown());
    EXPECT_EQ(groupDigits(1234567), "1,234,567");
    EXPECT_EQ(groupDigits(100), "100");
}

// A save that waits for another import says so at once, however early in the busy
// period: nothing more is reported while the wait lasts.
TEST_F(FormsTest, AWaitForAnotherImportIsDrawnAtOnce) {
    static ProgressMeter::Clock::time_point now;
    now = {};
    progressMeter().setClock([] { return now; });
    button->onClick = [&] {
        now += std::chrono::milliseconds(10);
        com::reportProgress(com::ProgressKind::WaitingForImport, 0, 0);
    };
    form.load();
    EXPECT_TRUE(click(form, "cmd"));
    progressMeter().setClock(nullptr);
    ASSERT_EQ(headless->progressShown().size(), 1u);
    EXPECT_EQ(headless->progressShown()[0].text, "正在等待其他导入完成……");
    EXPECT_EQ(headless->progressShown()[0].fraction, -1);
}

// Each notice names the control whose own property changed. Hiding the frame gives one notice for
// the frame and none for the button and list inside it, and selecting by setText is reported as
// ListIndex, not Text.
TEST_F(FormsTest, ObserversHearEveryChangeOnce) {
    struct Recorder : FormObserver {
        std::vector<std::pair<std::string, Prop>> seen;
        void propertyChanged(Control& c, Prop p) override { seen.emplace_back(c.name(), p); }
    } rec;
    form.addObserver(&rec);
    button->setCaption("x");
    button->setCaption("x");  // unchanged: no notice
    button->setEnabled(false);
    frame->setVisible(false);
    list->addItem("A");
    list->setText("A");
    form.load();
    // rec is a local while the form belongs to the fixture and outlives it, so the form must not
    // keep the pointer. The caption set next must go unheard.
    form.removeObserver(&rec);
    button->setCaption("y");
    const std::vector<std::pair<std::string, Prop>> expected = {{"cmd", Prop::Text},      {"cmd", Prop::Enabled},
                                                                {"fra", Prop::Visible},   {"cbo", Prop::Items},
                                                                {"cbo", Prop::ListIndex}, {"frm", Prop::Loaded}};
    EXPECT_EQ(rec.seen, expected);
}

// A single & marks the next character as the access key and is dropped from the shown text; &&
// stands for a literal &. mnemonicOf gives the key in lower case, or 0 if there is none.
TEST(TextMetrics, MnemonicsAndUtf8) {
    EXPECT_EQ(stripMnemonic("浏览(&R)..."), "浏览(R)...");
    EXPECT_EQ(stripMnemonic("A&&B"), "A&B");
    EXPECT_EQ(mnemonicOf("下一步(&N) >"), 'n');
    EXPECT_EQ(mnemonicOf("A&&B"), 0);
    // Broken UTF-8 counts as one replacement character each, and never reads past the end.
    EXPECT_EQ(fixedCellExtent(Font{}, "\xE6\x96").width, 2 * 90);
    EXPECT_EQ(fixedCellExtent(Font{}, "\xFF").width, 90);
}

}  // namespace
