// Whole files through the reader: encryption, BIFF versions, and files that are not
// workbooks or are damaged. Corpus files are used where they exist.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "excel/xls/Bytes.h"
#include "excel/xls/CompoundFile.h"
#include "excel/xls/Decryptor.h"
#include "excel/xls/BiffWorkbook.h"
#include "excel/cells/ReadError.h"

namespace fs = std::filesystem;

namespace {

// Workbooks reach the reader in two ways here: by path through Workbook::open, or from memory
// through Workbook::fromBytes. Good files are checked by their sheets and cells, bad ones by the
// ErrorKind that failureOf catches. The BadFiles tests load the values.xls fixture with slurp and
// derive their inputs from it: layoutOf finds the bytes to patch, version4File wraps the same
// stream in another container, and the fixture's write puts results in a temporary directory.
// Tests on corpus files skip when a file is absent; those on fixtures do not.
const fs::path kFixtures = QEL_FIXTURES_DIR;
const fs::path kCorpus = QEL_CORPUS_DIR;

// A file that cannot be opened gives an empty vector, not an error, so a caller that indexes into
// the result has to check its size first.
std::vector<std::uint8_t> slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::string text(const cells::CellValue& v) { return std::string(v.text); }

#define REQUIRE_CORPUS(name) \
    if (!fs::exists(kCorpus / (name))) GTEST_SKIP() << "corpus file missing: " << (name)

cells::ErrorKind failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const cells::ReadError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no error raised";
    return cells::ErrorKind::TooLarge;
}

TEST(XlsFiles, EncryptedWorkbooksOpenWithTheirPasswordOnly) {
    // Each scheme once: RC4, RC4 CryptoAPI with a 40-bit key, XOR obfuscation (BIFF5).
    for (const char* name :
         {"edr-Test_git_issue_242_std_rc4_pwd_password.xls", "edr-Test_git_issue_477_crypto_keylength40.xls",
          "edr-Test_git_issue_242_xor_pwd_password.xls"}) {
        if (!fs::exists(kCorpus / name)) GTEST_SKIP() << "corpus file missing: " << name;
        auto wb = xls::BiffWorkbook::open((kCorpus / name).string(), "password");
        EXPECT_TRUE(wb->wasEncrypted()) << name;
        ASSERT_GE(wb->sheetCount(), 1u) << name;
        EXPECT_EQ(wb->sheet(0).name(), "Sheet1") << name;
        auto a1 = wb->sheet(0).cell(1, 1);
        if (a1.kind == cells::CellKind::Text)
            EXPECT_EQ(text(a1), "Password: password") << name;
        else
            EXPECT_EQ(a1.kind, cells::CellKind::Number) << name;
        // Without the password: refused as password-protected.
        EXPECT_EQ(failureOf([&] { xls::BiffWorkbook::open((kCorpus / name).string()); }), cells::ErrorKind::PasswordProtected)
            << name;
    }
}

TEST(XlsFiles, WriteProtectedWorkbooksOpenWithTheBuiltInPassword) {
    REQUIRE_CORPUS("edr-protectedsheet-xxx.xls");
    auto wb = xls::BiffWorkbook::open((kCorpus / "edr-protectedsheet-xxx.xls").string());
    EXPECT_TRUE(wb->wasEncrypted());
    ASSERT_GE(wb->sheetCount(), 1u);
    EXPECT_GT(wb->sheet(0).cells().size(), 0u);
}

TEST(XlsFiles, OldBiffVersionsReadAsOneSheetNamedAfterTheFile) {
    for (const char* name : {"edr-as3xls_BIFF2.xls", "edr-as3xls_BIFF3.xls", "xlrd-biff4_no_format_no_window2.xls"}) {
        if (!fs::exists(kCorpus / name)) GTEST_SKIP() << "corpus file missing: " << name;
        auto wb = xls::BiffWorkbook::open((kCorpus / name).string());
        ASSERT_EQ(wb->sheetCount(), 1u) << name;
        EXPECT_EQ(wb->sheet(0).name(), fs::path(name).stem().string());
        EXPECT_LT(wb->biffVersion(), 5);
        EXPECT_GT(wb->sheet(0).cells().size(), 0u) << name;
    }
}

