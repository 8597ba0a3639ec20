#pragma once
// A controller under test: headless window services, the real spreadsheet layer (or a
// fake one), fake host servers, and fake save services that record their calls.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HostFakes.h"
#include "com/ClassRegistry.h"
#include "controller/Import.h"
#include "excel/SpreadsheetRegistration.h"
#include "forms/HeadlessServices.h"
#include "forms/UserInput.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"

namespace ctl {

inline std::string fixture(const std::string& name) { return std::string(QEL_FIXTURES_DIR) + "/" + name; }
inline std::string sample(const std::string& name) { return std::string(QEL_SAMPLES_DIR) + "/" + name; }

// The Count of a container, asked through its member as the component asks it.
inline std::int32_t countOf(const com::ObjectPtr& container) {
    return com::toInt32(com::getProperty(container, "Count"));
}

// One call of a save service, as it arrived.
struct SaveCall {
    std::string member;
    std::vector<com::Variant> args;
    std::vector<bool> byRef;
};

struct SaveLog {
    std::vector<SaveCall> calls;
    // What the service does: returns this, after `act` ran on the arguments (may throw).
    com::Variant result = com::Variant::boolean(true);
    std::function<void(com::Args)> act;
};

inline com::Factory saveService(std::string member, std::shared_ptr<SaveLog> log) {
    return [member, log] {
        auto o = std::make_shared<fakes::LambdaObject>();
        o->on(member, [member, log](com::InvokeKind, com::Args a) {
            SaveCall call{member, {}, {}};
            for (auto& arg : a) {
                call.args.push_back(arg.get());
                call.byRef.push_back(arg.isByRef());
            }
            log->calls.push_back(std::move(call));
            if (log->act) log->act(a);
            return log->result;
        });
        return o;
    };
}

class ControllerTest : public ::testing::Test {
protected:
    std::shared_ptr<forms::HeadlessServices> ui = std::make_shared<forms::HeadlessServices>();
    std::shared_ptr<forms::Services> previousUi;
    std::shared_ptr<fakes::PropertyManagerLog> props = std::make_shared<fakes::PropertyManagerLog>();
    std::shared_ptr<fakes::ConnectionLog> db = std::make_shared<fakes::ConnectionLog>();
    std::shared_ptr<fakes::ReporterLog> reports = std::make_shared<fakes::ReporterLog>();
    std::shared_ptr<SaveLog> saves = std::make_shared<SaveLog>();
    std::optional<com::ScopedClass> propsClass, dbClass, reporterClass, save1, save2, save3;

    // Set by the script: the highest step at which Next is still pressed.
    int pressNextUpTo = 7;
    std::vector<int> stepsSeen;
    qelimport::frmImport* shown = nullptr;

    void SetUp() override {
        excel::registerClasses();
        previousUi = forms::setServices(ui);
        props->value = com::Variant("sqlite:/tmp/host-under-test.db");
        propsClass.emplace("Dovrin.Tallyset", fakes::propertyManager(props));
        dbClass.emplace("orvqelconnection.connection", fakes::connection(db));
        reporterClass.emplace("ZUBEL.ZUF", fakes::reporter(reports));
        save1.emplace("OrvQelImport.SaveBasePriceTable", saveService("SaveBasePrice", saves));
        save2.emplace("OrvQelImport.SaveInitialData", saveService("SaveInitial", saves));
        save3.emplace("OrvQelImport.SaveCheckData", saveService("SaveCheckData", saves));
        qelimport::Import::setFormCreatedHook([this](qelimport::frmImport& f) { shown = &f; });
        ui->onIdle = [this](forms::Form& f) {
            if (!shown) return false;
            int step = shown->FuncState();
            if (stepsSeen.empty() || stepsSeen.back() != step) stepsSeen.push_back(step);
            if (step <= pressNextUpTo && f.control("cmdNext").enabled()) return forms::click(f, "cmdNext");
            return false;  // closes the wizard as its close button would
        };
    }
    void TearDown() override {
        qelimport::Import::setFormCreatedHook(nullptr);
        forms::setServices(previousUi);
    }

    // Browse to `path` (as the user would in step 1) before Next is pressed.
    void browse(const std::string& path) {
        ui->queueFileName(path);
        ui->queueClick("cmdBro");
    }

    int finalStep() const { return stepsSeen.empty() ? 0 : stepsSeen.back(); }
    std::string text(const char* name) const { return shown->form().control(name).text(); }
    std::vector<std::string> prompts() const {
        std::vector<std::string> r;
        for (const auto& m : ui->messages()) r.push_back(m.prompt);
        return r;
    }
};

}  // namespace ctl
