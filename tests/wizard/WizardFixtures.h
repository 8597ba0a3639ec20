/*
 * Runs the import wizard without a screen, a spreadsheet program or a user. WizardTest installs
 * headless services and owns the form; tests queue input there and then call Show, which plays it.
 * A browse creates the application through the class registry, where useExcel has put the factory
 * from fakeExcel; it follows the shared ExcelScript and writes to the shared ExcelLog. The
 * wizard's events go to a TestHost, which first records the state of the form and then applies the
 * Answer set for that event. Answers and scripts therefore have to be in place before the step
 * that uses them is played.
 */
#pragma once
// A spreadsheet application that can fail to start, fail to open, fail to list, or
// list several sheets; and a receiver of the wizard's events with scripted answers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HostFakes.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "forms/HeadlessServices.h"
#include "wizard/frmImport.h"

namespace wiztest {

using com::Variant;

// Shared with the factory, which reads most fields at the moment of the call, so a test can change
// the behaviour between two browses.
struct ExcelScript {
    bool failCreate = false;
    std::optional<com::AutomationError> openError;  // Workbooks.Open raises it
    std::vector<std::string> sheets = {"Sheet1"};
    std::optional<com::AutomationError> listError;  // Worksheets.Item raises it
    std::optional<com::AutomationError> quitError;  // Quit raises it
};

// One log serves all instances made by a factory. Calls are written before a scripted error is
// thrown, so a failing Open or Quit is listed too.
struct ExcelLog {
    int instances = 0;
    std::vector<std::string> calls;  // "Visible=False", "Open /x.xls", "Quit", ...
};

// Builds just the members listed here: Visible, DisplayAlerts, Quit and Workbooks on the
// application, then Open, Count and Item, and Worksheets down to the Name of a sheet.
inline com::Factory fakeExcel(std::shared_ptr<ExcelScript> script, std::shared_ptr<ExcelLog> log) {
    using fakes::LambdaObject;
    using K = com::InvokeKind;
    return [script, log]() -> com::ObjectPtr {
        if (script->failCreate) throw com::AutomationError(429, "Excel.Application");
        ++log->instances;
        // Shared by Open, Count and Item of this one application, so a workbook opened by the
        // first is found by the other two.
        auto books = std::make_shared<std::vector<com::ObjectPtr>>();
        auto app = std::make_shared<LambdaObject>();
        auto flag = [log](std::string name) {
            return [log, name](K kind, com::Args a) {
                // These two can be set but not read: a get, or a put without exactly one value,
                // raises 450.
                if (kind != K::PropertyPut || a.size() != 1) throw com::AutomationError(450, "Excel");
                log->calls.push_back(name + "=" + (com::toBool(a[0].get()) ? "True" : "False"));
                return Variant();
            };
        };
        app->on("Visible", flag("Visible"));
        app->on("DisplayAlerts", flag("DisplayAlerts"));
        app->on("Quit", [script, log](K, com::Args) {
            log->calls.push_back("Quit");
            if (script->quitError) throw *script->quitError;
            return Variant();
        });
        auto workbooks = std::make_shared<LambdaObject>();
        workbooks->on("Open", [script, log, books](K, com::Args a) -> Variant {
            std::string path = com::toText(a[0].get());
            log->calls.push_back("Open " + path + " (" + std::to_string(a.size()) + " argument)");
            if (script->openError) throw *script->openError;
            auto sheetsObj = std::make_shared<LambdaObject>();
            // The sheets are fixed when the workbook is opened. Later changes to the script's
            // sheets do not reach it, while listError is looked up at each Item call.
            std::vector<com::ObjectPtr> sheetList;
            for (const std::string& n : script->sheets) {
                auto ws = std::make_shared<LambdaObject>();
                ws->on("Name", [n](K, com::Args) { return Variant(n); });
                sheetList.push_back(ws);
            }
            sheetsObj->on("Count", [sheetList](K, com::Args) { return Variant(std::int32_t(sheetList.size())); });
            sheetsObj->on("Item", [script, sheetList](K, com::Args a) -> Variant {
                if (script->listError) throw *script->listError;
                std::int32_t i = com::toInt32(a[0].get());
                // Item counts from 1 as the real collection does: with two sheets, 1 and 2 are
                // valid, and 0 or 3 raises error 9.
                if (i < 1 || i > std::int32_t(sheetList.size())) throw com::AutomationError(9, "Excel");
                return Variant(sheetList[std::size_t(i - 1)]);
            });
            auto book = std::make_shared<LambdaObject>();
            book->on("Worksheets", [sheetsObj](K, com::Args) { return Variant(sheetsObj); });
            books->push_back(book);
            return Variant(book);
        });
        workbooks->on("Count", [books](K, com::Args) { return Variant(std::int32_t(books->size())); });
        workbooks->on("Item", [books](K, com::Args a) -> Variant {
            std::int32_t i = com::toInt32(a[0].get());
            if (i < 1 || i > std::int32_t(books->size())) throw com::AutomationError(9, "Excel");
            return Variant((*books)[std::size_t(i - 1)]);
        });
        app->on("Workbooks", [workbooks](K, com::Args) { return Variant(workbooks); });
        return app;
    };
}

// What the receiver answers to one event.
struct Answer {
    // Not explicit, so that tables can write {false} or {true, "text"}. The fourth value, a, is
    // the assign flag; detach has no parameter and is set on the object afterwards.
    Answer(bool s = true, std::optional<std::string> m = std::nullopt, bool unload = false, bool a = true)
        : success(s), msg(std::move(m)), unloadForm(unload), assign(a) {}
    bool success = true;
    std::optional<std::string> msg;  // nullopt: leave strMsg alone
    bool unloadForm = false;         // close the form from inside the handler
    bool assign = true;              // false: leave blnSuccess as it came
    bool detach = false;             // let go of the form (SetEvents(nullptr)) from inside the handler
};

// State of the form on arrival of an event, taken before the answer changes anything.
struct Raised {
    std::string event;
    std::int32_t funcState;
    std::string filePath;
    std::string workSheet;
    bool successIn;
    std::string msgIn;
    bool waitingStepShown;  // the step's frame was visible when the event came
};

class TestHost : public qelimport::frmImportEvents {
public:
    // The form is handed the address of this object, so the host has to be alive whenever the form
    // can raise an event.
    explicit TestHost(qelimport::frmImport& frm) : frm_(frm) { frm.SetEvents(this); }
    std::vector<Raised> raised;
    Answer hadFilePath, fileChecking, fileReading, dataImporting;

