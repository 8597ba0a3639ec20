// The database connection server and its recordset, as the component reaches them:
// created by ProgID, called late-bound, field 0 read as rs.Fields(0).Value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

#include "EnvGuard.h"
#include "HostDbFixture.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/OleDate.h"
#include "hostsys/HostDatabase.h"
#include "hostsys/HostErrors.h"
#include "hostsys/HostRegistration.h"
#include "nvx/Vector.h"

namespace hostsys_test {
namespace {

constexpr const char* kFlagQuery = "select FValue from t_systemprofile Where FCategory='QEL' And FKey='GSPCheck'";

// ExecReturnRS with both arguments by reference, as the component passes them.
com::ObjectPtr execReturnRS(const std::string& context, const std::string& sql) {
    hostsys::registerClasses();
    com::ObjectPtr connection = com::createObject("orvqelconnection.connection");
    com::Variant ctx(context), text(sql);
    com::Variant rs = com::callMethod(connection, "ExecReturnRS", {com::Arg::byRef(ctx), com::Arg::byRef(text)});
    return com::requireObject(rs.objectOrNull());
}

com::Variant field0(const com::ObjectPtr& rs) {
    com::Variant field = com::getProperty(rs, "Fields", {com::Arg(std::int32_t{0})});
    return com::getProperty(com::requireObject(field.objectOrNull()), "Value");
}

std::int32_t errorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const com::AutomationError& e) {
        return e.number();
    }
    ADD_FAILURE() << "no automation error";
    return 0;
}

using ConnectionTest = HostDbTest;

TEST_P(ConnectionTest, FlagQueryReadsFieldZeroOfTheFirstRow) {
    hostsys::prepareHostDatabase(context_);
    EXPECT_EQ(field0(execReturnRS(context_, kFlagQuery)), com::Variant("0"));
    hostsys::setEditionFlag(context_, true);
    // A second query on the pooled connection sees the change.
    EXPECT_EQ(field0(execReturnRS(context_, kFlagQuery)), com::Variant("1"));
}

TEST_P(ConnectionTest, RecordsetWalksRowsAndRefusesAFieldWithNoCurrentRow) {
    hostsys::prepareHostDatabase(context_);
    exec("INSERT INTO t_systemprofile (FCategory, FKey, FValue) VALUES ('QEL', 'Z1', 'a'), ('QEL', 'Z2', NULL)");
    com::ObjectPtr rs =
        execReturnRS(context_, "SELECT FKey, FValue FROM t_systemprofile WHERE FKey LIKE 'Z%' ORDER BY FKey");
    EXPECT_EQ(com::getProperty(rs, "RecordCount"), com::Variant(std::int32_t{2}));

    // rs(1), rs.Fields(1), rs.Fields.Item("fvalue") and the field's default member name
    // the same value.
    std::vector<com::Arg> one{com::Arg(std::int32_t{1})};
    com::ObjectPtr byDefault = rs->invoke(com::kDispIdValue, com::InvokeKind::PropertyGet, one).objectOrNull();
    ASSERT_TRUE(byDefault);
    com::ObjectPtr fields = com::getProperty(rs, "Fields").objectOrNull();
    com::ObjectPtr byName = com::getProperty(fields, "Item", {com::Arg("fvalue")}).objectOrNull();
    EXPECT_EQ(com::getProperty(byName, "Value"), com::Variant("a"));
    EXPECT_EQ(byDefault->invoke(com::kDispIdValue, com::InvokeKind::PropertyGet, {}), com::Variant("a"));
    EXPECT_EQ(com::getProperty(fields, "Count"), com::Variant(std::int32_t{2}));

    // A field follows the cursor.
    EXPECT_FALSE(com::toBool(com::getProperty(rs, "EOF")));
    com::callMethod(rs, "MoveNext");
    EXPECT_TRUE(com::getProperty(byName, "Value").isNull());
    com::callMethod(rs, "MoveNext");
    EXPECT_TRUE(com::toBool(com::getProperty(rs, "EOF")));
    EXPECT_EQ(errorNumberOf([&] { com::getProperty(byName, "Value"); }), hostsys::err::NoCurrentRecord);
    EXPECT_EQ(errorNumberOf([&] { com::callMethod(rs, "MoveNext"); }), hostsys::err::NoCurrentRecord);
    EXPECT_EQ(errorNumberOf([&] { com::getProperty(rs, "Fields", {com::Arg(std::int32_t{2})}); }),
              hostsys::err::ItemNotFound);
    com::callMethod(rs, "MoveFirst");
    EXPECT_EQ(com::getProperty(byName, "Value"), com::Variant("a"));
}

