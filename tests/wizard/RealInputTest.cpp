// The whole window as the clerk uses it: the wizard in its Qt window on a display of the
// test's own, the real spreadsheet, the host's save service on an embedded database, and
// real window-system input (xdotool) from a second thread, while the window runs its own
// event loop on the first. Run by main() in RealInputMain.cpp, which starts the display.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "DuplicateQuestion.h"
#include "HostSetup.h"
#include "RealInput.h"
#include "WindowOutcome.h"
#include "XServer.h"
#include "com/ClassRegistry.h"
#include "com/Object.h"
#include "forms/Form.h"
#include "forms/qt/QtFormView.h"
#include "forms/qt/QtServices.h"
#include "hostsys/BatchContext.h"

extern char** environ;

namespace wiztest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kOpeningStock = 2;
constexpr int kFullSheetRows = 65535;

// The real services; the open dialog answers by script while a name is queued.
class WindowServices : public forms::qt::QtServices {
public:
    std::string nextFile;

protected:
    std::string showOpenFileDialog(forms::OpenFileRequest& r) override {
        if (nextFile.empty()) return QtServices::showOpenFileDialog(r);
        r.fileName = std::exchange(nextFile, {});
        return r.fileName;
    }
};

// Runs fn on the window's thread and waits for it to have run.
void onGui(const std::function<void()>& fn) {
    if (QThread::currentThread() == qApp->thread())
        fn();
    else
        QMetaObject::invokeMethod(qApp, fn, Qt::BlockingQueuedConnection);
}
template <class T>
T onGui(const std::function<T()>& fn) {
    T result{};
    onGui(std::function<void()>([&] { result = fn(); }));
    return result;
}

// The screen as the clerk sees it, to $QEL_REAL_INPUT_SHOTS/NAME.png when that is set.
void screenshot(const std::string& name) {
    const char* dir = std::getenv("QEL_REAL_INPUT_SHOTS");
    if (!dir || !*dir) return;
    onGui([&] {
        QScreen* screen = QGuiApplication::primaryScreen();
        screen->grabWindow(0).save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
    });
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

// The POSIX locks this process holds on these files, as the kernel lists them.
std::multiset<std::string> locksHeld(const std::vector<std::string>& paths) {
    std::set<std::string> ids;
    for (const std::string& p : paths) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) ids.insert(std::to_string(st.st_ino));
    }
    std::multiset<std::string> held;
    std::ifstream locks("/proc/locks");
    const std::string self = std::to_string(::getpid());
    for (std::string line; std::getline(locks, line);) {
        // "1: POSIX  ADVISORY  READ 1234 08:01:56789 128 128"
        std::istringstream in(line);
        std::string n, kind, mode, rw, pid, file, start, end;
        in >> n >> kind >> mode >> rw >> pid >> file >> start >> end;
        if (kind != "POSIX" || pid != self) continue;
        const std::string inode = file.substr(file.rfind(':') + 1);
        if (ids.count(inode)) held.insert(inode + " " + rw + " " + start + "-" + end);
    }
    return held;
}

// Runs a program to its end; its exit status.
int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One line of a query's answer from the sqlite3 program, in a process of its own.
std::string query(const std::string& db, const std::string& sql) {
    const std::string out = db + ".answer";
    const std::string cmd = "sqlite3 -readonly '" + db + "' \"" + sql + "\" > '" + out + "'";
    if (std::system(cmd.c_str()) != 0) return "(sqlite3 failed)";
    std::ifstream in(out);
    std::string all, line;
    while (std::getline(in, line)) all += (all.empty() ? "" : "\n") + line;
    return all;
}

}  // namespace

class RealInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!realInputDisplay()) GTEST_SKIP() << realInputSkipReason();
        ASSERT_FALSE(fullSheet().empty()) << "the full sheet is the program's first argument";
        static const bool registered = (app::registerEverything(), true);
        (void)registered;
        dbPath = dir.filePath("host.db").toStdString();
        context = "sqlite:" + dbPath;
        app::prepareHost(context);
        services = std::make_shared<WindowServices>();
        previous = forms::setServices(services);
        app::describeWindowBatches(&app::askAboutDuplicates);
        hostsys::clearSaveOutcome();
    }
    void TearDown() override {
        if (services) forms::setServices(previous);
    }

    // Shows the wizard of an import and runs `script` on a second thread while the window
    // runs; returns when the wizard is closed. A script that gives up closes it.
    void runImport(const std::function<void()>& script) {
        std::atomic<bool> done = false;
        std::thread driver([&] {
            script();
            // Whatever the script left up: a box or dialog first, then the wizard.
            onGui([this] {
                for (int i = 0; i < 5; ++i) {
                    auto* top = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    if (!top || top == services->activeView()) break;
                    top->reject();
                }
                if (auto* v = services->activeView()) v->form().unload();
            });
            done = true;
        });
        com::ObjectPtr import = com::createObject("QelImport.Import");
        com::callMethod(import, "Import", {com::Arg(com::Variant(std::int32_t{kOpeningStock}))});
        // The script may still ask the window's thread something.
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        driver.join();
    }

    // The step whose frame is on screen (0 while no wizard is up).
    int shownStep() {
        return onGui<int>([this] {
            forms::qt::QtFormView* v = services->activeView();
            if (!v || !v->isVisible()) return 0;
            for (int i = 1; i <= 7; ++i)
                if (v->form().control("fraBack", i).isShown()) return i;
            return 0;
        });
    }
    // The control that has the keyboard focus ("form" for the window itself).
    std::string focused() {
        return onGui<std::string>([this]() -> std::string {
            forms::qt::QtFormView* v = services->activeView();
            QWidget* f = QApplication::focusWidget();
            if (!v || !f) return "none";
            if (f == v) return "form";
            for (forms::Control* c : v->form().controls())
                if (v->widgetFor(*c) == f) return c->displayName();
            return "other";
        });
    }
    bool nextEnabled() {
        return onGui<bool>([this] {
            forms::qt::QtFormView* v = services->activeView();
            return v && v->widgetFor("cmdNext")->isEnabled();
        });
    }
    std::optional<hostsys::SaveOutcome> saved() {
        return onGui<std::optional<hostsys::SaveOutcome>>([] { return hostsys::lastSaveOutcome(); });
    }
    // The window's centre of a control of the wizard, or of a widget `find` picks.
    QPoint centreOf(const char* name) {
        return onGui<QPoint>([this, name] {
            QWidget* w = services->activeView()->widgetFor(name);
            return w->mapToGlobal(w->rect().center());
        });
    }
    static void click(QPoint at, int times = 1, int gapMs = 100) {
        // Not --sync: it waits for a motion that never comes when the pointer is there already.
        XServer::xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "sleep", "0.05", "click", "--repeat",
                          std::to_string(times), "--delay", std::to_string(gapMs), "1"});
    }
    static void keys(const std::vector<std::string>& names, int gapMs = 100) {
        std::vector<std::string> args = {"key", "--delay", std::to_string(gapMs)};
        args.insert(args.end(), names.begin(), names.end());
        XServer::xdotool(args);
    }
    // Past the double-click time of the last press.
    void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(services->doubleClickTime() + 200)); }

    // Up to step 3 with the full sheet: Browse clicked, the scripted dialog answering,
    // then Next clicked.
    void throughStepOne() {
        ASSERT_TRUE(waitFor([&] { return shownStep() == 1 && onGui<bool>([] { return QApplication::activeWindow(); }); }));
        onGui([this] { services->nextFile = fullSheet(); });
        click(centreOf("cmdBro"));
        ASSERT_TRUE(waitFor([&] { return focused() == "cmdNext"; })) << focused();
        pause();
        click(centreOf("cmdNext"));
        ASSERT_TRUE(waitFor([&] { return shownStep() == 3 && nextEnabled(); })) << shownStep();
        EXPECT_EQ(focused(), "cmdNext");
        pause();
    }

    QTemporaryDir dir;
    std::string dbPath, context;
    std::shared_ptr<WindowServices> services;
    std::shared_ptr<forms::Services> previous;
};

// A double click on "开始读入文件 >" reads the sheet once: its second press, however soon
// step 5 shows its "开始导入数据 >" in the same place, is not a click; a press after the
// double-click time is. The same with a double Enter and a double Space on the button.
TEST_F(RealInput, ADoublePressOnNextGoesOneStepAndSavesNothing) {
    struct Case {
        const char* how;  // "mouse", or the key pressed twice
        int gapMs;
    };
    const Case cases[] = {{"mouse", 30}, {"mouse", 80}, {"mouse", 300}, {"Return", 80}, {"space", 80}, {"Return", 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + std::to_string(c.gapMs) + " ms apart");
        hostsys::clearSaveOutcome();
        std::filesystem::remove(dbPath);
        app::prepareHost(context);
        runImport([&] {
            throughStepOne();
            if (HasFatalFailure()) return;
            const auto pressed = Clock::now();
            if (std::string(c.how) == "mouse")
                click(centreOf("cmdNext"), 2, c.gapMs);
            else
                keys({c.how, c.how}, c.gapMs);
            ASSERT_TRUE(waitFor([&] { return shownStep() == 5; })) << shownStep();
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed).count();
            std::printf("%s %d ms apart: step 5 seen %lld ms after the first press (double-click time %d ms)\n", c.how,
                        c.gapMs, static_cast<long long>(ms), services->doubleClickTime());
            pause();
            screenshot(std::string("double-") + c.how + "-" + std::to_string(c.gapMs));
            EXPECT_EQ(shownStep(), 5);
            EXPECT_FALSE(saved().has_value()) << "saved without step 5 being seen";
            EXPECT_EQ(focused(), "cmdNext");
            // A deliberate press afterwards saves.
            if (std::string(c.how) == "mouse")
                click(centreOf("cmdNext"));
            else
                keys({c.how});
            ASSERT_TRUE(waitFor([&] { return shownStep() == 7; })) << shownStep();
            auto outcome = saved();
            ASSERT_TRUE(outcome.has_value());
            EXPECT_TRUE(outcome->saved);
            EXPECT_EQ(outcome->recordsSaved, kFullSheetRows);
            EXPECT_EQ(focused(), "cmdNext");
            pause();
            click(centreOf("cmdExit"));
            waitFor([&] { return shownStep() == 0; }, 5s);
        });
    }
}