    void HadFilePath(bool& blnSuccess) override {
        // This event has no message, so handle gets a throwaway string and a msg in the answer
        // goes nowhere.
        std::string none;
        handle("HadFilePath", none, blnSuccess, hadFilePath);
    }
    void FileChecking(std::string& strMsg, bool& blnSuccess) override {
        handle("FileChecking", strMsg, blnSuccess, fileChecking);
    }
    void FileReading(std::string& strMsg, bool& blnSuccess) override {
        handle("FileReading", strMsg, blnSuccess, fileReading);
    }
    void DataImporting(std::string& strMsg, bool& blnSuccess) override {
        handle("DataImporting", strMsg, blnSuccess, dataImporting);
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& r : raised) out.push_back(r.event);
        return out;
    }

private:
    // Records first, then answers. The flag is written before the form is unloaded or released, so
    // the wizard gets a success back from a handler that has already closed it, as the rows
    // HandlerClosesThenSucceeds and CheckerClosesThenSucceeds need.
    void handle(const char* name, std::string& strMsg, bool& blnSuccess, const Answer& a) {
        forms::Form& f = frm_.form();
        bool shown = f.control("fraBack", frm_.FuncState()).isShown();
        raised.push_back({name, frm_.FuncState(), frm_.FilePath(), frm_.WorkSheet(), blnSuccess, strMsg, shown});
        if (a.msg) strMsg = *a.msg;
        if (a.assign) blnSuccess = a.success;
        if (a.unloadForm) frm_.Unload();
        if (a.detach) frm_.SetEvents(nullptr);
    }
    qelimport::frmImport& frm_;
};

// Fresh headless services for each test, the previous ones restored afterwards.
class WizardTest : public ::testing::Test {
protected:
    // The members, frm included, are built before this runs, so the form exists before the
    // headless services are installed. They are in place by the time a test shows it.
    void SetUp() override {
        headless = std::make_shared<forms::HeadlessServices>();
        previous = forms::setServices(headless);
    }
    void TearDown() override { forms::setServices(previous); }

    // Registers the fake spreadsheet under its ProgID for the rest of the test.
    void useExcel() { excelClass.emplace("Excel.Application", fakeExcel(excel, excelLog)); }

    forms::Control& ctl(const std::string& name, int index = forms::kNoIndex) {
        return frm.form().control(name, index);
    }
    forms::ComboBox& sheetList() { return frm.form().get<forms::ComboBox>("cboSheet"); }
    // Searches from the newest screen backwards and returns nullptr if there is none for that
    // moment. The pointer refers to the recorded list.
    const forms::Screen* lastScreen(const std::string& moment) const {
        for (auto it = headless->screens().rbegin(); it != headless->screens().rend(); ++it)
            if (it->moment == moment) return &*it;
        return nullptr;
    }

    std::shared_ptr<forms::HeadlessServices> headless;
    std::shared_ptr<forms::Services> previous;
    // The factory keeps its own reference to this object. Changing its fields after useExcel
    // works; assigning a new script to this pointer would not reach the factory.
    std::shared_ptr<ExcelScript> excel = std::make_shared<ExcelScript>();
    std::shared_ptr<ExcelLog> excelLog = std::make_shared<ExcelLog>();
    std::optional<com::ScopedClass> excelClass;
    // Declared last and so destroyed first, while the registered class and the services it was
    // shown with still exist.
    qelimport::frmImport frm;
};

}  // namespace wiztest