TEST_P(ConnectionTest, NoRowMeansNoCurrentRecord) {
    hostsys::prepareHostDatabase(context_);
    exec("DELETE FROM t_systemprofile");
    com::ObjectPtr rs = execReturnRS(context_, kFlagQuery);
    EXPECT_TRUE(com::toBool(com::getProperty(rs, "EOF")));
    EXPECT_TRUE(com::toBool(com::getProperty(rs, "BOF")));
    try {
        field0(rs);
        FAIL() << "field of an empty recordset was read";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.number(), hostsys::err::NoCurrentRecord);
        EXPECT_FALSE(e.description().empty());
    }
}

TEST_P(ConnectionTest, ValuesArriveAsAutomationTypes) {
    hostsys::prepareHostDatabase(context_);
    com::ObjectPtr rs = execReturnRS(context_, "SELECT 1, 2.5, NULL, 'x', 3000000000");
    auto at = [&](std::int32_t i) {
        return com::getProperty(com::getProperty(rs, "Fields", {com::Arg(i)}).objectOrNull(), "Value");
    };
    EXPECT_EQ(at(0), com::Variant(std::int32_t{1}));
    EXPECT_EQ(at(1), com::Variant(2.5));
    EXPECT_TRUE(at(2).isNull());
    EXPECT_EQ(at(3), com::Variant("x"));
    EXPECT_EQ(at(4), com::Variant(3000000000.0));
    if (!sqlite()) {
        // Dates and booleans, read the same whatever date style the session starts in.
        const bool hasOptions = context_.find("options=") != std::string::npos;
        const char* glue = hasOptions ? "%20" : context_.find('?') == std::string::npos ? "?options=" : "&options=";
        std::string german = context_ + glue + "-cDateStyle%3DGerman";
        rs = execReturnRS(german, "SELECT TIMESTAMP '2004-01-05 13:45:00', DATE '2005-06-30', true");
        EXPECT_EQ(at(0), com::Variant::date(*com::makeOleDate(2004, 1, 5, 13, 45, 0)));
        EXPECT_EQ(at(1), com::Variant::date(*com::makeOleDate(2005, 6, 30)));
        EXPECT_EQ(at(2), com::Variant::boolean(true));
    }
}

TEST_P(ConnectionTest, FailingQueriesRaiseOleDbNumbers) {
    hostsys::prepareHostDatabase(context_);
    struct Case {
        const char* sql;
        std::int32_t number;
    } cases[] = {
        {"select FValue from t_nosuchtable", hostsys::err::NoTable},
        {"selec FValue from t_systemprofile", hostsys::err::ErrorsInCommand},
        // A second statement is refused, not run.
        {"select 1; drop table t_systemprofile", hostsys::err::ErrorsInCommand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            execReturnRS(context_, c.sql);
            ADD_FAILURE() << "query ran";
        } catch (const com::AutomationError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.source(), "orvqelconnection.connection");
            EXPECT_NE(e.description().find("执行查询失败"), std::string::npos) << e.description();
        }
    }
    EXPECT_EQ(count("t_systemprofile"), 1);
}