TEST(XlsFiles, ErrorCellsAndZeroLengthText) {
    REQUIRE_CORPUS("edr-Test_git_issue_329_error.xls");
    auto wb = xls::BiffWorkbook::open((kCorpus / "edr-Test_git_issue_329_error.xls").string());
    bool sawError = false;
    for (const auto& c : wb->sheet(0).cells())
        if (c.kind() == cells::CellKind::Error) {
            sawError = true;
            EXPECT_TRUE(c.lo == 2000 || c.lo == 2007 || c.lo == 2015 || c.lo == 2023 || c.lo == 2029 || c.lo == 2036 ||
                        c.lo == 2042)
                << c.lo;
        }
    EXPECT_TRUE(sawError);
}

TEST(XlsFiles, ALongTextAcrossStringTableRecordsIsReadWhole) {
    // One CJK character and 4,200 emoji: a surrogate pair straddles a CONTINUE boundary.
    auto wb = xls::BiffWorkbook::open((kFixtures / "long_text.xls").string());
    std::string expected = "货";
    for (int i = 0; i < 4200; ++i) expected += "\xF0\x9F\x98\x80";
    EXPECT_EQ(text(wb->sheet(0).cell(2, 2)), expected);
}

TEST(XlsFiles, AWorksheetWithoutItsBofIsRead) {
    // make_fixtures.py cut the first sheet's BOF out and moved the second sheet's offset.
    auto wb = xls::BiffWorkbook::open((kFixtures / "no_sheet_bof.xls").string());
    ASSERT_EQ(wb->sheetCount(), 2u);
    EXPECT_EQ(wb->sheet(0).name(), "货品");
    EXPECT_EQ(text(wb->sheet(0).cell(1, 1)), "商品编号");
    EXPECT_EQ(wb->sheet(0).cell(1, 2).number, 12.5);
    EXPECT_EQ(text(wb->sheet(0).cell(2, 1)), "A001");
    EXPECT_EQ(text(wb->sheet(1).cell(1, 1)), "second");
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's files,
        // since TearDown deletes the whole directory.
        dir_ = fs::temp_directory_path() / ("qel_xls_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        fs::path p = dir_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a caller opens the path. An empty vector still creates a file, of length zero.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    fs::path dir_;
};

using BadFiles = TempDir;

// Offset of the FAT entry for a sector, and the start sector of the "Workbook" stream,
// read from a version 3 compound file.
struct Layout {
    // Byte offset of the first FAT sector; the entry for sector s is the four bytes at fatOffset +
    // 4 * s.
    std::size_t fatOffset;
    std::uint32_t workbookStart;
    // Byte offset of the 128-byte directory entry, whose start sector is at +116.
    std::size_t workbookEntry;
};
Layout layoutOf(const std::vector<std::uint8_t>& f) {
    std::uint32_t fat0 = xls::le32(&f[76]);
    std::uint32_t dir = xls::le32(&f[48]);
    // The header fills the first 512 bytes, so sector n begins at (n + 1) * 512: sector 0 at 512,
    // sector 1 at 1024.
    std::size_t dirOff = (dir + 1) * 512;
    // Only the first directory sector is searched, which holds four entries, so the stream must be
    // listed among them.
    for (std::size_t e = dirOff; e < dirOff + 512; e += 128) {
        // Names are UTF-16LE, so the second letter is at byte 2. Type 2 at byte 66 marks a stream,
        // as opposed to a storage or the root.
        if (f[e] == 'W' && f[e + 2] == 'o' && f[e + 66] == 2) return {(fat0 + 1) * 512, xls::le32(&f[e + 116]), e};
    }
    ADD_FAILURE() << "no Workbook entry";
    return {};
}

// A version 4 compound file (4096-byte sectors) around a workbook stream: no corpus
// file has one, and a version 3 file cannot show that the sector size is honoured.
std::vector<std::uint8_t> version4File(const std::vector<std::uint8_t>& stream) {
    constexpr std::size_t S = 4096;
    // Rounds up to whole sectors: 4097 bytes need two.
    const std::size_t n = (stream.size() + S - 1) / S;
    // The header takes one sector's space, then come sector 0 (FAT), sector 1 (directory) and the
    // stream from sector 2 on. The zero fill also pads the stream's last sector.
    std::vector<std::uint8_t> f(S * (3 + n), 0);
    const std::uint8_t sig[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(sig), std::end(sig), f.begin());
    auto p16 = [&](std::size_t at, std::uint16_t v) {
        f[at] = v & 0xFF;
        f[at + 1] = v >> 8;
    };
    p16(24, 0x3E);
    p16(26, 4);
    p16(28, 0xFFFE);
    // The sector size is stored as a shift, 1 << 12 = 4096, and must agree with S.
    p16(30, 12);
    p16(32, 6);
    xls::put32(&f[40], 1);           // directory sectors
    xls::put32(&f[44], 1);           // FAT sectors
    xls::put32(&f[48], 1);           // first directory sector
    // Streams shorter than this belong in the mini stream, which this file lacks, so the stream
    // passed in must have at least 4096 bytes.
    xls::put32(&f[56], 4096);        // mini stream cutoff
    xls::put32(&f[60], 0xFFFFFFFE);  // no mini FAT
    xls::put32(&f[68], 0xFFFFFFFE);  // no DIFAT sectors
    // The first slot names sector 0 as the FAT; the other 108 are marked free.
    for (std::size_t i = 0; i < 109; ++i) xls::put32(&f[76 + 4 * i], i == 0 ? 0 : 0xFFFFFFFF);
    std::uint8_t* fat = &f[S];
    // One FAT sector has 1024 entries. Two go to the FAT and the directory, so the stream may take
    // at most 1022 sectors.
    for (std::size_t i = 0; i < S / 4; ++i) xls::put32(fat + 4 * i, 0xFFFFFFFF);
    xls::put32(fat, 0xFFFFFFFD);
    xls::put32(fat + 4, 0xFFFFFFFE);
    // Chains the stream's sectors in order. With n = 3, entries 2, 3 and 4 hold 3, 4 and the
    // end-of-chain mark.
    for (std::size_t i = 0; i < n; ++i)
        xls::put32(fat + 4 * (2 + i), i + 1 < n ? static_cast<std::uint32_t>(3 + i) : 0xFFFFFFFE);
    auto entry = [&](std::size_t index, const std::u16string& name, std::uint8_t type, std::uint32_t child,
                     std::uint32_t start, std::uint64_t size) {
        std::uint8_t* e = &f[2 * S + 128 * index];
        for (std::size_t i = 0; i < name.size(); ++i) {
            e[2 * i] = static_cast<std::uint8_t>(name[i]);
            e[2 * i + 1] = static_cast<std::uint8_t>(name[i] >> 8);
        }
        // The length is in bytes and counts the terminating null: "WORKBOOK" gives 2 * 9 = 18.
        e[64] = static_cast<std::uint8_t>(2 * (name.size() + 1));
        e[66] = type;
        e[67] = 1;
        xls::put32(e + 68, 0xFFFFFFFF);
        xls::put32(e + 72, 0xFFFFFFFF);
        xls::put32(e + 76, child);
        xls::put32(e + 116, start);
        xls::put32(e + 120, static_cast<std::uint32_t>(size));
        xls::put32(e + 124, static_cast<std::uint32_t>(size >> 32));
    };
    entry(0, u"Root Entry", 5, 1, 0xFFFFFFFE, 0);
    entry(1, u"WORKBOOK", 2, 0xFFFFFFFF, 2, stream.size());  // names compare without case
    // Sector 2 begins at (2 + 1) * S, which matches the start sector given in the entry above.
    std::copy(stream.begin(), stream.end(), f.begin() + 3 * S);
    return f;
}

TEST_F(BadFiles, Version4CompoundFilesRead) {
    auto good = slurp(kFixtures / "values.xls");
    xls::CompoundFile cf(good);
    auto stream = cf.readRootStream({"Workbook"});
    ASSERT_TRUE(stream);
    auto v4 = version4File(*stream);
    fs::path p = write("v4.xls", v4);
    auto wb = xls::BiffWorkbook::open(p.string());
    auto ref = xls::BiffWorkbook::fromBytes(good);
    ASSERT_EQ(wb->sheetCount(), ref->sheetCount());
    EXPECT_EQ(wb->sheet(0).cells().size(), ref->sheet(0).cells().size());
    EXPECT_EQ(std::string(wb->sheet(0).cell(2, 2).text), "铅笔");
    // The same container with a stream a byte longer than its chain: cut short.
    xls::put32(&v4[2 * 4096 + 128 + 120], static_cast<std::uint32_t>(((stream->size() + 4095) / 4096) * 4096 + 1));
    EXPECT_EQ(failureOf([&] { xls::BiffWorkbook::fromBytes(v4); }), cells::ErrorKind::Damaged);
}

TEST_F(BadFiles, EveryKindOfBadFileIsRefusedWithItsReason) {
    auto good = slurp(kFixtures / "values.xls");
    ASSERT_GT(good.size(), 1024u);
    Layout lay = layoutOf(good);

    auto loop = good;  // the stream's first sector points back at itself
    xls::put32(&loop[lay.fatOffset + 4 * lay.workbookStart], lay.workbookStart);
    auto outside = good;  // the stream starts far past the end of the file
    xls::put32(&outside[lay.workbookEntry + 116], 0x00FFFFFF);
    auto noBof = good;  // the stream does not begin with a BOF record
    noBof[(lay.workbookStart + 1) * 512] = 0x77;
    auto badSectors = good;
    badSectors[30] = 40;  // a sector shift that would overflow

    std::vector<std::uint8_t> text{'h', 'e', 'l', 'l', 'o', '\n'};
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        cells::ErrorKind kind;
    } cases[] = {
        {"empty.xls", {}, cells::ErrorKind::EmptyFile},
        {"text.xls", text, cells::ErrorKind::NotAWorkbook},
        {"header-only.xls", {good.begin(), good.begin() + 300}, cells::ErrorKind::Damaged},
        {"truncated.xls", {good.begin(), good.begin() + 1536}, cells::ErrorKind::Damaged},
        {"loop.xls", loop, cells::ErrorKind::Damaged},
        {"outside.xls", outside, cells::ErrorKind::Damaged},
        {"nobof.xls", noBof, cells::ErrorKind::NotAWorkbook},
        {"sectors.xls", badSectors, cells::ErrorKind::Damaged},
    };
    for (const Case& c : cases) {
        fs::path p = write(c.name, c.bytes);
        EXPECT_EQ(failureOf([&] { xls::BiffWorkbook::open(p.string()); }), c.kind) << c.name;
    }
    EXPECT_EQ(failureOf([&] { xls::BiffWorkbook::open((dir_ / "missing.xls").string()); }), cells::ErrorKind::FileNotFound);
    EXPECT_EQ(failureOf([&] { xls::BiffWorkbook::open(dir_.string()); }), cells::ErrorKind::NotAFile);
    fs::path fifo = dir_ / "pipe.xls";  // opened without waiting for a writer
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(failureOf([&] { xls::BiffWorkbook::open(fifo.string()); }), cells::ErrorKind::NotAFile);
}