// The host's question before saving over records (覆盖 / 跳过 / 取消) opens inside the Next
// click the gate delivered, while the hourglass shows; it still takes the clerk's mouse
// and keyboard.
TEST_F(RealInput, TheHostsDuplicateQuestionTakesTheMouseAndTheKeyboard) {
    auto importAll = [&](const std::function<void()>& answer) {
        runImport([&] {
            throughStepOne();
            if (HasFatalFailure()) return;
            click(centreOf("cmdNext"));
            ASSERT_TRUE(waitFor([&] { return shownStep() == 5; }));
            pause();
            click(centreOf("cmdNext"));
            answer();
            ASSERT_TRUE(waitFor([&] { return shownStep() == 7; }, 30s)) << shownStep();
            pause();
            click(centreOf("cmdExit"));
            waitFor([&] { return shownStep() == 0; }, 5s);
        });
    };
    importAll([] {});
    ASSERT_TRUE(saved() && saved()->saved);

    // The box's button with this caption, once the box is up.
    auto boxButton = [&](const QString& caption) {
        QPoint at;
        const bool up = waitFor([&] {
            at = onGui<QPoint>([&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible()) return QPoint();
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == caption) return b->mapToGlobal(b->rect().center());
                return QPoint();
            });
            return !at.isNull();
        });
        return up ? at : QPoint();
    };
    auto focusedCaption = [&] {
        return onGui<QString>([] {
            auto* b = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            return b ? b->text() : QString();
        });
    };
    auto closeAnyBox = [&] {
        onGui([] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
        });
    };

    hostsys::clearSaveOutcome();
    importAll([&] {
        const QPoint replace = boxButton(QStringLiteral("覆盖"));
        ASSERT_FALSE(replace.isNull()) << "no question box";
        screenshot("duplicate-question");
        std::this_thread::sleep_for(200ms);
        click(replace);
        if (!waitFor([&] { return shownStep() == 7; }, 10s)) closeAnyBox();
    });
    ASSERT_TRUE(saved().has_value());
    EXPECT_TRUE(saved()->saved);
    EXPECT_EQ(saved()->policy, hostsys::DuplicatePolicy::Replace);
    EXPECT_EQ(saved()->superseded, kFullSheetRows);

    hostsys::clearSaveOutcome();
    importAll([&] {
        ASSERT_FALSE(boxButton(QStringLiteral("覆盖")).isNull()) << "no question box";
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(focusedCaption(), QStringLiteral("取消")) << "the safe answer first";
        for (int i = 0; i < 3 && focusedCaption() != QStringLiteral("覆盖"); ++i) {
            keys({"Tab"});
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(focusedCaption(), QStringLiteral("覆盖"));
        keys({"space"});
        if (!waitFor([&] { return shownStep() == 7; }, 10s)) closeAnyBox();
    });
    ASSERT_TRUE(saved().has_value());
    EXPECT_TRUE(saved()->saved);
    EXPECT_EQ(saved()->policy, hostsys::DuplicatePolicy::Replace);
}

