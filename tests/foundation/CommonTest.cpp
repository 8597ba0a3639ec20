/*
 * Tests the shared helpers for the wait cursor, message boxes, error reports and the values read
 * from the host. Headless services stand in for the screen, and fake classes are registered under
 * the names the helpers ask for. The fakes write to logs that the tests hold by shared pointer, so
 * a test can change an answer between calls and count what was asked. Reading the edition flag
 * uses both host fakes: the properties manager supplies the connection string, which is then
 * passed along with the query to the connection.
 */
#include <gtest/gtest.h>

#include "HostFakes.h"
#include "com/ClassRegistry.h"
#include "common/MMTS.h"
#include "common/QELPublic.h"
#include "common/WaitCursor.h"
#include "forms/HeadlessServices.h"

using com::Variant;

namespace {
struct HeadlessFixture : ::testing::Test {
    std::shared_ptr<forms::HeadlessServices> ui = std::make_shared<forms::HeadlessServices>();
    std::shared_ptr<forms::Services> previous;
    void SetUp() override { previous = forms::setServices(ui); }
    void TearDown() override { forms::setServices(previous); }
};

// The two logs must stay declared above the ScopedClass members, which receive them while the
// fixture is being constructed.
struct HostFixture : HeadlessFixture {
    std::shared_ptr<fakes::PropertyManagerLog> props = std::make_shared<fakes::PropertyManagerLog>();
    std::shared_ptr<fakes::ConnectionLog> db = std::make_shared<fakes::ConnectionLog>();
    com::ScopedClass propsClass{"Dovrin.Tallyset", fakes::propertyManager(props)};
    com::ScopedClass dbClass{"orvqelconnection.connection", fakes::connection(db)};
};
}  // namespace

using WaitCursorTest = HeadlessFixture;
using MessageTest = HeadlessFixture;
using HostContext = HostFixture;

// The pointer changes when the count leaves 0 and again when it returns to 0, so two nested
// holders give the history 11, 0.
TEST_F(WaitCursorTest, NestedHoldersSwitchThePointerOnlyAtTheOutermost) {
    {
        qelimport::WaitCursor outer;
        EXPECT_EQ(ui->mousePointer(), 11);
        {
            qelimport::WaitCursor inner;
            EXPECT_EQ(qelimport::WaitCount(), 2);
        }
        EXPECT_EQ(ui->mousePointer(), 11);
    }
    EXPECT_EQ(ui->mousePointer(), 0);
    EXPECT_EQ(ui->pointerHistory(), (std::vector<int>{11, 0}));
    // An end without a begin keeps the count at 0 and sets the default pointer again.
    qelimport::EndWait();
    EXPECT_EQ(qelimport::WaitCount(), 0);
    EXPECT_EQ(ui->pointerHistory(), (std::vector<int>{11, 0, 0}));
}

// Question styles that offer OK or Cancel, such as 33 and 35, turn into 36, which is 32 plus Yes
// and No. 34 keeps its own buttons, and styles without the question icon are not touched.
TEST_F(MessageTest, QuestionStylesBecomeYesNoAndOthersPassUnchanged) {
    struct Case {
        int given, shown;
    } cases[] = {{32, 36}, {33, 36}, {35, 36}, {36, 36}, {34, 34}, {16, 16}, {48, 48}, {64, 64}, {0, 0}};
    for (auto c : cases) qelimport::ShowMessage("提示", c.given, qelimport::kMsgTitle);
    ASSERT_EQ(ui->messages().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ui->messages()[i].style, cases[i].shown) << cases[i].given;
        EXPECT_EQ(ui->messages()[i].title, "系统提示");
    }
    // The headless box returns the queued answer, and ShowMessage must hand it on unchanged.
    ui->queueAnswer(7);
    EXPECT_EQ(qelimport::ShowMessage("继续吗？", 32, "系统提示"), 7);
}

