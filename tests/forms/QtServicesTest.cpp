// The Qt services and renderer on a real (offscreen) display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "QtTestSupport.h"

#include "com/AutomationError.h"
#include "forms/CommandButton.h"
#include "forms/Form.h"
#include "forms/Label.h"
#include "forms/qt/QtConvert.h"
#include "forms/qt/QtFormView.h"
#include "forms/qt/QtServices.h"
#include "forms/qt/QtTranslations.h"

namespace {

using qttest::whenModal;

using namespace forms;
using forms::qt::QtFormView;
using forms::qt::QtServices;

// The counterpart of the headless fixture with real widgets. It creates no QApplication, so one
// must exist before SetUp runs.
class QtTest : public ::testing::Test {
protected:
    void SetUp() override {
        qt = std::make_shared<QtServices>();
        previous = setServices(qt);
    }
    void TearDown() override { setServices(previous); }
    std::shared_ptr<QtServices> qt;
    std::shared_ptr<Services> previous;
};

// One message box: the style passed in, the icon and buttons it must show, the button the test
// presses and the number messageBox must then return.
struct BoxCase {
    int style;
    QMessageBox::Icon icon;
    std::vector<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton press;
    int answer;
};

// messageBox blocks in a modal loop of its own. The callback that inspects the box and presses a
// button has to be armed before the call, or nothing would end it.
TEST_F(QtTest, MessageBoxStylesAndAnswers) {
    using B = QMessageBox;
    // A style is the sum of a button set and an icon: 36 is 4 (Yes and No) plus 32 (question), 21
    // is 5 (Retry and Cancel) plus 16 (critical). The answer depends on the button alone, so
    // Cancel gives 2 in both sets tried.
    const BoxCase cases[] = {
        {0, B::NoIcon, {B::Ok}, B::Ok, 1},
        {16, B::Critical, {B::Ok}, B::Ok, 1},
        {48, B::Warning, {B::Ok}, B::Ok, 1},
        {64, B::Information, {B::Ok}, B::Ok, 1},
        {1, B::NoIcon, {B::Ok, B::Cancel}, B::Cancel, 2},
        {34, B::Question, {B::Abort, B::Retry, B::Ignore}, B::Retry, 4},
        {3, B::NoIcon, {B::Yes, B::No, B::Cancel}, B::Cancel, 2},
        {36, B::Question, {B::Yes, B::No}, B::No, 7},
        {36, B::Question, {B::Yes, B::No}, B::Yes, 6},
        {21, B::Critical, {B::Retry, B::Cancel}, B::Retry, 4},
    };
    for (const BoxCase& c : cases) {
        whenModal([c](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->icon(), c.icon) << c.style;
            EXPECT_EQ(box->windowTitle(), QStringLiteral("系统提示"));
            EXPECT_EQ(box->text(), QStringLiteral("第一行\n第二行"));
            std::vector<QMessageBox::StandardButton> have;
            for (QAbstractButton* b : box->buttons()) have.push_back(box->standardButton(b));
            // Both lists are sorted because only the set of buttons matters, not the order in
            // which the box returns them.
            std::sort(have.begin(), have.end());
            auto want = c.buttons;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(have, want) << c.style;
            box->button(c.press)->click();
        });
        EXPECT_EQ(qt->messageBox("第一行\r\n第二行", c.style, "系统提示"), c.answer) << c.style;
    }
}

