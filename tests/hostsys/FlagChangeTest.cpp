// The edition flag changed by another connection in the middle of a 65,535-row stock
// count: the rows read after the change are read in the new layout, on both databases
// (SQLite reads the flag per call; PostgreSQL serves it from memory until the profile
// trigger's notification says it changed).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "HostDbFixture.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "forms/Services.h"
#include "hostsys/HostDatabase.h"
#include "hostsys/HostRegistration.h"
#include "hostsys/SharedPropertyManager.h"
#include "hostsys/sql/ConnectionPool.h"
#include "hostsys/sql/PostgresDatabase.h"
#include "importers/CheckData.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"

namespace hostsys_test {
namespace {

constexpr std::int32_t kLastRow = 65536, kChangeAt = 30001;

// A stock-count sheet whose every data row is valid in both layouts (numbers in every
// quantity column of either). Reading the first cell of row `changeAt` runs onChange.
class CountSheet : public com::Object {
public:
    std::function<void()> onChange;
    com::Variant invoke(com::DispId id, com::InvokeKind, com::Args args) override {
        if (id == 2) return com::Variant(shared_from_this());  // Rows: itself, with Count
        if (id == 3) return com::Variant(kLastRow);
        const std::int32_t r = com::toInt32(args[0].get()), c = com::toInt32(args[1].get());
        if (r == kChangeAt && c == 1 && onChange) std::exchange(onChange, nullptr)();
        if (r == 1) return com::Variant("title" + std::to_string(c));
        if (c >= 8) return com::Variant(static_cast<double>(r % 100 + c));
        return com::Variant("R" + std::to_string(r) + "C" + std::to_string(c));
    }

protected:
    std::span<const com::Member> members() const override {
        static constexpr com::Member kMembers[] = {{"Cells", 1}, {"Rows", 2}, {"Count", 3}};
        return kMembers;
    }
};

class FlagChangeTest : public HostDbTest {
protected:
    void SetUp() override {
        HostDbTest::SetUp();
        if (IsSkipped()) return;
        hostsys::registerClasses();
        hostsys::prepareHostDatabase(context_);
        hostsys::SharedPropertyManager::set(static_cast<std::int32_t>(forms::services().processId()), "PropsString",
                                            com::Variant(context_));
    }

    // Sets the flag through a connection of another thread (the pool gives each thread
    // its own) and, on PostgreSQL, waits until this thread's session has been told.
    void changeFromAnotherConnection(bool on) {
        std::thread([&] { hostsys::setEditionFlag(context_, on); }).join();
        if (!sqlite()) {
            auto pg = std::dynamic_pointer_cast<hostsys::sql::PostgresDatabase>(hostsys::sql::connect(context_));
            ASSERT_TRUE(pg && pg->waitForProfileChange(std::chrono::seconds(10))) << "no notification arrived";
        }
    }
};

TEST_P(FlagChangeTest, RowsAfterAChangeMidCountAreReadInTheNewLayout) {
    hostsys::setEditionFlag(context_, false);
    qelimport::CheckData importer;
    auto sheet = std::make_shared<CountSheet>();
    sheet->onChange = [&] { changeFromAnotherConnection(true); };
    com::ObjectPtr wsheet = sheet;
    nvx::VectorPtr records;
    std::string message;
    ASSERT_TRUE(static_cast<qelimport::IImport&>(importer).ReadData(wsheet, records, message)) << message;
    ASSERT_EQ(records->Count(), kLastRow - 1);
    // The standard layout keys its goods by "商品编号", the pharmaceutical one by "商品代码".
    int standard = 0, gsp = 0;
    for (const com::Variant& item : records->items()) {
        auto d = item.as<nvx::Dictionary>();
        const std::int32_t row = com::toInt32(*d->find("RowNo"));
        const bool isGsp = d->Exists("商品代码");
        EXPECT_EQ(isGsp, row >= kChangeAt) << "row " << row;
        (isGsp ? gsp : standard)++;
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_EQ(standard, kChangeAt - 2);
    EXPECT_EQ(gsp, kLastRow - kChangeAt + 1);
}

// What a PostgreSQL session serves between notifications is its last read: a change
// made with the trigger switched off is not seen (no query was sent for it), and the
// next notification makes the read go to the server again.
TEST_P(FlagChangeTest, PostgresServesTheLastReadUntilTold) {
    if (sqlite()) GTEST_SKIP() << "SQLite reads per call";
    hostsys::setEditionFlag(context_, false);
    auto flag = [] {
        com::ObjectPtr connection = com::createObject("orvqelconnection.connection");
        com::Variant context, query("select FValue from t_systemprofile Where FCategory='QEL' And FKey='GSPCheck'");
        context = com::getProperty(
            com::createObject("Dovrin.Tallyset"), "GetProperty",
            {com::Arg(static_cast<std::int32_t>(forms::services().processId())), com::Arg("PropsString")});
        com::Variant rs =
            com::callMethod(connection, "ExecReturnRS", {com::Arg::byRef(context), com::Arg::byRef(query)});
        return com::getProperty(com::getProperty(rs.object(), "Fields", {com::Arg(std::int32_t{0})}).object(), "Value");
    };
    EXPECT_EQ(flag(), com::Variant("0"));
    std::thread([&] {
        auto db = hostsys::sql::connect(context_);
        db->execute("SET session_replication_role = replica");  // triggers do not fire
        db->execute("UPDATE t_systemprofile SET FValue = '1' WHERE FCategory = 'QEL' AND FKey = 'GSPCheck'");
        db->execute("SET session_replication_role = DEFAULT");
    }).join();
    EXPECT_EQ(flag(), com::Variant("0")) << "read from the server although nothing was told";
    std::thread([&] { hostsys::sql::connect(context_)->execute("NOTIFY qel_systemprofile"); }).join();
    auto pg = std::dynamic_pointer_cast<hostsys::sql::PostgresDatabase>(hostsys::sql::connect(context_));
    ASSERT_TRUE(pg->waitForProfileChange(std::chrono::seconds(10)));
    EXPECT_EQ(flag(), com::Variant("1"));
}

INSTANTIATE_TEST_SUITE_P(Backends, FlagChangeTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace hostsys_test
