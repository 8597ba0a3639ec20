// The wizard in its real Win32 window, under Wine: what the system reads back from the
// windows is what the model holds and the design places.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

#include "WindowTestSupport.h"
#include "WizardFixtures.h"
#include "com/Progress.h"
#include "forms/Snapshot.h"
#include "forms/win32/Win32Convert.h"
#include "forms/win32/Win32FormView.h"
#include "forms/win32/Win32Services.h"

namespace wintest {
namespace {

using forms::win32::Win32FormView;
using forms::win32::Win32Services;
using wiztest::TestHost;

Win32Services& win() { return *forms::win32::installedWin32Services(); }
Win32FormView& view() { return *win().activeView(); }
HWND w(const char* name, int index = forms::kNoIndex) { return view().windowFor(name, index); }

int visibleFrame() {
    int shown = 0, count = 0;
    for (int i = 1; i <= 7; ++i)
        if (IsWindowVisible(w("fraBack", i))) shown = i, ++count;
    return count == 1 ? shown : -count;
}

// Every control's window against the model: shown exactly when the model shows it,
// enabled as the model and its containers are, and showing the model's text.
void expectWindowsFollowTheModel(forms::Form& form, int step) {
    for (forms::Control* c : form.controls()) {
        HWND h = view().windowFor(*c);
        if (!h) continue;  // a line, drawn by its container
        const std::string id = c->displayName() + " at step " + std::to_string(step);
        EXPECT_EQ(IsWindowVisible(h) != FALSE, c->isShown()) << id;
        bool enabled = true;
        for (const forms::Control* p = c; p && p != &form; p = p->parent()) enabled = enabled && p->enabled();
        EXPECT_EQ(IsWindowEnabled(h) != FALSE, enabled) << id;
        if (!c->isShown() || c->kind() == forms::ControlKind::Frame || c->kind() == forms::ControlKind::Strip) continue;
        EXPECT_EQ(textOf(h), forms::win32::toDisplayText(c->text())) << id;
    }
}

class WizardWindow : public ::testing::Test {
protected:
    void SetUp() override { excelClass.emplace("Excel.Application", wiztest::fakeExcel(excel, excelLog)); }
    std::shared_ptr<wiztest::ExcelScript> excel = std::make_shared<wiztest::ExcelScript>();
    std::shared_ptr<wiztest::ExcelLog> excelLog = std::make_shared<wiztest::ExcelLog>();
    std::optional<com::ScopedClass> excelClass;
    qelimport::frmImport frm;
};

// Every control's window where the model places it, twips over 15 rounded: the design's
// numbers themselves are the model's (WizardLayout checks them).
TEST_F(WizardWindow, ControlsStandWhereTheModelPlacesThem) {
    using forms::win32::toPixels;
    whenModal([&] {
        HWND dlg = view().hwnd();
        RECT client{};
        GetClientRect(dlg, &client);
        EXPECT_EQ(client.right, toPixels(frm.form().width()));
        EXPECT_EQ(client.bottom, toPixels(frm.form().height()));
        EXPECT_EQ(textOf(dlg), L"引入工具");
        // Owned, so not in the taskbar; a fixed dialog with a close button only.
        EXPECT_NE(GetWindow(dlg, GW_OWNER), nullptr);
        const LONG_PTR style = GetWindowLongPtrW(dlg, GWL_STYLE), ex = GetWindowLongPtrW(dlg, GWL_EXSTYLE);
        EXPECT_FALSE(ex & WS_EX_APPWINDOW);
        EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
        EXPECT_TRUE(style & WS_SYSMENU);
        // Its own icon in both sizes.
        for (auto [which, size] : {std::pair{ICON_SMALL, 16}, std::pair{ICON_BIG, 32}}) {
            auto icon = reinterpret_cast<HICON>(SendMessageW(dlg, WM_GETICON, which, 0));
            ICONINFO info{};
            ASSERT_TRUE(icon && GetIconInfo(icon, &info)) << size;
            BITMAP bm{};
            GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
            EXPECT_EQ(bm.bmWidth, size);
            if (info.hbmColor) DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }
        int placed = 0;
        for (const forms::Control* c : frm.form().controls()) {
            HWND h = view().windowFor(*c);
            if (!h) continue;  // a line, drawn by its container
            ++placed;
            HWND container = view().windowFor(*c->parent());
            const RECT got = container == dlg ? rectIn(h, dlg, true) : rectIn(h, container);
            const int left = toPixels(c->left()), top = toPixels(c->top());
            const std::string id = c->displayName();
            EXPECT_EQ(got.left, left) << id;
            EXPECT_EQ(got.top, top) << id;
            EXPECT_EQ(got.right, left + toPixels(c->width())) << id;
            // Labels may reach lower than designed so that the CJK font's glyphs are not
            // cut, and the list's field is as tall as the font's cell allows, at most two
            // pixels over (the system will not clip a list's text).
            const int bottom = top + toPixels(c->height());
            const int over = c->kind() == forms::ControlKind::Label      ? 4
                             : c->kind() == forms::ControlKind::ComboBox ? 2
                                                                          : 0;
            EXPECT_GE(got.bottom, bottom) << id;
            EXPECT_LE(got.bottom, bottom + over) << id;
        }
        EXPECT_EQ(placed, static_cast<int>(frm.form().controls().size()) - 2) << "every control but the two lines";
        // The strip lies over the frames.
        for (HWND h = GetWindow(w("fraBack", 7), GW_HWNDPREV);; h = GetWindow(h, GW_HWNDPREV)) {
            ASSERT_NE(h, nullptr) << "the strip is below the frames";
            if (h == w("picWizard")) break;
        }
        auto fontOf = [](HWND h) {
            LOGFONTW lf{};
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)), sizeof lf, &lf);
            return lf;
        };
        const LOGFONTW next = fontOf(w("cmdNext"));
        EXPECT_EQ(std::wstring(next.lfFaceName), forms::win32::cjkFace());
        EXPECT_FALSE(forms::win32::cjkFace().empty());
        EXPECT_EQ(next.lfHeight, -12);
        EXPECT_EQ(next.lfWeight, FW_NORMAL);
        EXPECT_EQ(fontOf(w("lblTitle", 1)).lfWeight, FW_BOLD);
        EXPECT_EQ(fontOf(w("lblTR")).lfWeight, FW_BOLD);
        EXPECT_EQ(fontOf(w("lblNote", 2)).lfWeight, FW_NORMAL);
        frm.Unload();
    });
    frm.FuncState(1);
    frm.Show();
}