// With OK as the only button, Escape counts as pressing it. A Yes/No box has no button that means
// cancel, so the key must leave it open.
TEST_F(QtTest, EscapeAnswersOkOnAnOkBoxAndNothingOnYesNo) {
    whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(qt->messageBox("x", 64, "t"), IdOk);

    bool stillUp = false;
    whenModal([&](QWidget* w) {
        QTest::keyClick(w, Qt::Key_Escape);
        // Read before Yes is pressed, since that press closes the box and would hide whether
        // Escape had done so already.
        stillUp = w->isVisible();
        qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(qt->messageBox("x", 36, "t"), IdYes);
    EXPECT_TRUE(stillUp);
}

TEST_F(QtTest, MousePointerIsTheApplicationOverride) {
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    qt->setMousePointer(kPointerHourglass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Qt keeps override cursors on a stack. Setting the same pointer twice must push one entry
    // only, otherwise the return to the default would leave a wait cursor behind.
    qt->setMousePointer(kPointerHourglass);
    qt->setMousePointer(kPointerDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // one restore undoes it all
    EXPECT_EQ(qt->mousePointer(), kPointerDefault);
}

TEST_F(QtTest, DoEventsRunsWhatIsPending) {
    bool ran = false;
    // A zero timer fires when events are next processed, so ran can turn true only if doEvents
    // really runs the queue.
    QTimer::singleShot(0, [&] { ran = true; });
    qt->doEvents();
    EXPECT_TRUE(ran);
}

// The same request is used for both calls. Accepting stores the path in req.fileName as well as
// returning it, and cancelling the second dialog returns that stored name instead of an empty one.
TEST_F(QtTest, OpenDialogReportsTheChosenNameAndKeepsItOnCancel) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("价格.xls"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    OpenFileRequest req{"选择引入的EXCEL文件", "Microsoft Excel 文件 (*.xls)|*.xls", ""};
    whenModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("选择引入的EXCEL文件"));
        EXPECT_EQ(dlg->nameFilters(), QStringList{QStringLiteral("Microsoft Excel 文件 (*.xls)")});
        dlg->setDirectory(dir.path());
        dlg->selectFile(path);
        // accept is protected in QFileDialog, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dlg, "accept");
    });
    EXPECT_EQ(qt->showOpenFile(req), forms::qt::toUtf8(path));
    EXPECT_EQ(req.fileName, forms::qt::toUtf8(path));

    whenModal([](QWidget* w) { qobject_cast<QFileDialog*>(w)->reject(); });
    EXPECT_EQ(qt->showOpenFile(req), forms::qt::toUtf8(path));
}

// The filter as the dialog shows it (the file-type box) and the files it lets through.
TEST_F(QtTest, OpenDialogShowsEachFilterOnceAndListsWhatItsPatternsMatch) {
    QTemporaryDir dir;
    for (const char* name : {"a.xls", "b.csv", "c.txt", "d.ods"}) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* filter;
        QStringList shown;  // the file-type box, first entry selected
        QStringList listed;
    } cases[] = {
        {"Microsoft Excel 文件 (*.xls;*.xlsx;*.xlsm;*.xlsb;*.csv;*.txt;*.ods)|*.xls;*.xlsx;*.xlsm;*.xlsb;*.csv;*.txt;*.ods|"
         "Microsoft Excel 文件 (*.xls)|*.xls",
         {"Microsoft Excel 文件 (*.xls *.xlsx *.xlsm *.xlsb *.csv *.txt *.ods)", "Microsoft Excel 文件 (*.xls)"},
         {"a.xls", "b.csv", "c.txt", "d.ods"}},
        {"表格|*.xls;*.csv", {"表格 (*.xls *.csv)"}, {"a.xls", "b.csv"}},
        {"文本 (*.txt)|*.txt", {"文本 (*.txt)"}, {"c.txt"}},
        // A description listing other patterns than the entry's keeps its text; the
        // entry's own patterns follow and are the ones that filter.
        {"Excel (*.xls)|*.ods", {"Excel (*.xls) (*.ods)"}, {"d.ods"}},
    };
    for (const auto& c : cases) {
        OpenFileRequest req{"选择", c.filter, ""};
        whenModal([&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            dlg->setDirectory(dir.path());
            auto* types = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            QStringList shown;
            for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
            EXPECT_EQ(shown.join('|').toStdString(), c.shown.join('|').toStdString());
            auto* list = dlg->findChild<QListView*>(QStringLiteral("listView"));
            ASSERT_NE(list, nullptr);
            auto listed = [&] {
                QStringList names;
                const QModelIndex root = list->rootIndex();
                for (int r = 0; r < list->model()->rowCount(root); ++r)
                    names << list->model()->index(r, 0, root).data().toString();
                names.sort();
                return names;
            };
            static_cast<void>(QTest::qWaitFor([&] { return listed() == c.listed; }, 5000));
            EXPECT_EQ(listed().join('|').toStdString(), c.listed.join('|').toStdString()) << c.filter;
            dlg->reject();
        });
        qt->showOpenFile(req);
    }
}

