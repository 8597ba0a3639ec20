// Host database set-up and the edition flag, as the host client uses them.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "HostDbFixture.h"
#include "com/AutomationError.h"
#include "hostsys/HostDatabase.h"
#include "hostsys/sql/ConnectionPool.h"

namespace hostsys_test {
namespace {

using HostDatabaseTest = HostDbTest;

TEST_P(HostDatabaseTest, SetUpAddsTheFlagRowOnceAndKeepsAnExistingOne) {
    hostsys::prepareHostDatabase(context_);
    auto rs = query("SELECT FCategory, FKey, FValue FROM t_systemprofile");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(rs.rows[0][0], com::Variant("QEL"));
    EXPECT_EQ(rs.rows[0][1], com::Variant("GSPCheck"));
    EXPECT_EQ(rs.rows[0][2], com::Variant("0"));
    for (const char* table : {"qel_import_batch", "qel_base_price", "qel_opening_stock", "qel_stock_count"})
        EXPECT_EQ(count(table), 0) << table;

    exec("UPDATE t_systemprofile SET FValue = '1'");
    // Run again: nothing added, nothing changed, and nothing written to the terminal
    // (PostgreSQL's "already exists, skipping" notices stay inside).
    testing::internal::CaptureStderr();
    hostsys::prepareHostDatabase(context_);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(count("t_systemprofile"), 1);
    EXPECT_TRUE(hostsys::editionFlag(context_));
}

TEST_P(HostDatabaseTest, EditionFlagRoundTripsAndComesBackWhenItsRowIsGone) {
    hostsys::prepareHostDatabase(context_);
    EXPECT_FALSE(hostsys::editionFlag(context_));
    hostsys::setEditionFlag(context_, true);
    EXPECT_TRUE(hostsys::editionFlag(context_));
    hostsys::setEditionFlag(context_, false);
    EXPECT_FALSE(hostsys::editionFlag(context_));

    exec("DELETE FROM t_systemprofile");
    EXPECT_THROW(hostsys::editionFlag(context_), com::AutomationError);
    hostsys::setEditionFlag(context_, true);
    EXPECT_EQ(count("t_systemprofile"), 1);
    EXPECT_TRUE(hostsys::editionFlag(context_));
}

TEST_P(HostDatabaseTest, SetUpWorksOnAHostsOwnProfileTable) {
    // A host's table without a key over the two columns, holding other settings.
    exec("CREATE TABLE t_systemprofile (FCategory VARCHAR(30), FKey VARCHAR(30), FValue VARCHAR(100))");
    exec("INSERT INTO t_systemprofile VALUES ('SYS', 'Version', '9')");
    hostsys::prepareHostDatabase(context_);
    EXPECT_EQ(count("t_systemprofile"), 2);
    EXPECT_FALSE(hostsys::editionFlag(context_));
}

TEST_P(HostDatabaseTest, SetUpOfACompleteDatabaseWaitsForNoOtherClientsSave) {
    if (!sqlite()) GTEST_SKIP() << "the server's readers are never held by a writer";
    hostsys::prepareHostDatabase(context_);
    // Another client (its own connection: the pool keeps one a thread) in the middle of
    // its save holds the database's one write lock until it is told to commit.
    std::promise<void> holding, done;
    std::thread saving([&] {
        auto db = hostsys::sql::connect(context_);
        db->execute("BEGIN IMMEDIATE");
        db->execute("INSERT INTO t_systemprofile (FCategory, FKey, FValue) VALUES ('SYS', 'Saving', '1')");
        holding.set_value();
        done.get_future().wait();
        db->execute("COMMIT");
    });
    holding.get_future().wait();
    EXPECT_NO_THROW(hostsys::prepareHostDatabase(context_));
    EXPECT_FALSE(hostsys::editionFlag(context_));  // read beside the save
    EXPECT_EQ(count("t_systemprofile"), 1);         // its row not seen before it commits
    done.set_value();
    saving.join();
    EXPECT_EQ(count("t_systemprofile"), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, HostDatabaseTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

}  // namespace
}  // namespace hostsys_test