// Tab goes through the controls of the shown step in the design's order, across the
// frame and the strip; the list's label takes its access key to the list; Esc does
// nothing and Enter presses the focused button.
TEST_F(WizardWindow, TabOrderAccessKeysEscapeAndEnter) {
    whenModal([&] {
        HWND dlg = view().hwnd();
        std::vector<HWND> order{w("cmdExit")};
        for (int i = 0; i < 4; ++i) order.push_back(GetNextDlgTabItem(dlg, order.back(), FALSE));
        EXPECT_EQ(order, (std::vector<HWND>{w("cmdExit"), w("cboSheet"), w("cmdBro"), w("cmdNext"), w("cmdExit")}));
        EXPECT_EQ(GetNextDlgTabItem(dlg, w("cmdExit"), TRUE), w("cmdNext"));
        auto key = [&](UINT msg, WPARAM k) {
            PostMessageW(GetFocus(), msg, k, msg == WM_SYSCHAR ? (1 << 29) : 0);
            forms::services().doEvents();
        };
        SetFocus(w("cmdExit"));
        key(WM_KEYDOWN, VK_TAB);
        EXPECT_EQ(GetFocus(), w("cboSheet"));
        SetFocus(w("cmdNext"));
        key(WM_SYSCHAR, 's');  // 指定表名(&S):
        EXPECT_EQ(GetFocus(), w("cboSheet"));
        key(WM_KEYDOWN, VK_ESCAPE);
        EXPECT_TRUE(frm.IsLoaded());
        SetFocus(w("cmdExit"));
        key(WM_KEYDOWN, VK_RETURN);  // Exit has the focus
        EXPECT_FALSE(frm.IsLoaded());
    });
    frm.FuncState(1);
    frm.Show();
    EXPECT_FALSE(frm.IsLoaded());
}