// The locale variables as a test sets them, restored afterwards.
class LocaleEnvironment {
public:
    // A null argument removes the variable, while an empty string sets it to empty; the locale
    // lookup is tested with both.
    LocaleEnvironment(const char* lcAll, const char* lcMessages, const char* lang) {
        const char* values[] = {lcAll, lcMessages, lang};
        for (int i = 0; i < 3; ++i) {
            const char* old = std::getenv(kNames[i]);
            // Copied into a string because the pointer from getenv may become invalid once setenv
            // changes the variable.
            saved_[i] = old ? std::optional<std::string>(old) : std::nullopt;
            if (values[i])
                ::setenv(kNames[i], values[i], 1);
            else
                ::unsetenv(kNames[i]);
        }
    }
    // A variable that was not set before is removed again rather than set to empty. The
    // translations are installed last, after the variables are back, so they follow the restored
    // locale.
    ~LocaleEnvironment() {
        for (int i = 0; i < 3; ++i) {
            if (saved_[i])
                ::setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                ::unsetenv(kNames[i]);
        }
        forms::qt::installQtTranslations();
    }

private:
    // The order matches the constructor's arguments; one index i links a value, its name and its
    // saved copy.
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved_[3];
};

// The first variable that is set and not empty decides. Anything from the dot or the @ on is cut
// off, and C or POSIX gives an empty name.
TEST(QtTranslations, MessagesLocaleComesFromLcAllThenLcMessagesThenLang) {
    struct Case {
        const char *lcAll, *lcMessages, *lang, *name;
    };
    // In the third row LC_ALL is "C" and wins over a Chinese LANG, so the name is empty. In the
    // fifth, two empty variables are passed over and "de_DE@euro" becomes "de_DE".
    const Case cases[] = {
        {nullptr, nullptr, "zh_CN.UTF-8", "zh_CN"},
        {nullptr, nullptr, "C.UTF-8", ""},
        {"C", nullptr, "zh_CN.UTF-8", ""},
        {nullptr, "zh_TW.Big5", "C.UTF-8", "zh_TW"},
        {"", "", "de_DE@euro", "de_DE"},
        {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "POSIX", ""},
    };
    for (const Case& c : cases) {
        LocaleEnvironment env(c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ(forms::qt::messagesLocaleName(), c.name) << (c.lang ? c.lang : "(none)");
    }
}

// The open dialog's and a Yes/No box's captions, read from the widgets.
TEST(QtTranslations, PlatformDialogsSpeakTheUsersLanguage) {
    struct Case {
        const char* lang;
        QString yes, no, open, cancel, lookIn, folder;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8", QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"), QStringLiteral("打开(&O)"),
         QStringLiteral("取消"), QStringLiteral("查找范围："), QStringLiteral("文件夹")},
        {"C.UTF-8", QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("&Open"), QStringLiteral("Cancel"),
         QStringLiteral("Look in:"), QStringLiteral("Folder")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("月末")));
    for (const Case& c : cases) {
        LocaleEnvironment env(nullptr, nullptr, c.lang);
        auto qt = std::make_shared<QtServices>();
        auto previous = setServices(qt);
        QString yes, no;
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            yes = box->button(QMessageBox::Yes)->text();
            no = box->button(QMessageBox::No)->text();
            box->button(QMessageBox::No)->click();
        });
        EXPECT_EQ(qt->messageBox("继续吗？", 36, "系统提示"), IdNo);
        QStringList buttons, labels;
        QString folderType;
        whenModal([&](QWidget* w) {
            for (auto* b : w->findChildren<QPushButton*>())
                if (b->isVisible()) buttons << b->text();
            for (auto* l : w->findChildren<QLabel*>()) labels << l->text();
            // The type column of a folder in the listing.
            auto* model = w->findChild<QFileSystemModel*>();
            if (model) {
                const QModelIndex sub = model->index(dir.filePath(QStringLiteral("月末")), 2);
                static_cast<void>(QTest::qWaitFor([&] { return !sub.data().toString().isEmpty(); }, 3000));
                folderType = sub.data().toString();
            }
            qobject_cast<QFileDialog*>(w)->reject();
        });
        OpenFileRequest req{"选择引入的EXCEL文件", "Microsoft Excel 文件 (*.xls)|*.xls",
                            dir.filePath(QStringLiteral("a.xls")).toStdString()};
        qt->showOpenFile(req);
        setServices(previous);
        EXPECT_EQ(yes, c.yes) << c.lang;
        EXPECT_EQ(no, c.no) << c.lang;
        EXPECT_TRUE(buttons.contains(c.open)) << c.lang << " " << buttons.join(',').toStdString();
        EXPECT_TRUE(buttons.contains(c.cancel)) << c.lang << " " << buttons.join(',').toStdString();
        EXPECT_TRUE(labels.contains(c.lookIn)) << c.lang << " " << labels.join(',').toStdString();
        EXPECT_EQ(folderType.toStdString(), c.folder.toStdString()) << c.lang;
    }
}