TEST_F(BadFiles, AWorkbookCutShortIsRefusedOrComplete) {
    // A file cut anywhere is refused, unless all it lost is unused space (the tail of
    // its directory): it is never read as if the part that is there were all of it.
    auto good = slurp(kFixtures / "values.xls");
    auto full = xls::BiffWorkbook::fromBytes({good.data(), good.size()});
    auto sameCells = [](const xls::BiffWorkbook& a, const xls::BiffWorkbook& b) {
        if (a.sheetCount() != b.sheetCount()) return false;
        for (std::size_t i = 0; i < a.sheetCount(); ++i) {
            const auto &x = a.sheet(i).cells(), &y = b.sheet(i).cells();
            if (a.sheet(i).name() != b.sheet(i).name() || x.size() != y.size()) return false;
            for (std::size_t k = 0; k < x.size(); ++k)
                if (x[k].key != y[k].key || x[k].lo != y[k].lo || x[k].hi != y[k].hi) return false;
        }
        return true;
    };
    std::size_t refused = 0;
    for (std::size_t n = 1; n < good.size(); n += 37) {
        try {
            auto cut = xls::BiffWorkbook::fromBytes({good.data(), n});
            EXPECT_TRUE(sameCells(*cut, *full)) << "a workbook cut at " << n << " reads as another";
        } catch (const cells::ReadError& e) {
            ++refused;
            EXPECT_TRUE(e.kind() == cells::ErrorKind::Damaged || e.kind() == cells::ErrorKind::NotAWorkbook ||
                        e.kind() == cells::ErrorKind::NoWorkbookStream)
                << n << ": " << e.what();
        }
    }
    EXPECT_GT(refused, good.size() / 37 / 2);
}

}  // namespace
