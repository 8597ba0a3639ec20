#pragma once
// A host database per test, SQLite or PostgreSQL. SQLite: a file in a fresh temporary
// directory. PostgreSQL: a fresh database on the server that QEL_TEST_PG_URI names (see
// scripts/with-postgres.sh); without QEL_TEST_PG_URI those tests are skipped. A database,
// not a schema: advisory locks and notification channels belong to a whole database, so
// tests running side by side in schemas of one database would wait on and wake each other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "com/Variant.h"
#include "hostsys/sql/ConnectionPool.h"
#include "hostsys/sql/Database.h"

namespace hostsys_test {

enum class Backend { Sqlite, Postgres };

inline void PrintTo(Backend b, std::ostream* os) { *os << (b == Backend::Sqlite ? "SQLite" : "PostgreSQL"); }

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// A fresh temporary directory, removed with the object.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qel-hostsys.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class HostDbTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Sqlite) {
            dir_.emplace();
            context_ = "sqlite:" + (dir_->path() / "host.db").string();
            return;
        }
        const char* uri = std::getenv("QEL_TEST_PG_URI");
        if (!uri || !*uri) GTEST_SKIP() << "QEL_TEST_PG_URI is not set; run the tests under scripts/with-postgres.sh";
        base_ = uri;
        static int counter = 0;
        database_ = "qel_t" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        hostsys::sql::connect(base_)->execute("CREATE DATABASE " + database_ + " TEMPLATE template0");
        context_ = withDatabase(base_, database_);
    }

    // The URI with its database name replaced: postgresql://user@host:port/NAME[?options].
    static std::string withDatabase(const std::string& uri, const std::string& name) {
        const std::size_t authority = uri.find("://");
        const std::size_t query = uri.find('?');
        const std::size_t path = uri.find('/', authority == std::string::npos ? 0 : authority + 3);
        const std::size_t end = query == std::string::npos ? uri.size() : query;
        const std::size_t at = path == std::string::npos || path > end ? end : path;
        return uri.substr(0, at) + "/" + name + uri.substr(end);
    }

    void TearDown() override {
        hostsys::sql::closePooledConnections();
        if (!database_.empty()) {
            try {
                hostsys::sql::connect(base_)->execute("DROP DATABASE " + database_ + " WITH (FORCE)");
            } catch (...) {}
            hostsys::sql::closePooledConnections();
        }
        dir_.reset();
    }

    bool sqlite() const { return GetParam() == Backend::Sqlite; }

    // Runs SQL on the test database directly, around the servers.
    void exec(std::string_view sql) { hostsys::sql::connect(context_, sqlite())->execute(sql); }
    hostsys::sql::ResultSet query(std::string_view sql) {
        return hostsys::sql::connect(context_, sqlite())->prepare(sql)->query({});
    }
    std::int64_t count(std::string_view table) {
        auto rs = query("SELECT COUNT(*) FROM " + std::string(table));
        return static_cast<std::int64_t>(com::toDouble(rs.rows.at(0).at(0)));
    }

    std::string context_;
    std::optional<TempDir> dir_;

private:
    std::string base_, database_;
};

}  // namespace hostsys_test