// At another DPI (run with the screen at 120 dpi) the window and its controls scale by it:
// twips at the screen's DPI, the fonts' points too.
TEST_F(WizardWindow, ScalesWithTheScreensDpi) {
    const int dpi = forms::win32::screenDpi();
    whenModal([&] {
        auto px = [&](int twips) { return forms::win32::toPixels(twips, dpi); };
        RECT client{};
        GetClientRect(view().hwnd(), &client);
        EXPECT_EQ(client.right, px(5565));
        EXPECT_EQ(client.bottom, px(3870));
        RECT box = rectIn(w("txtDir"), w("fraBack", 1));
        EXPECT_EQ(box.left, px(615));
        EXPECT_EQ(box.top, px(1230));
        EXPECT_EQ(box.right - box.left, px(3450));
        EXPECT_EQ(box.bottom - box.top, px(315));
        RECT next = rectIn(w("cmdNext"), w("picWizard"));
        EXPECT_EQ(next.left, px(3360));
        EXPECT_EQ(next.right - next.left, px(1845));
        LOGFONTW lf{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(w("cmdNext"), WM_GETFONT, 0, 0)), sizeof lf, &lf);
        EXPECT_EQ(lf.lfHeight, -MulDiv(9, dpi, 72));
        frm.Unload();
    });
    frm.FuncState(1);
    frm.Show();
}

// Answers every event as the test says and checks the waiting step while its event runs.
class CheckingHost : public TestHost {
public:
    using TestHost::TestHost;
    std::function<void()> onEvent;
    void HadFilePath(bool& b) override {
        if (onEvent) onEvent();
        TestHost::HadFilePath(b);
    }
    void FileReading(std::string& m, bool& b) override {
        if (onEvent) onEvent();
        TestHost::FileReading(m, b);
    }
    void DataImporting(std::string& m, bool& b) override {
        if (onEvent) onEvent();
        TestHost::DataImporting(m, b);
    }
};

TEST_F(WizardWindow, EveryStepShowsWhatTheModelHolds) {
    excel->sheets = {"基础价格", "Sheet2"};
    CheckingHost host(frm);
    host.fileChecking = {true, ""};
    host.fileReading = {true, "第2行第3列应该为数值。\r\n第9行\r\n"};
    host.dataImporting = {true, "共导入 2 条记录。\r\n"};
    std::vector<int> frames;
    std::vector<bool> nextEnabled;
    std::vector<std::wstring> nextText;
    auto record = [&] {
        frames.push_back(visibleFrame());
        nextEnabled.push_back(IsWindowEnabled(w("cmdNext")) != FALSE);
        nextText.push_back(textOf(w("cmdNext")));
        expectWindowsFollowTheModel(frm.form(), frm.FuncState());
    };
    host.onEvent = record;
    whenModal([&] {
        record();
        // Browse through the real button: a robot answers the open dialog.
        const std::wstring book = scratchFile(L"价格.xls");
        Robot robot(L"选择引入的EXCEL文件", [&](HWND dlg) { chooseFile(dlg, book); });
        SendMessageW(w("cmdBro"), BM_CLICK, 0, 0);
        EXPECT_TRUE(robot.join());
        EXPECT_EQ(frm.FilePath(), forms::win32::toUtf8(book));
        EXPECT_EQ(textOf(w("cboSheet")), L"基础价格");
        EXPECT_EQ(SendMessageW(w("cboSheet"), CB_GETCOUNT, 0, 0), 2);
        EXPECT_TRUE(IsWindowVisible(w("lblTR")));
        expectWindowsFollowTheModel(frm.form(), 1);
        for (int i = 0; i < 4; ++i) {
            SendMessageW(w("cmdNext"), BM_CLICK, 0, 0);
            if (frm.IsLoaded()) record();
        }
    });
    frm.FuncState(1);
    frm.Show();
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(nextEnabled, (std::vector<bool>{true, false, true, false, true, false, true}));
    EXPECT_EQ(nextText,
              (std::vector<std::wstring>{L"开始检查文件 >", L"开始检查文件 >", L"开始读入文件 >", L"开始读入文件 >",
                                         L"开始导入数据 >", L"开始导入数据 >", L"导入完成"}));
    EXPECT_EQ(host.names(), (std::vector<std::string>{"HadFilePath", "FileChecking", "FileReading", "DataImporting"}));
    EXPECT_FALSE(frm.IsLoaded());
}