// Adds a form with two buttons to the Qt fixture. cmdOk unloads the form and so ends showModal;
// cmdOther only counts until a test gives it another handler. Positions and sizes are in twips, 15
// to a pixel.
class ModalTest : public QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        form.resize(3000, 1500);
        form.setCaption("窗体");
        ok = &form.add<CommandButton>(form, "cmdOk");
        ok->move(150, 150, 1200, 345);
        ok->setCaption("确定(&O)");
        ok->setTabIndex(0);
        other = &form.add<CommandButton>(form, "cmdOther");
        other->move(1500, 150, 1200, 345);
        other->setTabIndex(1);
        ok->onClick = [this] { ++okPresses, form.unload(); };
        other->onClick = [this] { ++otherPresses; };
    }
    QtFormView* view() { return qt->activeView(); }
    // Use this only from a callback while the form is shown: activeView is null after the dialog
    // ends. The result is null if the widget is not a push button.
    QPushButton* button(const char* name) { return qobject_cast<QPushButton*>(view()->widgetFor(name)); }
    Form form{"frm"};
    CommandButton* ok = nullptr;
    CommandButton* other = nullptr;
    int okPresses = 0, otherPresses = 0;
};

// The click travels from the Qt widget to the model's onClick, whose unload closes the window and
// lets showModal return.
TEST_F(ModalTest, ClickingAButtonThatUnloadsEndsTheDialog) {
    whenModal([&](QWidget* w) {
        EXPECT_EQ(w, view());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("窗体"));
        // 3000 by 1500 twips at 15 to a pixel are 200 by 100; the button's 1200 by 345 become 80
        // by 23.
        EXPECT_EQ(w->size(), QSize(200, 100));
        EXPECT_EQ(button("cmdOk")->geometry(), QRect(10, 10, 80, 23));
        QTest::mouseClick(button("cmdOk"), Qt::LeftButton);
    });
    form.showModal();
    EXPECT_EQ(okPresses, 1);
    EXPECT_FALSE(form.isLoaded());
    EXPECT_EQ(qt->activeView(), nullptr);
}

TEST_F(ModalTest, EscapeDoesNothingEnterPressesTheFocusedButtonCloseButtonCloses) {
    bool afterEsc = false;
    whenModal([&](QWidget* w) {
        QTest::keyClick(w, Qt::Key_Escape);
        afterEsc = form.isLoaded() && w->isVisible();
        button("cmdOther")->setFocus();
        QTest::keyClick(button("cmdOther"), Qt::Key_Return);
        // Posted through a timer so that this callback returns to the modal loop first and the
        // close arrives there as an event of its own.
        QTimer::singleShot(300, [w] { w->close(); });  // the title bar's close button
    });
    form.showModal();
    EXPECT_TRUE(afterEsc);
    EXPECT_EQ(otherPresses, 1);
    // cmdOk comes first in the tab order, so a zero here shows that Enter went to the button with
    // the focus.
    EXPECT_EQ(okPresses, 0);
    EXPECT_FALSE(form.isLoaded());
}

