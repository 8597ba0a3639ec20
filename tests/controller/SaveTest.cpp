// The save step: the call of the save service, its arguments and what comes back.
#include "ControllerFixture.h"
#include "controller/Server.h"

using com::Variant;
using ctl::ControllerTest;

namespace {
// A container made elsewhere (another module, the host): it answers the members of a
// Dictionary or of a Vector but is none of our classes.
class ForeignContainer final : public com::Object {
public:
    // The list given here decides which member names the object answers to.
    explicit ForeignContainer(std::vector<com::Member> members) : members_(std::move(members)) {}
    static std::shared_ptr<ForeignContainer> dictionary() {
        return std::make_shared<ForeignContainer>(
            std::vector<com::Member>{{"SetValue", 1}, {"Count", 2}, {"Clone", 3}, {"RemoveAll", 4}});
    }
    // Add and Clone alone are enough to pass as records; without SetValue, Count and RemoveAll the
    // same object is refused as an extension.
    static std::shared_ptr<ForeignContainer> vector() {
        return std::make_shared<ForeignContainer>(std::vector<com::Member>{{"Add", 5}, {"Clone", 3}});
    }
    // Every call gives an empty value, so a container of this class can be recognised only by the
    // names it has, not by what they return.
    com::Variant invoke(com::DispId, com::InvokeKind, com::Args) override { return {}; }
    std::string_view className() const override { return "Host.Container"; }

protected:
    // The span looks into members_, which is not changed after construction, so it stays valid as
    // long as the object lives.
    std::span<const com::Member> members() const override { return members_; }

private:
    std::vector<com::Member> members_;
};

const std::string kDate = "输入的日期超出范围，不能正确保存，请检查Excel文件中的日期型列，重新导入。";
const std::string kNumber = "输入的数值超出范围，不能正确保存，请检查Excel文件中的数值型列，重新导入。";
}  // namespace

TEST_F(ControllerTest, BasePricesGoToTheirServiceWithContextRecordsAndEmptyText) {
    qelimport::Import imp;
    browse(ctl::fixture("baseprice_worked.xls"));
    imp.DoImport(1);
    ASSERT_EQ(saves->calls.size(), 1u);
    const ctl::SaveCall& call = saves->calls[0];
    EXPECT_EQ(call.member, "SaveBasePrice");
    ASSERT_EQ(call.args.size(), 3u);
    EXPECT_EQ(call.args[0].str(), "sqlite:/tmp/host-under-test.db");
    // The connection text goes by value; the records and the message go by reference, so the
    // service can replace them.
    EXPECT_EQ(call.byRef, (std::vector<bool>{false, true, true}));
    auto records = call.args[1].as<nvx::Vector>();
    ASSERT_TRUE(records);
    EXPECT_EQ(records->Count(), 2);  // one row, two price types
    // The message starts empty. The service writes nothing into it here, so the wizard ends with
    // its own text, checked below.
    EXPECT_EQ(call.args[2].str(), "");
    EXPECT_EQ(finalStep(), 7);
    EXPECT_EQ(text("txtEnd"), "导入过程中无异常发生。");
}

TEST_F(ControllerTest, StockCountsCarryANullExtensionAndTheFlagReadAgainAtSaving) {
    qelimport::Import imp;
    browse(ctl::fixture("checkdata_standard.xls"));
    // The flag changes in the host database after the rows were read.
    saves->act = [](com::Args) {};
    // The hook runs for each screen and acts only at step 6, the saving step, when the importer's
    // first reading of the flag is long past. shown is tested first because it may still be null.
    ui->onScreen = [this](const forms::Screen&) {
        if (shown && shown->FuncState() == 6) db->value = Variant("1");
    };
    imp.DoImport(3);
    ASSERT_EQ(saves->calls.size(), 1u);
    const ctl::SaveCall& call = saves->calls[0];
    EXPECT_EQ(call.member, "SaveCheckData");
    ASSERT_EQ(call.args.size(), 5u);
    EXPECT_EQ(call.byRef, (std::vector<bool>{false, true, true, true, true}));
    // A missing extension arrives as an object value holding null, not as an empty or omitted
    // argument.
    EXPECT_TRUE(call.args[3].isObject());
    EXPECT_EQ(call.args[3].objectOrNull(), nullptr);
    EXPECT_EQ(call.args[4].type(), com::VarType::Bool);
    // True can only come from a second query made at saving. The database's text "1" arrives as a
    // Boolean, and the controller's own blnGsp follows it.
    EXPECT_TRUE(call.args[4].boolValue());
    EXPECT_TRUE(imp.blnGsp());
}

