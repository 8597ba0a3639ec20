// The controller's entry point and its first three event handlers.
#include "ControllerFixture.h"
#include "controller/Server.h"

using com::Variant;
using ctl::ControllerTest;

namespace {
// A spreadsheet application that records what is asked of it and opens nothing.
struct ExcelLog {
    // instances rises once for each application the factory makes and quits once for each Quit
    // call, so a test can tell "never started" from "started and still running".
    int instances = 0, quits = 0;
    // Calls go into this one list in the order they arrive, with the argument's text where there
    // is one, so a test can compare a whole sequence. Asking for Workbooks is not recorded.
    std::vector<std::string> calls;
    bool openFails = false;
};
// The log is shared by the test and the handlers, so it can still be read after the application is
// released. Each call of the returned factory builds a new application, counted before a member of
// it is called.
com::Factory fakeExcel(std::shared_ptr<ExcelLog> log) {
    return [log] {
        ++log->instances;
        auto app = std::make_shared<fakes::LambdaObject>();
        auto books = std::make_shared<fakes::LambdaObject>();
        std::weak_ptr<fakes::LambdaObject> weakBooks = books;
        app->on("DisplayAlerts", [log](com::InvokeKind, com::Args a) {
            log->calls.push_back("DisplayAlerts=" + com::toText(a[0].get()));
            return Variant();
        });
        app->on("Visible", [log](com::InvokeKind, com::Args a) {
            log->calls.push_back("Visible=" + com::toText(a[0].get()));
            return Variant();
        });
        app->on("Quit", [log](com::InvokeKind, com::Args) {
            ++log->quits;
            log->calls.push_back("Quit");
            return Variant();
        });
        // This handler holds books, which therefore lives as long as the application; the handler
        // of books holds only the log, so the two form no ownership cycle.
        app->on("Workbooks", [books](com::InvokeKind, com::Args) { return Variant(com::ObjectPtr(books)); });
        // The path is logged before the throw, so a refused file still shows in calls. The return
        // type is spelled out because a body that only throws would be deduced as void.
        books->on("Open", [log](com::InvokeKind, com::Args a) -> Variant {
            log->calls.push_back("Open " + com::toText(a[0].get()));
            throw com::AutomationError(1004, "Microsoft Excel", "找不到文件");
        });
        return app;
    };
}
}  // namespace

TEST_F(ControllerTest, UnknownTypeCodesReturnAtOnceWithoutWizardOrSpreadsheet) {
    auto excel = std::make_shared<ExcelLog>();
    com::ScopedClass cls("Excel.Application", fakeExcel(excel));
    // 0 and 4 lie just outside the codes 1 to 3 that the other tests import with, and -1 stands
    // for the negative ones.
    for (std::int32_t code : {0, 4, -1}) {
        qelimport::Import imp;
        EXPECT_FALSE(imp.DoImport(code));
        // The refused code is kept all the same: importType gives back what was passed, while form
        // and importer stay null.
        EXPECT_EQ(imp.importType(), code);
        EXPECT_EQ(imp.form(), nullptr);
        EXPECT_EQ(imp.importer(), nullptr);
    }
    EXPECT_EQ(excel->instances, 0);
    EXPECT_TRUE(ui->screens().empty());
    EXPECT_EQ(excel->quits, 0);
}

TEST_F(ControllerTest, LateBoundImportTakesTheExtensionOmittedOrGiven) {
    qelimport::registerClasses();
    com::ObjectPtr obj = com::createObject("QelImport.Import");
    EXPECT_EQ(obj->getIdsOfNames("Import"), 0x60030000);
    auto dic = nvx::Dictionary::create();
    dic->SetValue("单号", Variant("PD1"));
    pressNextUpTo = 0;  // close at once
    // With a single argument the extension is left out altogether, so dicExtend is still null
    // afterwards.
    Variant r1 = com::callMethod(obj, "Import", {com::Arg(Variant(std::int32_t{1}))});
    EXPECT_EQ(r1.type(), com::VarType::Bool);
    EXPECT_FALSE(r1.boolValue());
    auto imp = std::dynamic_pointer_cast<qelimport::Import>(obj);
    EXPECT_EQ(imp->dicExtend(), nullptr);
    com::callMethod(obj, "Import", {com::Arg(Variant(std::int32_t{2})), com::Arg(Variant(com::ObjectPtr(dic)))});
    // Compared by pointer: the controller holds the caller's own Dictionary, not a copy of it.
    EXPECT_EQ(imp->dicExtend(), dic);
    // Omitted or null later: the earlier caller's Dictionary stays.
    com::callMethod(obj, "Import", {com::Arg(Variant(std::int32_t{2})), com::Arg(Variant::missing())});
    com::callMethod(obj, "Import", {com::Arg(Variant(std::int32_t{2})), com::Arg(Variant::nothing())});
    EXPECT_EQ(imp->dicExtend(), dic);
    EXPECT_THROW(com::callMethod(obj, "Import", {com::Arg(Variant(std::int32_t{2})), com::Arg(Variant("x"))}),
                 com::AutomationError);
}

