// The host client's command line: arguments decoded by the locale's code set, database
// URIs that carry a password refused without repeating them, and batch messages once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "CommandLineText.h"
#include "EnvGuard.h"
#include "Options.h"
#include "batch/BatchDriver.h"
#include "hostsys/DatabaseUri.h"

namespace {

// Covers the path of a command line from raw bytes to usable options: choosing the code set from
// the locale, decoding each argument by it, and refusing a database URI that carries a password. A
// last test covers the rule by which a message box counts as a repeat of the one before. Refusals
// matter as much as successes here: an error has to name the option or position at fault, and must
// not repeat a password.
TEST(CommandLineText, DecodesByTheCodeSetAndRefusesWhatIsNoTextInIt) {
    // No text means the bytes are refused as a whole, not repaired. In the GB code sets C5 CC is 盘
    // and B5 E3 is 点, so a lone C5 is half a character. An unknown code set falls back to UTF-8,
    // where C5 CC is malformed.
    struct Case {
        const char* bytes;
        const char* codeSet;
        std::optional<std::string> text;
    } cases[] = {
        {"k=PD-001", "UTF-8", "k=PD-001"},
        {"盘点单号=PD", "UTF-8", "盘点单号=PD"},
        {"k=\xff", "UTF-8", std::nullopt},
        {"\xc0\xaf", "UTF-8", std::nullopt},      // an overlong "/"
        {"\xed\xa0\x80", "UTF-8", std::nullopt},  // a lone surrogate
        {"ab\xe5\x95", "UTF-8", std::nullopt},    // cut off inside a character
        {"\xc5\xcc\xb5\xe3=PD", "GB18030", "盘点=PD"},
        {"\x81\x30\x81\x30", "GB18030", "\u0080"},  // four-byte form
        {"\xc5\xcc\xb5\xe3", "GBK", "盘点"},
        {"\xff", "GB18030", std::nullopt},
        {"\xc5", "GB18030", std::nullopt},
        {"plain", "NO-SUCH-CODESET", "plain"},
        {"盘点", "NO-SUCH-CODESET", "盘点"},  // unknown: read as UTF-8
        {"\xc5\xcc", "NO-SUCH-CODESET", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codeSet) + " " + c.bytes);
        EXPECT_EQ(app::decodeText(c.bytes, c.codeSet), c.text);
    }
}