// An error escaping a handler is shown; the window goes on rather than unwinding
// through Qt's event dispatch.
TEST_F(ModalTest, AnErrorInAHandlerIsShownAndTheWindowGoesOn) {
    other->onClick = [] { throw com::AutomationError(1004, "test", "处理程序出错"); };
    QString shown;
    bool stillOpen = false;
    whenModal([&](QWidget*) {
        // Armed before the click because mouseClick does not return until the handler's error box
        // has been closed.
        whenModal([&](QWidget* box) {
            shown = qobject_cast<QMessageBox*>(box)->text();
            qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(button("cmdOther"), Qt::LeftButton);
        // Taken between the two clicks: the form must survive the error, and cmdOk must then still
        // work and end the show.
        stillOpen = form.isLoaded();
        QTest::mouseClick(button("cmdOk"), Qt::LeftButton);
    });
    form.showModal();
    EXPECT_TRUE(shown.contains(QStringLiteral("处理程序出错"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("1004")));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(okPresses, 1);
}

// A box that a handler shows under the hourglass takes the user's click, while a click
// on the form behind it, made while the handler works, is dropped.
TEST_F(ModalTest, ABoxShownByABusyHandlerTakesInput) {
    int answer = 0;
    other->onClick = [&] {
        qt->setMousePointer(kPointerHourglass);
        QTest::mouseClick(button("cmdOk"), Qt::LeftButton);  // dropped: the handler works
        whenModal([](QWidget* box) {
            QTest::mouseClick(qobject_cast<QMessageBox*>(box)->button(QMessageBox::No), Qt::LeftButton);
        });
        // The box runs its own loop inside the handler; the callback armed above answers No from
        // there.
        answer = qt->messageBox("继续吗？", 36, "系统提示");
        qt->setMousePointer(kPointerDefault);
    };
    whenModal([&](QWidget*) {
        QTest::mouseClick(button("cmdOther"), Qt::LeftButton);
        // mouseClick returns only when the handler has finished, so this second click comes after
        // the busy period and is taken.
        QTest::mouseClick(button("cmdOk"), Qt::LeftButton);
    });
    form.showModal();
    EXPECT_EQ(answer, IdNo);
    EXPECT_EQ(okPresses, 1);  // only the click after the handler
}

// Each model change is checked on the widget in the next statement, without running events in
// between, so the view has to apply changes at once.
TEST_F(ModalTest, ModelChangesReachTheWidgets) {
    auto& lbl = form.add<Label>(form, "lbl");
    lbl.move(150, 600, 1500, 180);
    whenModal([&](QWidget*) {
        other->setCaption("新的");
        other->setEnabled(false);
        EXPECT_EQ(button("cmdOther")->text(), QStringLiteral("新的"));
        EXPECT_FALSE(button("cmdOther")->isEnabled());
        other->setVisible(false);
        EXPECT_FALSE(button("cmdOther")->isVisible());
        // The button is hidden at this point and still has to take its new geometry: 1500 by 300
        // twips are 100 by 20 pixels.
        other->move(0, 0, 1500, 300);
        EXPECT_EQ(button("cmdOther")->geometry().size(), QSize(100, 20));
        lbl.setCaption("标签");
        EXPECT_EQ(qobject_cast<QLabel*>(view()->widgetFor("lbl"))->text(), QStringLiteral("标签"));
        form.unload();
    });
    form.showModal();
}

// Twips are divided by 15: 5565 gives 371, and the sign is kept. A 9 point font is 180 twips and
// so 12 pixels high.
TEST(QtConvert, TwipsFontsAndFilters) {
    EXPECT_EQ(forms::qt::toPixels(5565), 371);
    EXPECT_EQ(forms::qt::toPixels(-15), -1);
    Font song{"宋体", 9, true, false, false, charset::Gb2312};
    QFont q = forms::qt::toQFont(song);
    EXPECT_EQ(q.pixelSize(), 12);
    EXPECT_TRUE(q.bold());
    EXPECT_FALSE(forms::qt::cjkFamily().isEmpty());
    // The family is the one cjkFamily found on this machine, not the name asked for, so the test
    // needs a font with Chinese glyphs installed.
    EXPECT_EQ(q.family(), forms::qt::cjkFamily());
    // Every character of the wizard's texts has a glyph in the chosen font.
    QFontMetrics fm(q);
    for (QChar ch : QStringLiteral("正在检查文件的合法性，请稍等……“”；：。"))
        EXPECT_TRUE(fm.inFont(ch)) << int(ch.unicode());
    // A CR LF pair becomes one line break, not two, and a lone CR becomes one as well.
    EXPECT_EQ(forms::qt::toDisplayText("a\r\nb\rc"), QStringLiteral("a\nb\nc"));
}

}  // namespace
