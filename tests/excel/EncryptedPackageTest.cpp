// Packages encrypted with a password: those of the default password open without asking,
// by either kind of encryption; any other password keeps the password message. The
// committed packages are made by tests/excel/formats/make_encrypted.py; the corpus's, made
// by other writers with the password "password", check the decryption against theirs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "excel/SpreadsheetRegistration.h"
#include "excel/cells/ReadError.h"
#include "excel/encryption/EncryptedPackage.h"
#include "excel/xlsx/XlsxReader.h"
#include "excel/zipxml/ZipArchive.h"

#include "WorkbookDump.h"

namespace fs = std::filesystem;
using com::Arg;
using com::Variant;

namespace {

const fs::path kFormats = fs::path(QEL_FIXTURES_DIR).parent_path() / "formats";
const fs::path kModernCorpus = QEL_MODERN_CORPUS_DIR;

std::vector<std::uint8_t> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every sheet's name and cells, as the book holds them.
std::string contents(const book::Book& b) {
    std::string out;
    for (std::size_t i = 0; i < b.sheetCount(); ++i) {
        const cells::Sheet& sh = b.sheet(i);
        out += "[" + sh.name() + "]";
        for (const cells::StoredCell& c : sh.cells()) {
            cells::CellValue v = sh.cell(c.row() + 1, c.column() + 1);
            out += std::to_string(c.key) + "=" +
                (v.kind == cells::CellKind::Text ? std::string(v.text) : std::to_string(c.lo) + ":" + std::to_string(c.hi)) +
                ";";
        }
    }
    return out;
}

std::string readPlain(const std::vector<std::uint8_t>& package) {
    zipxml::ZipArchive archive(package);
    return contents(*xlsx::read(archive));
}

using excel_test::openError;

class EncryptedPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { excel::registerClasses(); }
};

TEST_F(EncryptedPackage, TheDefaultPasswordOpensBothKindsWithoutAsking) {
    const std::string plain = readPlain(bytesOf(kFormats / "values.xlsx"));
    for (const char* file : {"default_password_standard.xlsx", "default_password_agile.xlsx"}) {
        EXPECT_EQ(readPlain(encryption::decryptPackage(bytesOf(kFormats / file))), plain) << file;
        EXPECT_EQ(openError(kFormats / file), "opened") << file;
    }
    // As Excel writes a workbook that has only a password to modify.
    for (const char* file : {"edr-TestExcel_2040.xlsx", "edr-strict-TestExcel_2040.xlsx"}) {
        if (fs::exists(kModernCorpus / file)) {
            EXPECT_EQ(openError(kModernCorpus / file), "opened") << file;
        }
    }
}

TEST_F(EncryptedPackage, OtherPasswordsAndDamageAreRefusedClearly) {
    const std::string locked = "受密码保护，无法打开。", damaged = "已损坏，无法读取。";
    struct Case {
        fs::path path;
        std::string tail;
    } cases[] = {
        {kFormats / "other_password_agile.xlsx", locked},
        {kModernCorpus / "edr-standard_AES128_SHA1_ECB_pwd_password.xlsx", locked},
        {kModernCorpus / "edr-agile_AES256_SHA512_CBC_pwd_password.xlsx", locked},
        {kModernCorpus / "edr-agile_DES_MD5_CBC_pwd_password.xlsx", locked},  // a cipher we do not read
        {kFormats / "spin_count_beyond_any.xlsx", damaged},                   // refused before any hashing
        {kFormats / "package_shorter_than_it_says.xlsx", damaged},
        {kFormats / "integrity_broken_agile.xlsx", damaged},  // one byte flipped, in a part never read
    };
    for (const Case& c : cases) {
        if (!fs::exists(c.path)) continue;  // the corpus is optional
        const bool book = c.tail == locked;
        EXPECT_EQ(openError(c.path), "1004 " + std::string(book ? "工作簿“" : "文件“") + c.path.string() + "”" + c.tail)
            << c.path;
    }
}

TEST_F(EncryptedPackage, TheIntegrityCheckComesAfterThePasswordsCheck) {
    // A package whose HMAC does not match is damaged, but only once the password has opened
    // it: with a wrong one it is refused for the password, as any other.
    const std::vector<std::uint8_t> file = bytesOf(kFormats / "integrity_broken_agile.xlsx");
    for (const std::string& password : {std::string(xls::kDefaultWorkbookPassword), std::string("别的密码")}) {
        try {
            encryption::decryptPackage(file, password);
            ADD_FAILURE() << "decrypted with " << password;
        } catch (const cells::ReadError& e) {
            EXPECT_EQ(e.kind(), password == "别的密码" ? cells::ErrorKind::PasswordProtected : cells::ErrorKind::Damaged)
                << password << ": " << e.what();
        }
    }
}

TEST_F(EncryptedPackage, OtherWritersPackagesDecryptWithTheirPassword) {
    // AES of every key size by either kind, SHA-1 to SHA-512 and MD5, transitional and strict:
    // given their password, they decrypt into packages that read. Other ciphers stay refused.
    if (!fs::exists(kModernCorpus)) GTEST_SKIP() << "no modern corpus";
    std::size_t opened = 0;
    for (const auto& e : fs::directory_iterator(kModernCorpus)) {
        const std::string name = e.path().filename().string();
        if (!name.ends_with("_pwd_password.xlsx")) continue;
        const bool aes = name.find("_AES") != std::string::npos;
        try {
            std::vector<std::uint8_t> package = encryption::decryptPackage(bytesOf(e.path()), "password");
            EXPECT_TRUE(aes) << name << " opened";
            EXPECT_NE(readPlain(package).find("]"), std::string::npos) << name;
            ++opened;
        } catch (const cells::ReadError& err) {
            EXPECT_FALSE(aes) << name << ": " << err.what();
            EXPECT_EQ(err.kind(), cells::ErrorKind::PasswordProtected) << name;
        }
    }
    EXPECT_GE(opened, 12u);
}

}  // namespace
