// Where the host client keeps its database when none is named (what `make run` uses),
// and how it names a database to the user (--where): never with a user or password.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "EnvGuard.h"
#include "HostSetup.h"

namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        path_ = fs::temp_directory_path() / ("qel-hostsetup-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(DefaultDatabase, LivesInTheUsersDataFolderWhichIsMadeWhenMissing) {
    TempDir tmp;
    const std::string home = (tmp.path() / "home").string();
    const std::string xdg = (tmp.path() / "xdg" / "deeper").string();
    const std::string scratch = (tmp.path() / "tmp").string();
    fs::create_directories(scratch);
    EnvGuard t("TMPDIR", scratch.c_str());
    struct Case {
        const char* kind;
        const char* xdgDataHome;
        const char* home;
        fs::path expected;
    } cases[] = {
        {"XDG_DATA_HOME", xdg.c_str(), home.c_str(), fs::path(xdg) / "qelimport" / "host.db"},
        {"XDG_DATA_HOME empty", "", home.c_str(), fs::path(home) / ".local/share/qelimport/host.db"},
        {"HOME only", nullptr, home.c_str(), fs::path(home) / ".local/share/qelimport/host.db"},
        {"neither", nullptr, nullptr, fs::path(scratch) / "qelimport" / "host.db"},
    };
    for (const Case& c : cases) {
        EnvGuard x("XDG_DATA_HOME", c.xdgDataHome);
        EnvGuard h("HOME", c.home);
        const std::string path = app::defaultDatabasePath();
        EXPECT_EQ(path, c.expected.string()) << c.kind;
        EXPECT_TRUE(fs::is_directory(c.expected.parent_path())) << c.kind;
        EXPECT_FALSE(fs::exists(c.expected)) << c.kind << ": the database itself is made by the set-up";
        EXPECT_EQ(app::contextFor(""), "sqlite:" + path) << c.kind;
    }
}

TEST(DescribeDatabase, NamesWhereTheDatabaseIsAndNoCredentials) {
    struct Case {
        const char* context;
        const char* shown;
    } cases[] = {
        {"sqlite:clerk/qelimport/host.db", "SQLite clerk/qelimport/host.db"},
        {"postgresql://db.local/host", "PostgreSQL db.local/host"},
        {"postgresql://clerk@db.local:5433/host", "PostgreSQL db.local:5433/host"},
        {"postgres://clerk:secret@db.local/host", "PostgreSQL db.local/host"},
        {"postgresql://cl%40erk@db.local/host?sslmode=require", "PostgreSQL db.local/host"},
        {"postgresql://clerk@db.local/host?user=clerk&application_name=a@b", "PostgreSQL db.local/host"},
        {"postgresql://db.local?user=a@b", "PostgreSQL db.local"},
        {"postgresql://clerk@h1:5432,h2:5433/host", "PostgreSQL h1:5432,h2:5433/host"},
        {"postgresql:///host", "PostgreSQL /host"},
        {"host=db.local user=clerk dbname=host", "PostgreSQL host=db.local dbname=host"},
        {"dbname = host  user = 'cl erk' port=5433", "PostgreSQL dbname=host port=5433"},
        {"user='a\\' host=x' host=db.local", "PostgreSQL host=db.local"},
        {"service=shop sslmode=require", "PostgreSQL service=shop"},
        {"user=clerk", "PostgreSQL "},
        // The prefix in any letter case, as the host reads it.
        {"SQLITE:/srv/host.db", "SQLite /srv/host.db"},
        {"PostgreSQL://db.local/host", "PostgreSQL db.local/host"},
    };
    for (const Case& c : cases) EXPECT_EQ(app::describeDatabase(c.context), c.shown) << c.context;
    // What the host cannot read is no database to describe.
    for (const char* bad : {"sqlite:", "SQLite:", "host.db", "mysql://db.local/host", "/srv/host.db", ""})
        EXPECT_EQ(app::describeDatabase(bad), std::nullopt) << bad;
    EXPECT_EQ(app::sqlitePathOf("Sqlite:/srv/host.db"), "/srv/host.db");
    EXPECT_EQ(app::sqlitePathOf("postgresql://db.local/host"), std::nullopt);
}

}  // namespace