// Real services whose next message pass first receives what the test posts.
class PassScript : public Win32Services {
public:
    std::function<void()> duringNextPass;

protected:
    void processPendingMessages() override {
        if (duringNextPass) std::exchange(duringNextPass, {})();
        Win32Services::processPendingMessages();
    }
};

// Exit or the close button handled in the message pass of a Next click, on the real
// window: the click raises no event and the modal show returns.
TEST(WizardWindowPass, ExitOrCloseDuringTheMessagePassOfNext) {
    for (bool closeButton : {false, true}) {
        auto scripted = std::make_shared<PassScript>();
        auto previous = forms::setServices(scripted);
        {
            qelimport::frmImport f;
            TestHost host(f);
            whenModal([&] {
                scripted->duringNextPass = [&] {
                    if (closeButton)
                        PostMessageW(view().hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
                    else
                        PostMessageW(view().windowFor("cmdExit"), BM_CLICK, 0, 0);
                };
                SendMessageW(view().windowFor("cmdNext"), BM_CLICK, 0, 0);
            });
            f.FuncState(1);
            f.Show();
            EXPECT_FALSE(f.IsLoaded()) << closeButton;
            EXPECT_TRUE(host.raised.empty()) << closeButton;
            EXPECT_EQ(f.FuncState(), 2) << closeButton;
        }
        forms::setServices(previous);
    }
}

// A left click through the system's input queue, at the middle of a window.
void clickAt(HWND target) {
    RECT r{};
    GetWindowRect(target, &r);
    const int sw = GetSystemMetrics(SM_CXSCREEN) - 1, sh = GetSystemMetrics(SM_CYSCREEN) - 1;
    INPUT in[3] = {};
    for (INPUT& i : in) {
        i.type = INPUT_MOUSE;
        i.mi.dx = ((r.left + r.right) / 2) * 65535 / sw;
        i.mi.dy = ((r.top + r.bottom) / 2) * 65535 / sh;
    }
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    SendInput(3, in, sizeof(INPUT));
}

// The fault of a busy step: a click on the greyed Next while the sheet is read was
// delivered when reading ended, on step 5's enabled Next, and saved unreviewed records.
TEST_F(WizardWindow, AClickWhileAStepWorksIsDroppedNotReplayed) {
    CheckingHost host(frm);
    host.fileChecking = {true, ""};
    host.fileReading = {true, ""};
    host.dataImporting = {true, ""};
    host.onEvent = [&] {
        if (frm.FuncState() != 4) return;
        clickAt(w("cmdNext"));
        Sleep(200);  // the step goes on working
    };
    whenModal([&] {
        SendMessageW(w("cmdNext"), BM_CLICK, 0, 0);  // to step 3
        SendMessageW(w("cmdNext"), BM_CLICK, 0, 0);  // to step 5, clicked at during step 4
        pump(400);
        EXPECT_EQ(frm.FuncState(), 5);
        EXPECT_EQ(host.names(), (std::vector<std::string>{"HadFilePath", "FileChecking", "FileReading"}));
        EXPECT_GT(win().droppedInput(), 0);
        // A click once the step is shown works.
        clickAt(w("cmdNext"));
        pump(400);
        EXPECT_EQ(frm.FuncState(), 7);
        frm.Unload();
    });
    frm.FuncState(1);
    frm.Show();
    EXPECT_EQ(host.names().back(), "DataImporting");
}

// A key pressed and let go through the system's input queue.
void pressKey(WORD key) {
    INPUT in[2] = {};
    for (INPUT& i : in) {
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = key;
    }
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

// A double click (or a double Enter) on "开始读入文件 >" goes one step: its second press,
// landing on step 5's "开始导入数据 >" in the same place, is not a click; a press after the
// double-click time is. The focus is on Next at each step, never on Exit.
TEST_F(WizardWindow, ADoublePressOnNextGoesOneStep) {
    struct Case {
        bool keyboard;
        int gapMs;
    };
    for (const Case c : {Case{false, 30}, Case{false, 80}, Case{false, 300}, Case{true, 80}}) {
        SCOPED_TRACE((c.keyboard ? "Enter " : "click ") + std::to_string(c.gapMs) + " ms apart");
        qelimport::frmImport wizard;
        CheckingHost host(wizard);
        host.fileChecking = {true, ""};
        host.fileReading = {true, ""};
        host.dataImporting = {true, ""};
        auto next = [&] { return view().windowFor("cmdNext"); };
        const int doubleClick = static_cast<int>(GetDoubleClickTime());
        whenModal([&] {
            SendMessageW(next(), BM_CLICK, 0, 0);  // to step 3
            pump(doubleClick + 100);
            ASSERT_EQ(wizard.FuncState(), 3);
            EXPECT_EQ(GetFocus(), next());
            // Pressed by another thread, as a hand would, while this one runs the window:
            // the step ends before the second press comes.
            const HWND button = next();
            std::thread hand([&] {
                for (int press = 0; press < 2; ++press) {
                    if (press) Sleep(c.gapMs);
                    if (c.keyboard)
                        pressKey(VK_RETURN);
                    else
                        clickAt(button);
                }
            });
            pump(c.gapMs + 50);
            hand.join();
            pump(doubleClick + 100);
            EXPECT_EQ(wizard.FuncState(), 5);
            EXPECT_EQ(host.names().back(), "FileReading");
            EXPECT_EQ(GetFocus(), next());
            // A deliberate press afterwards saves.
            if (c.keyboard)
                pressKey(VK_RETURN);
            else
                clickAt(next());
            pump(400);
            EXPECT_EQ(wizard.FuncState(), 7);
            EXPECT_EQ(host.names().back(), "DataImporting");
            wizard.Unload();
        });
        wizard.FuncState(1);
        wizard.Show();
    }
}

// A long read draws its progress along the bottom strip by painting only: the posted
// click on Exit waits until the step ends.
TEST_F(WizardWindow, ProgressOfASlowStepIsPaintedWithoutRunningAnything) {
    CheckingHost host(frm);
    host.fileChecking = {true, ""};
    bool absentEarly = false, shownDuring = false, goneAfter = false, loadedDuring = false;
    std::wstring textDuring;
    host.onEvent = [&] {
        if (frm.FuncState() != 4) return;
        PostMessageW(w("cmdExit"), BM_CLICK, 0, 0);
        // The spreadsheet of the test: 900 rows read in about a second.
        for (int row = 1; row <= 900; ++row) {
            com::reportProgress(com::ProgressKind::RowsRead, row, 900);
            if (row == 100) absentEarly = !view().progressBar() || !IsWindowVisible(view().progressBar());
            if (row == 800 && view().progressBar())
                shownDuring = IsWindowVisible(view().progressBar()) && IsWindowVisible(view().progressCount());
            Sleep(1);
        }
        if (view().progressCount()) textDuring = textOf(view().progressCount());
        loadedDuring = frm.IsLoaded();
    };
    whenModal([&] {
        SendMessageW(w("cmdNext"), BM_CLICK, 0, 0);  // step 3
        SendMessageW(w("cmdNext"), BM_CLICK, 0, 0);  // step 4, then 5
        goneAfter = !IsWindowVisible(view().progressBar()) && !IsWindowVisible(view().progressCount());
        EXPECT_EQ(visibleFrame(), 5);
    });
    frm.FuncState(1);
    frm.Show();                // the Exit click posted during the read closes it afterwards
    EXPECT_TRUE(absentEarly);  // not before half a second
    EXPECT_TRUE(shownDuring);
    EXPECT_TRUE(loadedDuring);
    // The last count drawn: at most a tenth of a second behind.
    EXPECT_EQ(textDuring.rfind(L"已读入 ", 0), 0u) << forms::win32::toUtf8(textDuring);
    EXPECT_NE(textDuring.find(L" / 900 行"), std::wstring::npos) << forms::win32::toUtf8(textDuring);
    EXPECT_TRUE(goneAfter);
    EXPECT_FALSE(frm.IsLoaded());
}

}  // namespace
}  // namespace wintest