TEST(CommandLineText, TheCodeSetComesFromTheLocaleThatDecidesCharacters) {
    // LC_ALL outranks LC_CTYPE, which outranks LANG. The code set is the part after the dot,
    // without a modifier: zh_CN.GBK@stroke gives GBK. A locale that names none, such as C, counts
    // as UTF-8.
    struct Case {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        const char* codeSet;
    } cases[] = {
        {nullptr, nullptr, "zh_CN.GB18030", "GB18030"},
        {nullptr, nullptr, "zh_CN.GBK@stroke", "GBK"},
        {nullptr, "zh_CN.GB18030", "en_US.UTF-8", "GB18030"},
        {"C.UTF-8", "zh_CN.GB18030", nullptr, "UTF-8"},
        {nullptr, nullptr, "C", "UTF-8"},
        {nullptr, nullptr, nullptr, "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeSet);
        // All three variables are put under guard in every case, so the locale of the machine
        // running the test cannot decide the result.
        EnvGuard all("LC_ALL", c.lcAll), ctype("LC_CTYPE", c.lcCtype), lang("LANG", c.lang);
        EXPECT_EQ(app::localeCodeSet(), c.codeSet);
    }
}

TEST(CommandLineText, AnArgumentThatDoesNotDecodeIsNamedByItsOption) {
    // args is taken by value so that data() gives the writable pointers argv needs, alive until
    // the call returns.
    auto decode = [](std::vector<std::string> args) {
        std::vector<char*> argv{const_cast<char*>("qelimport")};
        for (std::string& a : args) argv.push_back(a.data());
        return app::decodeCommandLine(static_cast<int>(argv.size()), argv.data(), "UTF-8");
    };
    app::DecodedCommandLine ok = decode({"--batch", "--extend", "盘点单号=PD", "--file", "a.xls"});
    EXPECT_EQ(ok.error, "");
    EXPECT_EQ(ok.args, (std::vector<std::string>{"--batch", "--extend", "盘点单号=PD", "--file", "a.xls"}));

    // One bad value empties the whole argument list, including the arguments that did decode.
    app::DecodedCommandLine bad = decode({"--batch", "--extend", "k=\xff", "--file", "a.xls"});
    EXPECT_EQ(bad.error, "the value of --extend is not valid text in the locale's code set (UTF-8)");
    EXPECT_TRUE(bad.args.empty());
    // No option precedes the bad bytes, so the position is reported, counted from 1 after the
    // program name: gsp is 1.
    EXPECT_EQ(decode({"gsp", "\xff"}).error, "argument 2 is not valid text in the locale's code set (UTF-8)");
}

TEST(DatabaseUri, APasswordIsFoundWhereverLibpqWouldTakeItFrom) {
    // Query keys are compared after percent-decoding: %77 is w, so pass%77ord is password. A URI
    // too broken to parse still counts when a password can be seen in it, while passfile names a
    // file and a sqlite path may contain a colon and an at sign.
    struct Case {
        const char* uri;
        bool password;
    } cases[] = {
        {"postgresql://user:PW@host/db", true},
        {"postgres://user:@host:5432/db", false},  // an empty password is none
        {"postgresql://user@host/db?password=PW", true},
        {"postgresql://user@host/db?sslmode=require&password=PW", true},
        {"postgresql://user@host/db?pass%77ord=PW", true},
        {"postgresql://user:PW@[broken", true},
        {"host=db.local user=clerk password=PW dbname=host", true},
        {"host=db.local password = 'P W'", true},
        {"postgresql://user@host:5432/db", false},
        {"postgresql://user@host/db?passfile=pgpass.conf", false},
        {"postgresql:///db?host=/run/postgresql", false},
        {"host=db.local user=clerk dbname=host", false},
        {"sqlite:data/pass:word@x.db", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hostsys::namesPassword(c.uri), c.password) << c.uri;
}

TEST(Options, ADatabaseUriWithAPasswordIsRefusedWithoutRepeatingIt) {
    for (const char* uri : {"postgresql://clerk:s3cr3t@db/host", "postgresql://clerk@db/host?password=s3cr3t",
                            "host=db password=s3cr3t"}) {
        for (std::vector<std::string> args :
             {std::vector<std::string>{"--where", "--db", uri}, std::vector<std::string>{"gsp", "show", "--db", uri},
              std::vector<std::string>{"--batch", "--file", "a.xls", "--db", uri}}) {
            SCOPED_TRACE(args[0] + " " + uri);
            app::ParseResult r = app::parseOptions(args);
            EXPECT_FALSE(r.options);
            EXPECT_NE(r.error.find("PGPASSWORD"), std::string::npos) << r.error;
            EXPECT_NE(r.error.find("~/.pgpass"), std::string::npos) << r.error;
            EXPECT_EQ(r.error.find("s3cr3t"), std::string::npos) << r.error;
            // The first "db" in the message must be the one in "db:". Were the URI's host or its
            // "/db" quoted earlier, the two positions would differ.
            EXPECT_EQ(r.error.find("db"), r.error.find("db:"));  // only the option's own name
        }
    }
    app::ParseResult fine = app::parseOptions({"--where", "--db", "postgresql://clerk@db/host"});
    ASSERT_TRUE(fine.options);
    EXPECT_EQ(fine.options->db, "postgresql://clerk@db/host");
}

TEST(BatchMessages, ABoxThatRepeatsTheOneBeforeIsARepeat) {
    const std::string detailed = batch::asLines(
        "打开EXCEL文件错误，请检查文件路径与文件类型。\r\n错误号：1004\r\n错误描述：找不到文件“/a.xls”。");
    EXPECT_TRUE(batch::isRepeat(batch::asLines("打开EXCEL文件错误，请检查文件路径与文件类型。"), detailed));
    EXPECT_TRUE(batch::isRepeat(detailed, detailed));
    EXPECT_FALSE(batch::isRepeat(batch::asLines("打开EXCEL文件错误"), detailed));  // part of a line only
    EXPECT_FALSE(batch::isRepeat(batch::asLines("错误号：1004\r\n另一行"), detailed));
    EXPECT_FALSE(batch::isRepeat(detailed, ""));
}

}  // namespace
