// The wizard in its real dialog, on an offscreen display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "QtTestSupport.h"
#include "WizardFixtures.h"
#include "com/Progress.h"
#include "forms/qt/QtConvert.h"
#include "forms/qt/QtFormView.h"
#include "forms/qt/QtServices.h"

namespace wiztest {
namespace {

using qttest::whenModal;

using forms::qt::QtFormView;

// Real dialog and message pass; the open dialog and the message boxes answer by script.
class ScriptedQt : public forms::qt::QtServices {
public:
    // Taken front to back, one per open dialog. When the list runs out, the request returns with
    // the name it came with, unchanged.
    std::vector<std::string> fileNames;
    std::vector<forms::ShownMessage> messages;
    std::function<void()> duringNextPass;  // delivered as queued input in the next pass
    int passes = 0;

protected:
    std::string showOpenFileDialog(forms::OpenFileRequest& r) override {
        if (!fileNames.empty()) {
            r.fileName = fileNames.front();
            fileNames.erase(fileNames.begin());
        }
        return r.fileName;
    }
    // Each box is recorded and answered with 1 at once, so a test never blocks on a nested modal
    // box.
    int showMessageBox(const std::string& p, int style, const std::string& t) override {
        messages.push_back({p, style, t, 1});
        return 1;
    }
    void processPendingMessages() override {
        ++passes;
        if (duringNextPass) {
            // The zero timer must be queued before the base call, because that call delivers it.
            // The exchange empties the member first, so the callback runs in one pass even if it
            // triggers further passes itself.
            QTimer::singleShot(0, std::exchange(duringNextPass, {}));
        }
        QtServices::processPendingMessages();
    }
};

class WizardQt : public ::testing::Test {
protected:
    // The scripted services go in before any test shows a form, and the ones they replace are kept
    // for TearDown. The fake spreadsheet is registered under the program id, so creating that
    // class reaches the script in excel and the record in excelLog.
    void SetUp() override {
        qt = std::make_shared<ScriptedQt>();
        previous = forms::setServices(qt);
        excelClass.emplace("Excel.Application", fakeExcel(excel, excelLog));
    }
    void TearDown() override { forms::setServices(previous); }

    // Dereferences the active view without a check, so this and the helpers built on it belong
    // inside a whenModal callback, while a form is showing.
    QtFormView& view() { return *qt->activeView(); }
    template <class W = QWidget>
    W* w(const char* name, int index = forms::kNoIndex) {
        // The cast yields null when the widget is of another class than W, so a wrong type shows
        // up as a null pointer and not as a bad access through a wrong type.
        return qobject_cast<W*>(view().widgetFor(name, index));
    }
    QPushButton* next() { return w<QPushButton>("cmdNext"); }
    // Gives the index of the visible fraBack when exactly one of the seven shows. Otherwise it
    // gives the negated count, 0 for none or -2 for two, which can't equal a frame index and so
    // fails any comparison with a step.
    int visibleFrame() {
        int shown = 0, count = 0;
        for (int i = 1; i <= 7; ++i)
            if (w("fraBack", i)->isVisible()) shown = i, ++count;
        return count == 1 ? shown : -count;
    }