// The open dialog over the folder that holds the database, while other clerks' processes
// read it and import into it: the window's process keeps its locks on the database (the
// dialog opens none of the files to tell their type), and every batch saved, the window's
// and the others', is whole: its row, its records, in its own table only. The database
// itself, picked in the dialog, is refused as a workbook without being opened.
TEST_F(RealInput, BrowsingTheDatabasesFolderLeavesEveryBatchWhole) {
    ASSERT_FALSE(qelimportProgram().empty()) << "the host client is the program's second argument";
    const std::string folder = dir.path().toStdString();
    std::filesystem::copy_file(sheetFolder() + "/small.xls", folder + "/small.xls");
    const std::vector<std::string> dbFiles = {dbPath, dbPath + "-wal", dbPath + "-shm"};
    const std::string db = context;
    auto otherClerk = [&](const std::string& what) {
        if (what == "history") return run({qelimportProgram(), "history", "--db", db});
        return run({qelimportProgram(), "--batch", "--type", "1", "--file", sheetFolder() + "/price.xls", "--db", db,
                    "--on-existing", "add"});
    };
    ASSERT_EQ(otherClerk("price"), 0);

    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);  // where the open dialog starts
    std::multiset<std::string> held, afterListing, afterRefusal;
    std::vector<std::string> messages;
    runImport([&] {
        ASSERT_TRUE(waitFor([&] { return shownStep() == 1; }));
        held = locksHeld(dbFiles);
        auto dialogUp = [&] {
            return waitFor([&] { return onGui<bool>([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }); }, 10s);
        };
        auto chooseInDialog = [&](const std::string& name) {
            // The name field has the focus; the folder is listed meanwhile.
            std::this_thread::sleep_for(1500ms);
            XServer::xdotool({"type", "--delay", "20", name});
            keys({"Return"});
        };
        // The database itself: the dialog lists its folder, the spreadsheet refuses the file.
        click(centreOf("cmdBro"));
        ASSERT_TRUE(dialogUp()) << "no open dialog";
        screenshot("open-dialog");
        otherClerk("history");
        chooseInDialog("host.db");
        afterListing = locksHeld(dbFiles);
        ASSERT_TRUE(waitFor([&] {
            return onGui<bool>([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); });
        }, 10s)) << "no open message for the database";
        messages.push_back(onGui<QString>([] {
            return qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->text();
        }).toStdString());
        keys({"Return"});
        afterRefusal = locksHeld(dbFiles);
        otherClerk("history");
        EXPECT_EQ(otherClerk("price"), 0);

        // Then the clerk's workbook, and the import to its end.
        ASSERT_TRUE(waitFor([&] { return focused() == "cmdNext"; })) << focused();
        click(centreOf("cmdBro"));
        ASSERT_TRUE(dialogUp()) << "no open dialog";
        chooseInDialog("small.xls");
        ASSERT_TRUE(waitFor([&] { return focused() == "cmdNext"; }));
        for (int step : {3, 5, 7}) {
            pause();
            otherClerk("history");
            click(centreOf("cmdNext"));
            ASSERT_TRUE(waitFor([&] { return shownStep() == step; })) << shownStep();
        }
        pause();
        click(centreOf("cmdExit"));
        waitFor([&] { return shownStep() == 0; }, 5s);
    });
    std::filesystem::current_path(before);
    EXPECT_EQ(otherClerk("price"), 0);
    otherClerk("history");

    EXPECT_FALSE(held.empty()) << "the window's process holds no lock on the database to begin with";
    EXPECT_EQ(afterListing, held) << "the open dialog's listing dropped the window's locks";
    EXPECT_EQ(afterRefusal, held) << "opening the database as a workbook dropped the window's locks";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("打开EXCEL文件错误"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("host.db"), std::string::npos) << messages[0];

    // Every batch whole: the window's opening stock (40 records) and three price imports
    // (80 records each), each in its own table and nowhere else.
    const std::string kinds = query(dbPath, "SELECT group_concat(import_type || ':' || record_count, ' ') FROM "
                                            "(SELECT import_type, record_count FROM qel_import_batch ORDER BY id)");
    EXPECT_EQ(kinds, "1:80 1:80 2:40 1:80");
    const std::string wrong = query(dbPath,
        "SELECT count(*) FROM qel_import_batch b WHERE "
        "(SELECT count(*) FROM qel_base_price p WHERE p.batch_id = b.id) != (CASE b.import_type WHEN 1 THEN b.record_count ELSE 0 END) OR "
        "(SELECT count(*) FROM qel_opening_stock o WHERE o.batch_id = b.id) != (CASE b.import_type WHEN 2 THEN b.record_count ELSE 0 END) OR "
        "(SELECT count(*) FROM qel_stock_count s WHERE s.batch_id = b.id) != 0");
    EXPECT_EQ(wrong, "0") << "batches whose records are missing or lie in another table";
    EXPECT_EQ(query(dbPath, "SELECT count(*) FROM qel_base_price WHERE batch_id NOT IN (SELECT id FROM qel_import_batch)") + " " +
                  query(dbPath, "SELECT count(*) FROM qel_opening_stock WHERE batch_id NOT IN (SELECT id FROM qel_import_batch)"),
              "0 0") << "records without their batch";
    EXPECT_EQ(query(dbPath, "PRAGMA integrity_check"), "ok");
}

}  // namespace wiztest