TEST_F(ControllerTest, TheServicesMessageIsShownAndReplacedArgumentsAreTakenBack) {
    // Both containers are new, so finding these very pointers in the controller afterwards proves
    // that the service's objects were taken over.
    auto other = nvx::Vector::create();
    auto otherExt = nvx::Dictionary::create();
    saves->act = [&](com::Args a) {
        // Assigning through get() writes into the caller's variable, as a service does with a
        // by-reference argument. Argument 0 goes by value and is left alone.
        a[1].get() = Variant(com::ObjectPtr(other));
        a[2].get() = Variant("共保存1条记录。\r\n");
        a[3].get() = Variant(com::ObjectPtr(otherExt));
        a[4].get() = Variant::boolean(true);
    };
    qelimport::Import imp;
    browse(ctl::fixture("checkdata_standard.xls"));
    imp.DoImport(3);
    EXPECT_EQ(text("txtEnd"), "共保存1条记录。\r\n");
    EXPECT_EQ(imp.vecData(), other);
    EXPECT_EQ(imp.dicExtend(), otherExt);
    EXPECT_TRUE(imp.blnGsp());
}

// Import called again from inside the save, through its automation member: refused to
// that caller, and the wizard being shown goes on to its last step.
TEST_F(ControllerTest, ImportCalledAgainDuringTheSaveIsRefusedAndTheWizardFinishes) {
    auto imp = std::make_shared<qelimport::Import>();
    std::optional<com::AutomationError> refused;
    qelimport::frmImport* first = nullptr;
    saves->act = [&](com::Args) {
        first = shown;
        try {
            com::callMethod(imp, "Import", {com::Arg(2)});
        } catch (const com::AutomationError& e) {
            refused = e;
        }
    };
    browse(ctl::fixture("baseprice_worked.xls"));
    imp->DoImport(1);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->number(), 5);
    EXPECT_EQ(refused->description(), "已有一个导入正在进行，请在它结束后再导入。");
    EXPECT_EQ(shown, first);
    EXPECT_EQ(imp->form().get(), first);
    EXPECT_EQ(finalStep(), 7);
    EXPECT_EQ(imp->importType(), 1);
    EXPECT_TRUE(reports->reports.empty());
    // Once the wizard is closed, Import may be called again.
    pressNextUpTo = 0;
    imp->DoImport(2);
    EXPECT_NE(imp->form().get(), first);
}