TEST_F(ControllerTest, AnUnopenablePathGivesTheFirstMessageAndQuitsOnlyAtRelease) {
    auto excel = std::make_shared<ExcelLog>();
    {
        com::ScopedClass cls("Excel.Application", fakeExcel(excel));
        qelimport::Import imp;
        EXPECT_FALSE(imp.DoImport(2));
        // Next with no file chosen still raises HadFilePath, with an empty path.
        EXPECT_EQ(finalStep(), 2);
        ASSERT_EQ(ui->messages().size(), 1u);
        EXPECT_EQ(ui->messages()[0].prompt, "打开EXCEL文件错误，请检查文件路径与文件类型。");
        EXPECT_EQ(ui->messages()[0].style, 64);
        EXPECT_EQ(ui->messages()[0].title, "系统提示");
        // The whole list is compared: alerts go off and the window is hidden before the file is
        // opened, the space at the end of "Open " is followed by the empty path, and a Quit at
        // this point would fail the check.
        EXPECT_EQ(excel->calls, (std::vector<std::string>{"DisplayAlerts=False", "Visible=False", "Open "}));
        // The application stays held after the failed Open, which is why there is still something
        // to quit when imp goes.
        EXPECT_NE(imp.xlApp(), nullptr);
        EXPECT_EQ(imp.wsheet(), nullptr);
        EXPECT_EQ(excel->quits, 0);
    }
    EXPECT_EQ(excel->quits, 1);
    // Quit first, alerts back on after: the instance closes its workbook without asking.
    ASSERT_GE(excel->calls.size(), 2u);
    // size() is unsigned, so the check above keeps the subtraction from wrapping round on a
    // shorter list.
    EXPECT_EQ(excel->calls[excel->calls.size() - 2], "Quit");
    EXPECT_EQ(excel->calls.back(), "DisplayAlerts=True");
}

TEST_F(ControllerTest, AControllerThatNeverOpenedAWorkbookQuitsNothing) {
    auto excel = std::make_shared<ExcelLog>();
    com::ScopedClass cls("Excel.Application", fakeExcel(excel));
    {
        qelimport::Import imp;
        pressNextUpTo = 0;
        imp.DoImport(3);  // the edition flag is read once at the importer's creation
        // The flag costs one query even though the wizard closes at once; a stock count that gets
        // as far as saving reads it again.
        EXPECT_EQ(db->queries, 1);
    }
    EXPECT_EQ(excel->instances, 0);
    EXPECT_EQ(excel->quits, 0);
}

// A spreadsheet whose only workbook lists one worksheet of the given name.
com::ObjectPtr listingExcel(const std::string& sheetName) {
    auto app = std::make_shared<fakes::LambdaObject>();
    auto books = std::make_shared<fakes::LambdaObject>();
    auto book = std::make_shared<fakes::LambdaObject>();
    auto sheets = std::make_shared<fakes::LambdaObject>();
    auto sheet = std::make_shared<fakes::LambdaObject>();
    for (const char* m : {"Visible", "DisplayAlerts", "Quit"})
        app->on(m, [](com::InvokeKind, com::Args) { return Variant(); });
    app->on("Workbooks", [books](com::InvokeKind, com::Args) { return Variant(com::ObjectPtr(books)); });
    // The path is ignored, so a test may name a file that does not exist.
    books->on("Open", [book](com::InvokeKind, com::Args) { return Variant(com::ObjectPtr(book)); });
    books->on("Item", [book](com::InvokeKind, com::Args) { return Variant(com::ObjectPtr(book)); });
    book->on("Worksheets", [sheets](com::InvokeKind, com::Args) { return Variant(com::ObjectPtr(sheets)); });
    sheets->on("Count", [](com::InvokeKind, com::Args) { return Variant(std::int32_t{1}); });
    // Item ignores its key, so a lookup by any name or number finds this sheet.
    sheets->on("Item", [sheet](com::InvokeKind, com::Args) { return Variant(com::ObjectPtr(sheet)); });
    sheet->on("Name", [sheetName](com::InvokeKind, com::Args) { return Variant(sheetName); });
    // Count, Item and Name answer, but reading a cell or the row count fails with 1004: a test
    // gets past finding the sheet and fails at its contents.
    sheet->on("Cells", [](com::InvokeKind, com::Args) -> Variant {
        throw com::AutomationError(1004, "Microsoft Excel", "无法读取单元格");
    });
    sheet->on("Rows", [](com::InvokeKind, com::Args) -> Variant {
        throw com::AutomationError(1004, "Microsoft Excel", "无法读取行数");
    });
    return app;
}