TEST_F(MessageTest, ReportErrorUsesAFreshReporterEachTime) {
    auto log = std::make_shared<fakes::ReporterLog>();
    com::ScopedClass cls("ZUBEL.ZUF", fakes::reporter(log));
    qelimport::ReportError(com::AutomationError(13, "QelImport", "类型不匹配"));
    qelimport::ReportError(com::AutomationError(-2147217900, "Save", "错误"));
    EXPECT_EQ(log->instances, 2);
    ASSERT_EQ(log->reports.size(), 2u);
    EXPECT_EQ(log->reports[0].number, 13);
    EXPECT_EQ(log->reports[0].source, "QelImport");
    EXPECT_EQ(log->reports[1].description, "错误");
}

// One manager object is created and asked twice, each time with this process's id and the same
// property name.
TEST_F(HostContext, PropsStringAsksTheManagerTwiceWithThisProcess) {
    props->value = Variant("sqlite:/data/host.db");
    EXPECT_EQ(qelimport::GetPropsString(), "sqlite:/data/host.db");
    ASSERT_EQ(props->calls.size(), 2u);
    for (const auto& [pid, name] : props->calls) {
        EXPECT_EQ(com::toInt32(pid), static_cast<std::int32_t>(ui->processId()));
        EXPECT_EQ(name.str(), "PropsString");
    }
    EXPECT_EQ(props->instances, 1);
}

// The value is turned into text, trimmed and compared with "1". The numbers 1 and 1.0 both read as
// "1" and pass, while the texts "01" and "1.0" do not. Null gives false, not an error.
TEST_F(HostContext, EditionFlagIsTrueOnlyForTheTrimmedTextOne) {
    struct Case {
        Variant value;
        bool gsp;
    } cases[] = {
        {Variant("1"), true},  {Variant(" 1 "), true},  {Variant("0"), false},   {Variant(""), false},
        {Variant("Y"), false}, {Variant("01"), false},  {Variant("1.0"), false}, {Variant(std::int32_t{1}), true},
        {Variant(1.0), true},  {Variant::null(), false}};
    for (const auto& c : cases) {
        db->value = c.value;
        Variant flag = qelimport::isGspVersion();
        ASSERT_EQ(flag.type(), com::VarType::Bool);
        EXPECT_EQ(flag.boolValue(), c.gsp) << (c.value.isNull() ? "null" : com::toText(c.value));
    }
    EXPECT_EQ(db->sql.back(), "select FValue from t_systemprofile Where FCategory='QEL' And FKey='GSPCheck'");
    EXPECT_EQ(db->contexts.back(), com::toText(props->value));
}

// Nothing is cached: two reads create two connections, and each asks for the connection string
// twice, which makes 4 property calls.
TEST_F(HostContext, EveryReadIsANewQuery) {
    qelimport::isGspVersion();
    qelimport::isGspVersion();
    EXPECT_EQ(db->queries, 2);
    EXPECT_EQ(db->instances, 2);
    EXPECT_EQ(props->calls.size(), 4u);
}

// The caller sees the number of the underlying error, its source with "[isGspVersion]" put in
// front, and one fixed description in place of the detailed one.
TEST_F(HostContext, FailuresKeepTheirNumberUnderAFixedDescription) {
    auto expectFailure = [](std::int32_t number, const std::string& sourceTail) {
        try {
            qelimport::isGspVersion();
            ADD_FAILURE() << "no error";
        } catch (const com::AutomationError& e) {
            EXPECT_EQ(e.number(), number);
            EXPECT_EQ(e.source(), "[isGspVersion]" + sourceTail);
            EXPECT_EQ(e.description(), "读取医药版本标志错误");
        }
    };
    db->value.reset();  // no row
    expectFailure(3021, "ADODB.Field");
    db->value = Variant("1");
    db->failQuery = com::AutomationError(-2147217865, "orvqelconnection", "表不存在");
    expectFailure(-2147217865, "orvqelconnection");
    {
        // Hides the class the fixture registered until the end of the block, so creating the
        // object fails with 429.
        com::ScopedAbsence gone("orvqelconnection.connection");
        expectFailure(429, "Automation");
    }
    // Cleared so that the missing properties manager is the only failure left for the last check.
    db->failQuery.reset();
    {
        com::ScopedAbsence gone("Dovrin.Tallyset");
        expectFailure(429, "Automation");
    }
}