// PostgreSQL errors are told by what they are (their SQLSTATE), in the system's own
// words: a text the database cannot hold is not blamed on the dates.
TEST_P(ConnectionTest, PostgresErrorsAreToldByTheirKind) {
    if (sqlite()) GTEST_SKIP() << "SQLSTATEs are PostgreSQL's";
    struct Case {
        const char* sql;
        std::int32_t number;
        const char* description;
    } cases[] = {
        {"select '2024-13-45'::timestamp", hostsys::err::CantConvertValue, "执行查询失败：数据类型不匹配"},  // 22008
        {"select 'no date'::timestamp", hostsys::err::CantConvertValue, "执行查询失败：数据类型不匹配"},     // 22007
        {"select 1000::numeric(2,0)", hostsys::err::DataOverflow, "执行查询失败：数值超出范围"},             // 22003
        {"select 'abc'::numeric", hostsys::err::DataOverflow, "执行查询失败：数值超出范围"},                 // 22P02
        {"select convert_from('\\xff'::bytea, 'UTF8')", hostsys::err::ErrorsOccurred,
         "执行查询失败：文本含有数据库无法保存的字符"},                      // 22021
        {"select 1/0", hostsys::err::Fail, "执行查询失败：数据库操作失败"},  // 22012
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            execReturnRS(context_, c.sql);
            ADD_FAILURE() << "query ran";
        } catch (const com::AutomationError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.description(), c.description);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConnectionTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

// The pool must not go on serving a file that was deleted or replaced under it.
TEST(ConnectionPoolTest, PooledConnectionFollowsAReplacedSqliteFile) {
    TempDir dir;
    std::string path = (dir.path() / "host.db").string();
    std::string context = "sqlite:" + path;
    hostsys::prepareHostDatabase(context);
    EXPECT_EQ(field0(execReturnRS(context, kFlagQuery)), com::Variant("0"));

    std::filesystem::remove(path);
    EXPECT_EQ(errorNumberOf([&] { execReturnRS(context, kFlagQuery); }), hostsys::err::Fail);
    EXPECT_FALSE(std::filesystem::exists(path)) << "a query made a new empty database";

    hostsys::prepareHostDatabase(context);
    hostsys::setEditionFlag(context, true);
    EXPECT_EQ(field0(execReturnRS(context, kFlagQuery)), com::Variant("1"));
    hostsys::sql::closePooledConnections();
}

// The same when the connection has served many reads since it last looked at the file
// (the news then comes from the kernel's watch alone), for every way a file loses its
// name, and after changes that keep the file where it is.
TEST(ConnectionPoolTest, ALongUsedConnectionNoticesTheFileLeavingItsName) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path& db, const fs::path& dir)> change;
        const char* after;  // the flag the next read gives; nullptr: the read fails
    } cases[] = {
        {"deleted", [](const fs::path& db, const fs::path&) { fs::remove(db); }, nullptr},
        {"renamed away", [](const fs::path& db, const fs::path& dir) { fs::rename(db, dir / "moved.db"); }, nullptr},
        {"replaced by a rename over it",
         [](const fs::path& db, const fs::path& dir) {
             // As a restore does it: the file and its log both replaced.
             fs::rename(dir / "other.db", db);
             fs::remove(db.string() + "-wal");
             fs::remove(db.string() + "-shm");
         },
         "1"},
        {"permissions changed, file kept",
         [](const fs::path& db, const fs::path&) {
             fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
         },
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A second database whose flag is set, closed (so whole in its one file) before
        // the first is opened.
        std::string other = "sqlite:" + (dir.path() / "other.db").string();
        hostsys::prepareHostDatabase(other);
        hostsys::setEditionFlag(other, true);
        hostsys::sql::closePooledConnections();
        fs::path db = dir.path() / "host.db";
        std::string context = "sqlite:" + db.string();
        hostsys::prepareHostDatabase(context);
        for (int i = 0; i < 50; ++i) ASSERT_EQ(field0(execReturnRS(context, kFlagQuery)), com::Variant("0"));
        c.change(db, dir.path());
        if (c.after) {
            EXPECT_EQ(field0(execReturnRS(context, kFlagQuery)), com::Variant(c.after));
            // And a later change is still noticed.
            fs::remove(db);
            EXPECT_EQ(errorNumberOf([&] { execReturnRS(context, kFlagQuery); }), hostsys::err::Fail);
        } else {
            EXPECT_EQ(errorNumberOf([&] { execReturnRS(context, kFlagQuery); }), hostsys::err::Fail);
        }
        EXPECT_FALSE(fs::exists(db)) << "a query made a new empty database";
        hostsys::sql::closePooledConnections();
    }
}