TEST_F(ControllerTest, AMissingSheetNamesItBetweenTheQuotes) {
    // Copied out before the replacement below takes the name, so that calling real() does not lead
    // back to the replacement.
    com::Factory real = *com::ClassRegistry::instance().find("Excel.Application");
    // The first instance lists "盘点表", the second and later ones come from the real factory. The
    // lambda refers to this counter, so it is declared before cls and outlives it.
    int created = 0;
    // The wizard's listing instance lists a sheet the workbook does not have; the
    // controller's own instance is the real one.
    com::ScopedClass cls("Excel.Application", [&]() { return ++created == 1 ? listingExcel("盘点表") : real(); });
    qelimport::Import imp;
    browse(ctl::fixture("initial_worked.xls"));
    imp.DoImport(2);
    EXPECT_EQ(finalStep(), 2);
    ASSERT_EQ(prompts().size(), 1u);
    EXPECT_EQ(prompts()[0], "打开指定EXCEL工作薄“盘点表”错误，请检查EXCEL文件。");
    EXPECT_EQ(ui->messages()[0].style, 64);
    EXPECT_NE(imp.xlApp(), nullptr);
    EXPECT_EQ(imp.wsheet(), nullptr);
}

TEST_F(ControllerTest, ACompleteImportStillReturnsFalseAndKeepsWhatItHolds) {
    qelimport::Import imp;
    browse(ctl::fixture("initial_worked.xls"));
    // The result is False after a full import too, so a caller cannot tell success from failure by
    // it.
    EXPECT_FALSE(imp.DoImport(2));
    // A smooth run shows the odd steps only; 2 and 6 turn up in other tests as the steps where a
    // failed open or a refused save stops.
    EXPECT_EQ(stepsSeen, (std::vector<int>{1, 3, 5, 7}));
    EXPECT_TRUE(prompts().empty());
    ASSERT_EQ(saves->calls.size(), 1u);
    EXPECT_EQ(ctl::countOf(imp.vecData()), 1);  // the worked example accepts one row
    EXPECT_NE(imp.wsheet(), nullptr);
    EXPECT_NE(imp.xlApp(), nullptr);
    EXPECT_NE(imp.form(), nullptr);
    // After a normal end the form is unloaded but still held; a save that throws leaves form null
    // instead.
    EXPECT_FALSE(imp.form()->IsLoaded());
    EXPECT_EQ(text("txtEnd"), "导入过程中无异常发生。");
    EXPECT_EQ(ui->mousePointer(), 0);  // every busy period ended
}

TEST_F(ControllerTest, ASecondImportMakesANewImporterAndFormButKeepsTheRecords) {
    qelimport::Import imp;
    browse(ctl::fixture("initial_worked.xls"));
    pressNextUpTo = 3;  // read, then close at step 5
    imp.DoImport(2);
    ASSERT_EQ(ctl::countOf(imp.vecData()), 1);
    auto records = imp.vecData();
    auto importer = imp.importer();
    auto form = imp.form();
    auto firstExcel = imp.xlApp();

    stepsSeen.clear();
    pressNextUpTo = 1;  // open and check only
    browse(ctl::fixture("initial_worked.xls"));
    imp.DoImport(2);
    EXPECT_NE(imp.importer(), importer);
    EXPECT_NE(imp.form(), form);
    // The second run stops before it reads rows, so nothing has replaced the first run's records.
    EXPECT_EQ(imp.vecData(), records);
    EXPECT_NE(imp.xlApp(), firstExcel);  // a second HadFilePath starts a second instance
}

TEST_F(ControllerTest, AFailingHeaderCheckLeavesTheWizardWaiting) {
    // Every instance lists and finds "盘点表", but no cell of it can be read.
    com::ScopedClass cls("Excel.Application", [] { return listingExcel("盘点表"); });
    qelimport::Import imp;
    browse("/any/book.xls");
    imp.DoImport(2);
    EXPECT_EQ(finalStep(), 2);
    EXPECT_TRUE(prompts().empty());
    // An automation error while checking goes to the reporter and shows no prompt, unlike a sheet
    // that cannot be found.
    ASSERT_EQ(reports->reports.size(), 1u);
    EXPECT_EQ(reports->reports[0].number, 1004);
    EXPECT_FALSE(shown->form().control("cmdNext").enabled());
    EXPECT_EQ(ui->mousePointer(), 0);
}