    std::shared_ptr<ScriptedQt> qt;
    std::shared_ptr<forms::Services> previous;
    std::shared_ptr<ExcelScript> excel = std::make_shared<ExcelScript>();
    std::shared_ptr<ExcelLog> excelLog = std::make_shared<ExcelLog>();
    // Optional because the registration needs the script objects and is made in SetUp. It is
    // declared before frm, so members being destroyed in reverse order, the form goes first and
    // the class is still registered at that time.
    std::optional<com::ScopedClass> excelClass;
    qelimport::frmImport frm;
};

// Every control's widget where the model places it, twips over 15 rounded: the design's
// numbers themselves are the model's (WizardLayout checks them).
TEST_F(WizardQt, ControlsStandWhereTheModelPlacesThem) {
    whenModal([&](QWidget* dlg) {
        EXPECT_EQ(dlg->size(),
                  QSize(forms::qt::toPixels(frm.form().width()), forms::qt::toPixels(frm.form().height())));
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("引入工具"));
        EXPECT_FALSE(dlg->windowIcon().isNull());
        EXPECT_TRUE(dlg->windowIcon().availableSizes().contains(QSize(16, 16)));
        EXPECT_TRUE(dlg->windowIcon().availableSizes().contains(QSize(32, 32)));
        EXPECT_FALSE(dlg->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(dlg->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(dlg->windowFlags() & Qt::WindowCloseButtonHint);
        int placed = 0;
        for (const forms::Control* c : frm.form().controls()) {
            QWidget* widget = view().widgetFor(*c);
            if (!widget) continue;  // a line, drawn by its container
            ++placed;
            using forms::qt::toPixels;
            const QRect want(toPixels(c->left()), toPixels(c->top()), toPixels(c->width()), toPixels(c->height()));
            const QRect g = widget->geometry();
            const std::string id = c->displayName();
            EXPECT_EQ(g.topLeft(), want.topLeft()) << id;
            EXPECT_EQ(g.width(), want.width()) << id;
            // Labels may reach lower than designed, so that the CJK font's glyphs are not cut.
            const bool mayGrow = c->kind() == forms::ControlKind::Label;
            EXPECT_GE(g.height(), want.height()) << id;
            EXPECT_LE(g.height(), want.height() + (mayGrow ? 4 : 0)) << id;
        }
        EXPECT_EQ(placed, static_cast<int>(frm.form().controls().size()) - 2) << "every control but the two lines";
        // The strip lies over the frames.
        EXPECT_GT(view().children().indexOf(w("picWizard")), view().children().indexOf(w("fraBack", 7)));
        QFont f = w("cmdNext")->font();
        EXPECT_EQ(f.family(), forms::qt::cjkFamily());
        EXPECT_EQ(f.pixelSize(), 12);
        EXPECT_TRUE(w("lblTitle", 1)->font().bold());
        EXPECT_TRUE(w("lblTR")->font().bold());
        EXPECT_FALSE(w("lblNote", 2)->font().bold());
        frm.Unload();
    });
    frm.FuncState(1);
    frm.Show();
}

TEST_F(WizardQt, StepOneBeforeAndAfterABrowse) {
    excel->sheets = {"基础价格", "Sheet2"};
    qt->fileNames = {"/data/价格.xls"};
    whenModal([&](QWidget*) {
        EXPECT_EQ(visibleFrame(), 1);
        EXPECT_EQ(next()->text(), QStringLiteral("开始检查文件 >"));
        EXPECT_TRUE(next()->isEnabled());
        // With neither default nor autoDefault set, Enter pressed elsewhere in the dialog does not
        // trigger Next.
        EXPECT_FALSE(next()->isDefault());
        EXPECT_FALSE(next()->autoDefault());
        EXPECT_FALSE(w("txtDir")->isEnabled());
        EXPECT_TRUE(w<QLineEdit>("txtDir")->text().isEmpty());
        EXPECT_FALSE(w("lblTR")->isVisible());
        EXPECT_FALSE(w<QComboBox>("cboSheet")->isEditable());

        // mouseClick delivers its events directly, so the whole browse, file dialog included, has
        // finished when the next line runs.
        QTest::mouseClick(w("cmdBro"), Qt::LeftButton);
        EXPECT_TRUE(w("lblTR")->isVisible());
        EXPECT_EQ(w<QLabel>("lblTR")->text(), QStringLiteral("请在下拉框中选择表名。"));
        EXPECT_EQ(w<QLineEdit>("txtDir")->text(), QStringLiteral("/data/价格.xls"));
        auto* combo = w<QComboBox>("cboSheet");
        ASSERT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->currentText(), QStringLiteral("基础价格"));
        EXPECT_EQ(frm.WorkSheet(), "基础价格");
        // The user picks the second sheet in the real list.
        combo->setCurrentIndex(1);
        // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the signal
        // is raised by hand to make the form see a pick.
        emit combo->activated(1);
        EXPECT_EQ(frm.WorkSheet(), "Sheet2");
        // Counted from SetUp up to the pick. The number is exact, so a message pass added to or
        // removed from the browse or the pick changes it.
        EXPECT_EQ(qt->passes, 2);
        frm.Unload();
    });
    frm.FuncState(1);
    frm.Show();
}

TEST_F(WizardQt, OneVisibleFramePerStepAndReadOnlyResultBoxes) {
    TestHost host(frm);
    host.fileChecking = {true, ""};
    // Text from the reading step does not block Next: the expected list further down has it
    // enabled on every step, this one included.
    host.fileReading = {true, "第2行\r\n"};
    host.dataImporting = {true, ""};
    std::vector<int> framesSeen;
    std::vector<bool> nextEnabled;
    whenModal([&](QWidget*) {
        // Samples the step reached: once before any click and once after each of three clicks,
        // giving four entries. Two frames left up at once would be recorded as -2 and break the
        // expected 1, 3, 5, 7.
        auto record = [&] {
            framesSeen.push_back(visibleFrame());
            nextEnabled.push_back(next()->isEnabled());
        };
        record();
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(next(), Qt::LeftButton);
            record();
        }
        for (const char* name : {"txtErr", "Text2", "txtEnd"}) {
            auto* box = w<QPlainTextEdit>(name);
            ASSERT_NE(box, nullptr) << name;
            EXPECT_TRUE(box->isReadOnly()) << name;
            // Read-only but still enabled, so that the user can scroll and select in a long
            // report.
            EXPECT_TRUE(box->isEnabled()) << name;
            EXPECT_EQ(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << name;
            EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << name;
            EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::NoWrap) << name;
        }
        // The host returned an empty message for this step, so the box shows the form's own
        // sentence. The same holds for txtEnd, while Text2 shows the host's text.
        EXPECT_EQ(w<QPlainTextEdit>("txtErr")->toPlainText(), QStringLiteral("文件格式正确。"));
        // The edit keeps lines as blocks and joins them with a single newline, so the host's CR LF
        // comes back as "\n".
        EXPECT_EQ(w<QPlainTextEdit>("Text2")->toPlainText(), QStringLiteral("第2行\n"));
        EXPECT_EQ(w<QPlainTextEdit>("txtEnd")->toPlainText(), QStringLiteral("导入过程中无异常发生。"));
        EXPECT_EQ(next()->text(), QStringLiteral("导入完成"));
        EXPECT_EQ(w<QLabel>("lblNote", 3)->text(), QStringLiteral("文件检查完毕。请点击“开始读入文件”继续。"));
        // The note of step 3 widened to its new text.
        EXPECT_GE(w("lblNote", 3)->width(),
                  QFontMetrics(w("lblNote", 3)->font()).horizontalAdvance(w<QLabel>("lblNote", 3)->text()));
        QTest::mouseClick(next(), Qt::LeftButton);  // closes
    });
    frm.FuncState(1);
    frm.Show();
    EXPECT_EQ(framesSeen, (std::vector<int>{1, 3, 5, 7}));
    EXPECT_EQ(nextEnabled, (std::vector<bool>{true, true, true, true}));
    // The first click raises two events, HadFilePath and FileChecking, and the next two raise one
    // each. The fourth click closes the form and adds none.
    EXPECT_EQ(host.names().size(), 4u);
    EXPECT_FALSE(frm.IsLoaded());
}

TEST_F(WizardQt, ProblemsDisableNextButKeepExit) {
    TestHost host(frm);
    // The success flag is true here, as in the test above, so it is the non-empty message that
    // disables Next after the check. 300 characters without wrapping exceed the width of the box
    // and some 50 lines exceed its height, which gives both scroll bars a range.
    host.fileChecking = {true, std::string(300, 'x') + "\r\n" + std::string(50, '\n')};
    whenModal([&](QWidget*) {
        QTest::mouseClick(next(), Qt::LeftButton);
        EXPECT_EQ(visibleFrame(), 3);
        EXPECT_FALSE(next()->isEnabled());
        EXPECT_EQ(next()->text(), QStringLiteral("开始读入文件 >"));
        auto* box = w<QPlainTextEdit>("txtErr");
        // A long report scrolls both ways and cannot be edited.
        EXPECT_GT(box->horizontalScrollBar()->maximum(), 0);
        EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
        box->setFocus();
        // The keys are sent straight to the box, so the check covers the box's own refusal to edit
        // and does not depend on which window is active.
        QTest::keyClicks(box, "typed");
        EXPECT_FALSE(box->toPlainText().contains(QStringLiteral("typed")));
        EXPECT_TRUE(w("cmdExit")->isEnabled());
        QTest::mouseClick(w("cmdExit"), Qt::LeftButton);
    });
    frm.FuncState(1);
    frm.Show();
    EXPECT_FALSE(frm.IsLoaded());
}

// Exit or the close button handled in the message pass of a Next click, on the real
// dialog: the click raises no event and the modal show returns.
TEST_F(WizardQt, ClosingDuringTheMessagePassOfNext) {
    for (bool closeButton : {false, true}) {
        // A fresh form and host for each round, so that the state left by the first way of closing
        // can't influence the second.
        qelimport::frmImport f;
        TestHost host(f);
        whenModal([&](QWidget* dlg) {
            // Armed before the click on Next: the message pass run by that click delivers it, so
            // the form is closed while its own Next handler is still on the stack.
            qt->duringNextPass = [&, dlg, closeButton] {
                if (closeButton)
                    dlg->close();
                else
                    QTest::mouseClick(qobject_cast<QPushButton*>(view().widgetFor("cmdExit")), Qt::LeftButton);
            };
            QTest::mouseClick(qobject_cast<QPushButton*>(view().widgetFor("cmdNext")), Qt::LeftButton);
        });
        f.FuncState(1);
        f.Show();
        EXPECT_FALSE(f.IsLoaded()) << closeButton;
        EXPECT_TRUE(host.raised.empty()) << closeButton;
        // Set to 1 before the show, it reads 2 after either way of closing.
        EXPECT_EQ(f.FuncState(), 2);
    }
}

// A receiver whose reading step does some work of the test's while it runs, under the
// hourglass as the controller's handlers are.
class BusyHost : public TestHost {
public:
    using TestHost::TestHost;
    // May stay empty, and then the step behaves like that of the plain TestHost. The guard in
    // FileReading is needed because calling an empty std::function throws.
    std::function<void()> whileReading;
    // The hook runs between setting and resetting the pointer, so whatever it does happens while
    // the hourglass is up. The base class then gives the scripted answer.
    void FileReading(std::string& strMsg, bool& blnSuccess) override {
        forms::services().setMousePointer(forms::kPointerHourglass);
        if (whileReading) whileReading();
        TestHost::FileReading(strMsg, blnSuccess);
        forms::services().setMousePointer(forms::kPointerDefault);
    }
};

// Queues a press and a release at the centre of the widget instead of delivering them, as
// QTest::mouseClick would. The buttons argument is the state after the event, hence none for the
// release. The event queue owns the posted events and deletes them.
void postClick(QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            w,
            new QMouseEvent(t, at, w->mapToGlobal(at), Qt::LeftButton,
                            t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
}

// The text is a space whatever the key, which suits Key_Space, the one key posted here. Both
// halves are needed, as a push button clicks on the release.
void postKey(QWidget* w, Qt::Key key) {
    for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
        QCoreApplication::postEvent(w, new QKeyEvent(t, key, Qt::NoModifier, QStringLiteral(" ")));
}

// A click on the greyed Next and a key press made while step 4 reads are queued until
// the reading ends; they must not land on step 5's now enabled "开始导入数据 >".
TEST_F(WizardQt, InputMadeWhileAStepWorksIsNotReplayedWhenItEnds) {
    BusyHost host(frm);
    host.fileChecking = {true, ""};
    host.fileReading = {true, ""};
    host.dataImporting = {true, ""};
    bool droppedAtOnce = false;
    std::vector<std::string> afterStep;
    whenModal([&](QWidget*) {
        QTest::mouseClick(next(), Qt::LeftButton);  // step 3
        // Set after the click that leads to step 3, and run from inside the next click, while
        // FileReading is on the stack.
        host.whileReading = [&] {
            EXPECT_FALSE(next()->isEnabled());
            postClick(next());  // queued, read when the step ends
            postKey(next(), Qt::Key_Space);
            QTest::mouseClick(w("cmdExit"), Qt::LeftButton);  // delivered at once: dropped
            // Still loaded right after the click on Exit means that the click was dropped and not
            // merely postponed.
            droppedAtOnce = frm.IsLoaded();
        };
        QTest::mouseClick(next(), Qt::LeftButton);  // step 4 reads, then shows step 5
        // Runs the event loop so that any input still queued would be delivered now. Without the
        // wait the checks below could pass before a replayed click had its chance.
        QTest::qWait(50);
        // Copied before the deliberate click below, so that a DataImporting in this list could
        // come from replayed input alone.
        afterStep = host.names();
        EXPECT_EQ(visibleFrame(), 5);
        EXPECT_TRUE(next()->isEnabled());
        QTest::mouseClick(next(), Qt::LeftButton);  // a click after the step: taken
        EXPECT_EQ(visibleFrame(), 7);
        frm.Unload();
    });
    frm.FuncState(1);
    frm.Show();
    EXPECT_TRUE(droppedAtOnce);
    EXPECT_EQ(afterStep, (std::vector<std::string>{"HadFilePath", "FileChecking", "FileReading"}));
    EXPECT_EQ(host.names().back(), "DataImporting");
}

// A long read draws its progress along the bottom strip by painting only: the posted
// click on Exit, a zero timer and every handler of the form wait until the step ends.
TEST_F(WizardQt, ProgressOfASlowStepIsPaintedWithoutRunningAnything) {
    BusyHost host(frm);
    host.fileChecking = {true, ""};
    int handlerEntries = 0;
    for (forms::Control* c : frm.form().controls())
        if (auto h = c->onClick) c->onClick = [&handlerEntries, h] { ++handlerEntries, h(); };
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override { return paints += e->type() == QEvent::Paint, false; }
    } counter;
    bool timerRan = false;
    int entriesWhileReading = -1;
    bool shownDuring = false, goneAfter = false;
    QString textDuring;
    whenModal([&](QWidget*) {
        QTest::mouseClick(next(), Qt::LeftButton);  // step 3
        host.whileReading = [&] {
            const int entries = handlerEntries;
            QTimer::singleShot(0, [&] { timerRan = true; });
            postClick(w("cmdExit"));
            // The spreadsheet of the test: 900 rows read in about 0.9 s.
            for (int row = 1; row <= 900; ++row) {
                com::reportProgress(com::ProgressKind::RowsRead, row, 900);
                if (row == 100) {
                    EXPECT_EQ(view().progressBar(), nullptr);  // not before half a second
                }
                if (row == 700 && view().progressBar()) {
                    shownDuring = view().progressBar()->isVisible() && view().progressCount()->isVisible();
                    view().progressBar()->installEventFilter(&counter);
                }
                QThread::usleep(1000);
            }
            textDuring = view().progressText();
            EXPECT_FALSE(timerRan);
            EXPECT_TRUE(frm.IsLoaded());
            entriesWhileReading = handlerEntries - entries;
        };
        QTest::mouseClick(next(), Qt::LeftButton);
        goneAfter = !view().progressBar()->isVisible() && !view().progressCount()->isVisible();
        EXPECT_EQ(visibleFrame(), 5);
        frm.Unload();
    });
    frm.FuncState(1);
    frm.Show();
    EXPECT_TRUE(shownDuring);
    EXPECT_GT(counter.paints, 0);  // updated while the step ran
    // The last count drawn: at most a tenth of a second behind (none, when a draw fell on the
    // last row, as it may on a loaded machine where each row takes longer).
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^已读入 (8\\d\\d|900) / 900 行$")).match(textDuring).hasMatch())
        << textDuring.toStdString();
    EXPECT_EQ(entriesWhileReading, 0);
    EXPECT_TRUE(goneAfter);
}

TEST_F(WizardQt, TabOrderOnStepOneAndNoEscapeOrDefault) {
    whenModal([&](QWidget* dlg) {
        // Qt reports a focus widget only for the active window, so the dialog is activated
        // explicitly before focus is followed.
        QApplication::setActiveWindow(dlg);
        w("cmdExit")->setFocus();
        std::vector<QWidget*> order;
        for (int i = 0; i < 4; ++i) {
            order.push_back(QApplication::focusWidget());
            // Each Tab goes to the widget that has the focus at that moment, so the loop walks the
            // chain as a user would. The disabled txtDir takes no focus and is not among the
            // stops.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(order, (std::vector<QWidget*>{w("cmdExit"), w("cboSheet"), w("cmdBro"), w("cmdNext")}));
        // A plain QDialog closes on Escape; this one must stay loaded.
        QTest::keyClick(dlg, Qt::Key_Escape);
        EXPECT_TRUE(frm.IsLoaded());
        // The buddy is the widget that receives the focus through the label's mnemonic.
        EXPECT_EQ(qobject_cast<QLabel*>(w("Label1"))->buddy(), w("cboSheet"));
        frm.Unload();
    });
    frm.FuncState(1);
    frm.Show();
}

}  // namespace
}  // namespace wiztest