TEST_F(ControllerTest, ContainersMadeElsewhereAreTakenThroughTheirMembers) {
    // The caller's extension and what the service hands back are objects of another
    // module: no type mismatch, and each arrives where it belongs.
    auto callerExt = ForeignContainer::dictionary();
    auto serviceRecords = ForeignContainer::vector();
    auto serviceExt = ForeignContainer::dictionary();
    com::ObjectPtr received;
    saves->act = [&](com::Args a) {
        // Taken before the argument is overwritten two lines down; afterwards it would show the
        // service's container instead of the caller's.
        received = a[3].get().objectOrNull();
        a[1].get() = Variant(com::ObjectPtr(serviceRecords));
        a[3].get() = Variant(com::ObjectPtr(serviceExt));
    };
    qelimport::registerClasses();
    com::ObjectPtr obj = com::createObject("QelImport.Import");
    browse(ctl::fixture("checkdata_standard.xls"));
    Variant r = com::callMethod(obj, "Import",
                                {com::Arg(Variant(std::int32_t{3})), com::Arg(Variant(com::ObjectPtr(callerExt)))});
    EXPECT_FALSE(r.boolValue());
    // The caller's object reaches the service as it is, not copied into a Dictionary of this
    // module.
    EXPECT_EQ(received, com::ObjectPtr(callerExt));
    EXPECT_EQ(finalStep(), 7);
    auto imp = std::dynamic_pointer_cast<qelimport::Import>(obj);
    EXPECT_EQ(imp->vecData(), com::ObjectPtr(serviceRecords));
    EXPECT_EQ(imp->dicExtend(), com::ObjectPtr(serviceExt));
    EXPECT_TRUE(ui->messages().empty());
    EXPECT_TRUE(reports->reports.empty());

    // An object that is no Dictionary (it lacks SetValue, Count, Clone, RemoveAll) is
    // still refused as the extension.
    auto notADictionary = ForeignContainer::vector();
    EXPECT_THROW(
        com::callMethod(obj, "Import",
                        {com::Arg(Variant(std::int32_t{3})), com::Arg(Variant(com::ObjectPtr(notADictionary)))}),
        com::AutomationError);
}

TEST_F(ControllerTest, DatabaseRangeErrorsBecomeTheirMessagesAndCloseTheWizard) {
    // The numbers are written unsigned because they do not fit a signed 32-bit literal; the cast
    // below turns 0x80040E07 into -2147217913, the form an AutomationError carries.
    struct Case {
        std::uint32_t number;
        const std::string* message;
    } cases[] = {{0x80040E07u, &kDate}, {0x80040E14u, &kDate}, {0x80040E57u, &kNumber}};
    for (const auto& c : cases) {
        // One fixture serves all three cases: without this the second pass would find two prompts
        // instead of one.
        ui->clearRecords();
        stepsSeen.clear();
        saves->calls.clear();
        auto number = static_cast<std::int32_t>(c.number);
        // number is captured by value, as the handler stays in saves after this pass has ended.
        saves->act = [number](com::Args) -> void {
            throw com::AutomationError(number, "OrvQelImport.SaveInitialData", "第2行 收入日期");
        };
        qelimport::Import imp;
        browse(ctl::fixture("initial_worked.xls"));
        EXPECT_FALSE(imp.DoImport(2));
        // The take-back did not run: the records read stay held.
        EXPECT_EQ(ctl::countOf(imp.vecData()), 1);
        ASSERT_EQ(prompts().size(), 1u) << std::hex << c.number;
        EXPECT_EQ(prompts()[0], *c.message);
        EXPECT_EQ(ui->messages()[0].style, 48);
        EXPECT_EQ(imp.form(), nullptr);  // unloaded and released by the handler
        EXPECT_EQ(finalStep(), 5);       // the wizard closed while saving
        EXPECT_EQ(ui->mousePointer(), 0);
    }
    // The reports are not cleared between the passes, so this covers all three cases.
    EXPECT_TRUE(reports->reports.empty());
}

TEST_F(ControllerTest, OtherSaveErrorsGoToTheReporterAndCloseTheWizard) {
    saves->act = [](com::Args) -> void {
        // This number is not one of the three with a message of their own, so number, source and
        // description must reach the reporter unchanged.
        throw com::AutomationError(-2147467259, "OrvQelImport.SaveInitialData", "磁盘已满");
    };
    qelimport::Import imp;
    browse(ctl::fixture("initial_worked.xls"));
    imp.DoImport(2);
    ASSERT_EQ(reports->reports.size(), 1u);
    EXPECT_EQ(reports->reports[0].number, -2147467259);
    EXPECT_EQ(reports->reports[0].source, "OrvQelImport.SaveInitialData");
    EXPECT_EQ(reports->reports[0].description, "磁盘已满");
    EXPECT_TRUE(prompts().empty());
    EXPECT_EQ(imp.form(), nullptr);
}