// Context strings that name no usable database: an automation error with a number and a
// Chinese text, never the context string or a part of it, and nothing made on disk.
TEST(ConnectionContextTest, UnusableDatabasesRaiseWithoutNamingThem) {
    TempDir dir;
    std::string notADb = (dir.path() / "notes.txt").string();
    std::ofstream(notADb) << "this is not a database file, just some text that is long enough to have a header\n";
    std::string missing = (dir.path() / "missing" / "host.db").string();
    std::string missingFile = (dir.path() / "host-secret.db").string();

    struct Case {
        std::string context;
        std::string secret;  // a part of the context string that must not show
        std::int32_t number;
    } cases[] = {
        {"sqlite:" + missing, dir.path().string(), hostsys::err::Fail},
        {"sqlite:" + missingFile, "host-secret", hostsys::err::Fail},
        {"sqlite:" + dir.path().string(), dir.path().string(), hostsys::err::Fail},
        {"sqlite:" + notADb, "notes.txt", hostsys::err::Fail},
        {"sqlite:", "sqlite:", hostsys::err::Fail},
        {"mysql://admin:hunter2@db.example/host", "hunter2", hostsys::err::Fail},
        {"", "", hostsys::err::Fail},
        // Nothing listens on port 1 of the loopback address.
        {"postgresql://qeluser:s3cr3tpw@127.0.0.1:1/hostdb", "s3cr3tpw", hostsys::err::Fail},
        {"postgresql://qeluser@127.0.0.1:1/hostdb", "qeluser", hostsys::err::Fail},
        {"postgresql://[broken", "broken", hostsys::err::Fail},
    };
    // Every server that takes a context string, and the host set-up.
    const std::pair<const char*, std::function<void(const std::string&)>> operations[] = {
        {"ExecReturnRS", [](const std::string& ctx) { execReturnRS(ctx, kFlagQuery); }},
        {"SaveInitial",
         [](const std::string& ctx) {
             com::Variant records(nvx::Vector::create()), message("");
             com::callMethod(com::createObject("OrvQelImport.SaveInitialData"), "SaveInitial",
                             {com::Arg(ctx), com::Arg::byRef(records), com::Arg::byRef(message)});
         }},
        {"editionFlag", [](const std::string& ctx) { hostsys::editionFlag(ctx); }},
        {"setEditionFlag", [](const std::string& ctx) { hostsys::setEditionFlag(ctx, true); }},
    };
    for (const Case& c : cases) {
        for (const auto& [name, operation] : operations) {
            SCOPED_TRACE(c.context + " " + name);
            testing::internal::CaptureStderr();
            try {
                operation(c.context);
                ADD_FAILURE() << "ran";
            } catch (const com::AutomationError& e) {
                EXPECT_EQ(e.number(), c.number);
                EXPECT_FALSE(e.description().empty());
                if (!c.secret.empty()) {
                    EXPECT_EQ(e.description().find(c.secret), std::string::npos) << e.description();
                    EXPECT_EQ(e.source().find(c.secret), std::string::npos) << e.source();
                }
            }
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(missingFile));
}

// A server that asks for a password: libpq takes it from PGPASSWORD (or the password
// file, or the URI); a login that fails, and any later error, never shows it.
TEST(ConnectionPasswordTest, PasswordComesFromTheEnvironmentAndNeverShows) {
    const char* uriEnv = std::getenv("QEL_TEST_PG_PW_URI");
    const char* passwordEnv = std::getenv("QEL_TEST_PG_PASSWORD");
    if (!uriEnv || !passwordEnv)
        GTEST_SKIP() << "QEL_TEST_PG_PW_URI is not set; run the tests under scripts/with-postgres.sh";
    const std::string uri = uriEnv, password = passwordEnv;
    auto withPassword = [&](const std::string& pw) {
        std::string u = uri;
        u.replace(u.find("qel_pw@"), 7, "qel_pw:" + pw + "@");
        return u;
    };
    EnvGuard noPassword("PGPASSWORD", nullptr);
    EnvGuard noPasswordFile("PGPASSFILE", "/nonexistent/qel-pgpass");
    auto expectRefused = [&](const std::string& context, std::int32_t number, const std::string& secret) {
        hostsys::sql::closePooledConnections();
        try {
            execReturnRS(context, "SELECT 1");
            ADD_FAILURE() << "logged in";
        } catch (const com::AutomationError& e) {
            EXPECT_EQ(e.number(), number);
            EXPECT_EQ(e.description().find(secret), std::string::npos) << e.description();
        }
    };
    expectRefused(uri, hostsys::err::AuthFailed, "qel_pw");
    expectRefused(withPassword("wrong-" + password), hostsys::err::Fail, password);

    {
        EnvGuard given("PGPASSWORD", password.c_str());
        hostsys::sql::closePooledConnections();
        EXPECT_EQ(field0(execReturnRS(uri, "SELECT 1")), com::Variant(std::int32_t{1}));
    }
    // In the URI it works too, and an error of a query on that connection does not
    // repeat it.
    hostsys::sql::closePooledConnections();
    std::string inline_ = withPassword(password);
    EXPECT_EQ(field0(execReturnRS(inline_, "SELECT 1")), com::Variant(std::int32_t{1}));
    try {
        execReturnRS(inline_, "SELECT * FROM t_nosuchtable");
        ADD_FAILURE() << "query ran";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.number(), hostsys::err::NoTable);
        EXPECT_EQ(e.description().find(password), std::string::npos) << e.description();
        EXPECT_EQ(e.source().find(password), std::string::npos) << e.source();
    }
    hostsys::sql::closePooledConnections();
}

TEST(ConnectionContextTest, UnknownMembersAndProgIdsRaise) {
    hostsys::registerClasses();
    for (const char* progId : {"Dovrin.Tallyset", "orvqelconnection.connection", "OrvQelImport.SaveBasePriceTable",
                               "OrvQelImport.SaveInitialData", "OrvQelImport.SaveCheckData", "ZUBEL.ZUF"}) {
        SCOPED_TRACE(progId);
        com::ObjectPtr obj = com::createObject(progId);
        EXPECT_EQ(errorNumberOf([&] { com::callMethod(obj, "NoSuchMember"); }), com::err::MemberNotFound);
    }
    EXPECT_EQ(errorNumberOf([] { com::createObject("orvqelconnection.nosuchclass"); }), com::err::CannotCreateObject);
    // The save services answer to their own member only.
    com::ObjectPtr save = com::createObject("OrvQelImport.SaveInitialData");
    EXPECT_EQ(errorNumberOf([&] { save->getIdsOfNames("SaveBasePrice"); }), com::err::MemberNotFound);
}

}  // namespace
}  // namespace hostsys_test
