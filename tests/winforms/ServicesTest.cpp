// The Windows services: message boxes and the open dialog as the system shows them,
// answered by a robot thread; the wait pointer; the user's locale.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "WindowTestSupport.h"
#include "com/Locale.h"
#include "forms/Services.h"
#include "forms/win32/UserLocale.h"
#include "forms/win32/Win32Convert.h"

namespace wintest {
namespace {

// A style is the sum of an icon and a button set: 36 is 32 (question mark) plus 4 (Yes and No),
// and 34 is 32 plus 2 (Abort, Retry, Ignore). The expected answers are the forms ids, not the
// Windows ones.
TEST(Win32Services, MessageBoxStylesAndAnswers) {
    struct Case {
        int style;
        std::vector<int> buttons;  // the ids the box must have
        int press;                 // the button the robot presses
        int answer;
    };
    const Case cases[] = {
        {64, {IDOK}, IDOK, forms::IdOk},
        {16, {IDOK}, IDOK, forms::IdOk},
        {36, {IDYES, IDNO}, IDNO, forms::IdNo},
        {36, {IDYES, IDNO}, IDYES, forms::IdYes},
        {34, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY, forms::IdRetry},
        {1, {IDOK, IDCANCEL}, IDCANCEL, forms::IdCancel},
    };
    for (const Case& c : cases) {
        std::vector<bool> present;
        std::wstring text;
        // The robot must be started first, because messageBox does not return until someone has
        // answered the box.
        Robot robot(L"系统提示", [&](HWND box) {
            for (int id : c.buttons) present.push_back(GetDlgItem(box, id) != nullptr);
            wchar_t t[256] = {};
            GetDlgItemTextW(box, 0xFFFF, t, 256);  // the prompt's static control
            text = t;
            // Posted rather than sent, so the robot does not wait for the box to deal with the
            // click.
            PostMessageW(box, WM_COMMAND, c.press, 0);
        });
        const int answer = forms::services().messageBox("第一行\r\n第二行", c.style, "系统提示");
        // Joining comes before present and text are read, since the robot's thread writes both.
        EXPECT_TRUE(robot.join()) << c.style;
        EXPECT_EQ(answer, c.answer) << c.style;
        EXPECT_EQ(present, std::vector<bool>(c.buttons.size(), true)) << c.style;
        EXPECT_EQ(text, L"第一行\r\n第二行") << c.style;
    }
}

// The request is reused on purpose. The first call stores the chosen name in it, and the cancelled
// second call must return that same name, so an unchanged name does not tell a cancel from a
// choice.
TEST(Win32Services, OpenDialogReportsTheChosenNameAndKeepsItOnCancel) {
    const std::wstring book = scratchFile(L"基础价格.xls");
    forms::OpenFileRequest request{"选择引入的EXCEL文件", "Microsoft Excel 文件 (*.xls)|*.xls", ""};
    std::wstring filterShown;
    {
        Robot robot(L"选择引入的EXCEL文件", [&](HWND dlg) {
            wchar_t t[256] = {};
            GetDlgItemTextW(dlg, 0x470, t, 256);  // the file-type list (cmb1)
            filterShown = t;
            chooseFile(dlg, book);
        });
        EXPECT_EQ(forms::services().showOpenFile(request), forms::win32::toUtf8(book));
        EXPECT_TRUE(robot.join());
    }
    // The part of the filter before the bar is what the user sees; the part after it is the
    // pattern.
    EXPECT_EQ(filterShown, L"Microsoft Excel 文件 (*.xls)");
    EXPECT_EQ(request.fileName, forms::win32::toUtf8(book));
    {
        Robot robot(L"选择引入的EXCEL文件", [](HWND dlg) { PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0); });
        EXPECT_EQ(forms::services().showOpenFile(request), forms::win32::toUtf8(book));
        EXPECT_TRUE(robot.join());
    }
}

TEST(Win32Services, WaitPointerAndBack) {
    HCURSOR arrow = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    // Puts the cursor in a known state, so the return to the default pointer can be checked.
    // System cursors are shared, so loading one again gives a handle that can be compared.
    SetCursor(arrow);
    forms::services().setMousePointer(forms::kPointerHourglass);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));
    forms::services().setMousePointer(forms::kPointerDefault);
    EXPECT_EQ(GetCursor(), arrow);
}

TEST(Win32Convert, TwipsBecomePixelsAtTheScreensDpi) {
    struct Case {
        int twips, dpi, pixels;
    };
    // Pixels are twips * dpi / 1440, rounded to the nearest: at 96 dpi 7 twips are 0.47 and give
    // 0, while 8 are 0.53 and give 1. At 144 dpi 5565 twips are 556.5 and give 557, so this half
    // goes up and not to the even number.
    const Case cases[] = {
        {5565, 96, 371},  {-15, 96, -1},  {3870, 96, 258},  {7, 96, 0},       {8, 96, 1},
        {5565, 120, 464}, {-15, 120, -1}, {1440, 144, 144}, {5565, 144, 557}, {-22, 96, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(forms::win32::toPixels(c.twips, c.dpi), c.pixels) << c.twips << " at " << c.dpi;
}

TEST(UserLocale, WindowsNamesMapOntoTheTable) {
    // Language and region are kept and joined by an underscore, while a script (Hans) or a sort
    // order (_phoneb) is dropped. A bare language and an empty name pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"zh-CN", "zh_CN"}, {"zh-Hans-CN", "zh_CN"}, {"de-DE_phoneb", "de_DE"}, {"en-US", "en_US"}, {"fr", "fr"},
        {"", ""},
    };
    for (auto [windows, table] : cases) EXPECT_EQ(forms::win32::tableNameOf(windows), table) << windows;
}

// Run with the system's locale set to zh_CN (under Wine: LC_ALL=zh_CN.UTF-8): the
// value tests take it from the system, whatever the environment of the process says.
TEST(UserLocale, ComesFromTheSystemNotFromLang) {
    ASSERT_EQ(forms::win32::userLocaleName(), "zh-CN") << "run under a zh_CN system locale";
    _putenv("LANG=de_DE.UTF-8");
    _putenv("LC_ALL=de_DE.UTF-8");
    // Shows that the changed environment does take effect for this function, so the zh_CN result
    // that follows must come from the system.
    EXPECT_EQ(com::localeFromEnvironment().name, "de_DE");
    const com::LocaleInfo info = forms::win32::installUserLocale();
    EXPECT_EQ(info.name, "zh_CN");
    EXPECT_EQ(com::currentLocale().decimalSeparator, ".");
    EXPECT_EQ(com::currentLocale().dateOrder, com::DateOrder::YMD);
}

}  // namespace
}  // namespace wintest