TEST_F(ControllerTest, AnUnregisteredServiceOrAWrongKindOfRecordsIsReported) {
    {
        // The service is absent only inside this block, so the second half of the test finds it
        // again. Creating an unregistered class gives error 429.
        com::ScopedAbsence gone("OrvQelImport.SaveInitialData");
        qelimport::Import imp;
        browse(ctl::fixture("initial_worked.xls"));
        imp.DoImport(2);
        ASSERT_EQ(reports->reports.size(), 1u);
        EXPECT_EQ(reports->reports[0].number, 429);
        EXPECT_EQ(imp.form(), nullptr);
    }
    // A Dictionary comes back where records belong. It is refused with error 13, type mismatch,
    // before it can replace the records held.
    saves->act = [](com::Args a) { a[1].get() = Variant(com::ObjectPtr(nvx::Dictionary::create())); };
    qelimport::Import imp;
    browse(ctl::fixture("initial_worked.xls"));
    imp.DoImport(2);
    // Two, because the report from the first half is still in the list; the new one is at index 1.
    ASSERT_EQ(reports->reports.size(), 2u);
    EXPECT_EQ(reports->reports[1].number, 13);
    EXPECT_EQ(ctl::countOf(imp.vecData()), 1);  // the records read stay held
}

TEST_F(ControllerTest, AServiceThatAnswersFalseLeavesTheWizardAtTheSavingStep) {
    // The number 0 counts as False. Such an answer is no error: the form is not closed, nothing is
    // shown or reported, and the wizard stays at step 6 with Next disabled.
    saves->result = Variant(std::int32_t{0});
    qelimport::Import imp;
    browse(ctl::fixture("initial_worked.xls"));
    imp.DoImport(2);
    EXPECT_EQ(finalStep(), 6);
    EXPECT_TRUE(prompts().empty());
    EXPECT_TRUE(reports->reports.empty());
    EXPECT_FALSE(shown->form().control("cmdNext").enabled());
}

TEST(Server, RegistrationAndClassObject) {
    // The registry is shared by the whole process and other tests register the class, so it is
    // removed first to make the outcome independent of their order.
    qelimport::DllUnregisterServer();
    EXPECT_FALSE(com::ClassRegistry::instance().contains("QelImport.Import"));
    EXPECT_EQ(qelimport::DllRegisterServer(), qelimport::kServerOk);
    EXPECT_EQ(com::ClassRegistry::instance().clsidOf("QelImport.Import"), qelimport::kClsidImport);
    com::Factory f;
    EXPECT_EQ(qelimport::DllGetClassObject("{00000000-0000-0000-0000-000000000000}", f), qelimport::kClassNotAvailable);
    ASSERT_EQ(qelimport::DllGetClassObject(qelimport::kClsidImport, f), qelimport::kServerOk);
    {
        // One living object is enough to keep the server loaded; once the block releases it,
        // unloading is allowed. This holds only if no other test has left an Import alive.
        com::ObjectPtr obj = f();
        EXPECT_EQ(qelimport::DllCanUnloadNow(), qelimport::kServerFalse);
    }
    EXPECT_EQ(qelimport::DllCanUnloadNow(), qelimport::kServerOk);
    auto res = qelimport::ImportIidResource();
    // Four bytes of length come first, 16 in little-endian order, then the 16 bytes of the
    // identifier at 4 to 19.
    EXPECT_EQ(res[0], 16);
    EXPECT_EQ(res[1] | res[2] | res[3], 0);
    // {2E9B6D14-8A3C-4C71-B5F0-6A1D3E7C9B82}: Data1 little-endian, Data4 as written.
    EXPECT_EQ(res[4], 0x14);
    // Data1, 2E9B6D14, is stored as 14 6D 9B 2E, so its highest byte comes last. Data2, 8A3C,
    // likewise starts with 3C at 8.
    EXPECT_EQ(res[7], 0x2E);
    EXPECT_EQ(res[8], 0x3C);
    // Data4 starts at 4 + 8 = 12 and keeps its written order, from B5 to 82 at 19.
    EXPECT_EQ(res[12], 0xB5);
    EXPECT_EQ(res[19], 0x82);
}
