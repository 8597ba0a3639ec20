// Cell records of a hand-made BIFF8 stream: one of each kind, and the awkward cases
// (a string result in a STRING record run on into CONTINUE, a cell written twice,
// cells out of order, an embedded chart, a sheet without its EOF).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "excel/xls/Bytes.h"
#include "excel/xls/BiffWorkbook.h"

namespace {

using Buf = std::vector<std::uint8_t>;

struct Stream {
    Buf bytes;
    void rec(std::uint16_t id, const Buf& body) {
        p16(bytes, id);
        p16(bytes, static_cast<std::uint16_t>(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    static void p16(Buf& b, std::uint32_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    static void p32(Buf& b, std::uint32_t v) {
        p16(b, v & 0xFFFF);
        p16(b, v >> 16);
    }
    static void pDouble(Buf& b, double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        p32(b, static_cast<std::uint32_t>(bits));
        p32(b, static_cast<std::uint32_t>(bits >> 32));
    }
    static Buf cell(std::uint16_t row, std::uint16_t col, std::uint16_t xf) {
        Buf b;
        p16(b, row);
        p16(b, col);
        p16(b, xf);
        return b;
    }
    static Buf bof(std::uint16_t type) {
        Buf b;
        p16(b, 0x0600);
        p16(b, type);
        b.resize(16, 0);
        return b;
    }
    static Buf wide(const std::u16string& s, bool count16 = true) {
        Buf b;
        if (count16)
            p16(b, static_cast<std::uint16_t>(s.size()));
        else
            b.push_back(static_cast<std::uint8_t>(s.size()));
        b.push_back(1);
        for (char16_t c : s) p16(b, c);
        return b;
    }
    static Buf concat(Buf a, const Buf& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    static Buf formula(std::uint16_t row, std::uint16_t col, std::uint16_t xf, const Buf& result8) {
        Buf b = concat(cell(row, col, xf), result8);
        p16(b, 0);  // flags
        p32(b, 0);  // chn
        p16(b, 0);  // no tokens
        return b;
    }
    static Buf special(std::uint8_t type, std::uint8_t value) { return {type, 0, value, 0, 0, 0, 0xFF, 0xFF}; }
};

std::unique_ptr<xls::BiffWorkbook> build() {
    Stream g;
    g.rec(0x0809, Stream::bof(0x0005));
    g.rec(0x0042, {0xB0, 0x04});  // CODEPAGE 1200
    Buf fmt;
    Stream::p16(fmt, 164);
    g.rec(0x041E, Stream::concat(fmt, Stream::wide(u"yyyy\"年\"m\"月\"")));
    Buf fmt2;
    Stream::p16(fmt2, 165);
    g.rec(0x041E, Stream::concat(fmt2, Stream::wide(u"0.00 \"d\"")));
    for (std::uint16_t f : {0, 14, 164, 165}) {  // XF 0..3
        Buf xf;
        Stream::p16(xf, 0);
        Stream::p16(xf, f);
        xf.resize(20, 0);
        g.rec(0x00E0, xf);
    }
    std::size_t boundAt[3];
    const std::u16string names[3] = {u"货品", u"Chart1", u"Second"};
    const std::uint8_t types[3] = {0, 2, 0};
    for (int i = 0; i < 3; ++i) {
        boundAt[i] = g.bytes.size() + 4;
        Buf b;
        Stream::p32(b, 0);
        b.push_back(0);
        b.push_back(types[i]);
        g.rec(0x0085, Stream::concat(b, Stream::wide(names[i], false)));
    }
    Buf sst;
    Stream::p32(sst, 2);
    Stream::p32(sst, 2);
    sst = Stream::concat(sst, Stream::wide(u"共享"));
    sst = Stream::concat(sst, Stream::wide(u"second"));
    g.rec(0x00FC, sst);
    g.rec(0x000A, {});

    auto patch = [&](int i) {
        std::uint32_t pos = static_cast<std::uint32_t>(g.bytes.size());
        for (int k = 0; k < 4; ++k) g.bytes[boundAt[i] + k] = static_cast<std::uint8_t>(pos >> (8 * k));
    };

    // Sheet 1 (no EOF at its end).
    patch(0);
    g.rec(0x0809, Stream::bof(0x0010));
    Buf labelSst = Stream::cell(0, 0, 0);
    Stream::p32(labelSst, 0);
    g.rec(0x00FD, labelSst);                                                      // A1 "共享"
    g.rec(0x0204, Stream::concat(Stream::cell(0, 1, 0), Stream::wide(u"标签")));  // B1 LABEL
    Buf number = Stream::cell(1, 0, 1);
    Stream::pDouble(number, 38533);
    g.rec(0x0203, number);  // A2 date (XF 1)
    Buf rk = Stream::cell(1, 1, 3);
    Stream::p32(rk, (1234u << 2) | 3);
    g.rec(0x027E, rk);  // B2 12.34, "0.00 d" no date
    Buf mulrk;
    Stream::p16(mulrk, 2);
    Stream::p16(mulrk, 0);
    for (std::uint32_t v : {7u, 8u}) {
        Stream::p16(mulrk, v == 8 ? 2 : 0);
        Stream::p32(mulrk, (v << 2) | 2);
    }
    Stream::p16(mulrk, 1);
    g.rec(0x00BD, mulrk);                                             // A3 7, B3 date 8 (custom date XF 2)
    g.rec(0x0205, Stream::concat(Stream::cell(3, 0, 0), {1, 0}));     // A4 TRUE
    g.rec(0x0205, Stream::concat(Stream::cell(3, 1, 0), {0x2A, 1}));  // B4 #N/A
    Buf fnum;
    Stream::pDouble(fnum, 2.5);
    g.rec(0x0006, Stream::formula(4, 0, 0, fnum));                   // A5 =2.5
    g.rec(0x0006, Stream::formula(4, 1, 0, Stream::special(0, 0)));  // B5 string result...
    g.rec(0x04BC, {0, 0, 0, 0, 0, 0});                               // ...after a SHRFMLA...
    Buf str;
    Stream::p16(str, 5);
    str.push_back(0);
    str.insert(str.end(), {'a', 'b'});
    g.rec(0x0207, str);                                                 // ..."ab" and...
    g.rec(0x003C, {1, 'c', 0, 'd', 0, 'e', 0});                         // ..."cde" in UTF-16
    g.rec(0x0006, Stream::formula(5, 0, 0, Stream::special(1, 1)));     // A6 =TRUE
    g.rec(0x0006, Stream::formula(5, 1, 0, Stream::special(2, 0x07)));  // B6 =#DIV/0!
    g.rec(0x0006, Stream::formula(5, 2, 0, Stream::special(3, 0)));     // C6 =""
    g.rec(0x0201, Stream::cell(6, 0, 0));                               // A7 BLANK
    Buf mulblank;
    Stream::p16(mulblank, 6);
    Stream::p16(mulblank, 1);
    Stream::p16(mulblank, 0);
    Stream::p16(mulblank, 0);
    Stream::p16(mulblank, 2);
    g.rec(0x00BE, mulblank);  // B7:C7 MULBLANK
    // An embedded chart: its records are not the sheet's cells.
    g.rec(0x0809, Stream::bof(0x0020));
    Buf chartCell = Stream::cell(0, 5, 0);
    Stream::pDouble(chartCell, 99);
    g.rec(0x0203, chartCell);
    g.rec(0x000A, {});
    Buf early = Stream::cell(0, 2, 0);  // C1, after row 6: out of order
    Stream::pDouble(early, 1);
    g.rec(0x0203, early);
    Buf again = Stream::cell(0, 2, 0);  // C1 again: the last one counts
    Stream::pDouble(again, 2);
    g.rec(0x0203, again);

    // Sheet 3 follows at once.
    patch(2);
    g.rec(0x0809, Stream::bof(0x0010));
    Buf second = Stream::cell(0, 0, 0);
    Stream::p32(second, 1);
    g.rec(0x00FD, second);
    g.rec(0x000A, {});
    // The chart sheet's substream.
    patch(1);
    g.rec(0x0809, Stream::bof(0x0020));
    g.rec(0x000A, {});
    return xls::BiffWorkbook::fromBytes(g.bytes);
}

TEST(BiffRecords, EveryCellRecordOfASheet) {
    auto wb = build();
    ASSERT_EQ(wb->sheetCount(), 2u);  // the chart sheet is no worksheet
    EXPECT_EQ(wb->sheet(0).name(), "货品");
    EXPECT_EQ(wb->sheet(1).name(), "Second");
    EXPECT_EQ(wb->findSheet("second"), 1);
    const cells::Sheet& s = wb->sheet(0);

    using K = cells::CellKind;
    struct Case {
        std::uint32_t row, col;
        K kind;
        double number;
        const char* text;
    } cases[] = {
        {1, 1, K::Text, 0, "共享"},  {1, 2, K::Text, 0, "标签"},   {1, 3, K::Number, 2, ""},
        {2, 1, K::Date, 38533, ""},  {2, 2, K::Number, 12.34, ""}, {3, 1, K::Number, 7, ""},
        {3, 2, K::Date, 9, ""},  // serial 8 in the 1900 system is OLE date 9
        {4, 1, K::Boolean, 1, ""},   {4, 2, K::Error, 2042, ""},   {5, 1, K::Number, 2.5, ""},
        {5, 2, K::Text, 0, "abcde"}, {6, 1, K::Boolean, 1, ""},    {6, 2, K::Error, 2007, ""},
        {6, 3, K::Text, 0, ""},      {7, 1, K::Empty, 0, ""},      {7, 2, K::Empty, 0, ""},
        {1, 6, K::Empty, 0, ""},  // the chart's cell
    };
    for (const Case& c : cases) {
        cells::CellValue v = s.cell(c.row, c.col);
        SCOPED_TRACE(testing::Message() << "R" << c.row << "C" << c.col);
        ASSERT_EQ(v.kind, c.kind);
        switch (c.kind) {
        case K::Text: EXPECT_EQ(std::string(v.text), c.text); break;
        case K::Number:
        case K::Date: EXPECT_DOUBLE_EQ(v.number, c.number); break;
        case K::Boolean: EXPECT_TRUE(v.boolean); break;
        case K::Error: EXPECT_EQ(v.error, static_cast<int>(c.number)); break;
        case K::Empty: break;
        }
    }
    EXPECT_EQ(s.lastRow(), 6u);
    EXPECT_EQ(s.lastColumn(), 3u);
    EXPECT_EQ(std::string(wb->sheet(1).cell(1, 1).text), "second");
}

TEST(BiffRecords, EncryptedWithAnotherPasswordIsRefused) {
    Stream g;
    g.rec(0x0809, Stream::bof(0x0005));
    Buf filepass;
    Stream::p16(filepass, 0);  // XOR
    Stream::p16(filepass, 0x1234);
    Stream::p16(filepass, 0x5678);
    g.rec(0x002F, filepass);
    g.rec(0x000A, {});
    try {
        xls::BiffWorkbook::fromBytes(g.bytes);
        FAIL() << "opened";
    } catch (const cells::ReadError& e) {
        EXPECT_EQ(e.kind(), cells::ErrorKind::PasswordProtected);
    }
}

struct Rec {
    std::uint16_t id;
    Buf body;
};

// One worksheet behind globals of BIFF `version` (0x0500 or 0x0600): the globals'
// records, the sheet's BOUNDSHEET whose name runs on into a CONTINUE record for each
// further part of `name`, then the sheet's records.
Buf oneSheet(std::uint16_t version, const std::vector<Rec>& globals, const std::vector<Buf>& name,
             const std::vector<Rec>& cells) {
    auto bof = [&](std::uint16_t type) {
        Buf b;
        Stream::p16(b, version);
        Stream::p16(b, type);
        b.resize(version == 0x0600 ? 16 : 8, 0);
        return b;
    };
    Stream g;
    g.rec(0x0809, bof(0x0005));
    for (const Rec& r : globals) g.rec(r.id, r.body);
    std::size_t offsetAt = g.bytes.size() + 4;
    g.rec(0x0085, Stream::concat({0, 0, 0, 0, 0, 0}, name[0]));
    for (std::size_t i = 1; i < name.size(); ++i) g.rec(0x003C, name[i]);
    g.rec(0x000A, {});
    std::uint32_t sheetAt = static_cast<std::uint32_t>(g.bytes.size());
    for (int k = 0; k < 4; ++k) g.bytes[offsetAt + k] = static_cast<std::uint8_t>(sheetAt >> (8 * k));
    g.rec(0x0809, bof(0x0010));
    for (const Rec& r : cells) g.rec(r.id, r.body);
    g.rec(0x000A, {});
    return g.bytes;
}

TEST(BiffRecords, TextCutByAContinueRecordComesOutWhole) {
    // The pieces of a text are joined before they are decoded: a surrogate pair (U+1F600
    // is D83D DE00) or a double-byte character cut by the record boundary comes out whole.
    const Buf a{'A', 0}, hi{0x3D, 0xD8}, lo{0x00, 0xDE}, b{'B', 0};
    const Buf wide{0x01};  // a CONTINUE's flags byte: 16-bit characters from here
    auto cat = [](std::initializer_list<Buf> parts) {
        Buf out;
        for (const Buf& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Buf plainName = Stream::wide(u"S", false);
    const Buf cell = Stream::cell(0, 0, 0);
    const Buf stringResult = Stream::formula(0, 0, 0, Stream::special(0, 0));
    const Rec cp936{0x0042, {0xA8, 0x03}};
    struct Case {
        const char* what;
        std::uint16_t version;
        std::vector<Rec> globals;
        std::vector<Buf> name;
        std::vector<Rec> cells;
        std::string sheetName, a1;
    } cases[] = {
        {"LABEL",
         0x0600,
         {},
         {plainName},
         {{0x0204, cat({cell, {4, 0, 1}, a, hi})}, {0x003C, cat({wide, lo, b})}},
         "S",
         "A\U0001F600B"},
        {"a formula's STRING",
         0x0600,
         {},
         {plainName},
         {{0x0006, stringResult}, {0x0207, cat({{4, 0, 1}, a, hi})}, {0x003C, cat({wide, lo, b})}},
         "S",
         "A\U0001F600B"},
        {"BOUNDSHEET",
         0x0600,
         {},
         {cat({{3, 1}, a, hi}), cat({wide, lo})},
         {{0x0204, cat({cell, {1, 0, 0, 'x'}})}},
         "A\U0001F600",
         "x"},
        {"BIFF5 LABEL in code page 936",
         0x0500,
         {cp936},
         {{1, 'S'}},
         {{0x0204, cat({cell, {4, 0, 'a', 0xC9}})}, {0x003C, {0xCC, 'b'}}},
         "S",
         "a商b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto wb = xls::BiffWorkbook::fromBytes(oneSheet(c.version, c.globals, c.name, c.cells));
        ASSERT_EQ(wb->sheetCount(), 1u);
        EXPECT_EQ(wb->sheet(0).name(), c.sheetName);
        EXPECT_EQ(std::string(wb->sheet(0).cell(1, 1).text), c.a1);
    }
}

TEST(BiffRecords, ASheetWithoutItsBofIsReadUpToItsEof) {
    // Written so by some report generators: the sheet's offset lands on its first record.
    Buf number = Stream::cell(0, 0, 0);
    Stream::pDouble(number, 7);
    const Rec a1{0x0203, number}, dimensions{0x0200, Buf(14, 0)}, format{0x041E, {0xA4, 0, 1, 0, 0, '0'}};
    struct Case {
        const char* what;
        std::vector<Rec> records;
        bool eof;
        std::uint32_t shift;  // moves the listed offset into the first record
        bool read;
    } cases[] = {
        {"a cell record first", {a1}, true, 0, true},
        {"another worksheet record first", {dimensions, a1}, true, 0, true},
        {"the offset inside a record", {dimensions, a1}, true, 2, false},
        {"no worksheet record there", {format, a1}, true, 0, false},
        {"no EOF before the stream ends", {dimensions, a1}, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buf b = oneSheet(0x0600, {}, {Stream::wide(u"S", false)}, c.records);
        // The sheet's BOF is the last one in the stream; its offset is in the only BOUNDSHEET.
        std::size_t bof = 0;
        for (std::size_t i = 0; i + 1 < b.size(); ++i)
            if (b[i] == 0x09 && b[i + 1] == 0x08) bof = i;
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(bof), b.begin() + static_cast<std::ptrdiff_t>(bof + 20));
        if (!c.eof) b.erase(b.end() - 4, b.end());
        std::size_t bound = 0;
        while (!(b[bound] == 0x85 && b[bound + 1] == 0x00)) ++bound;
        xls::put32(&b[bound + 4], xls::le32(&b[bound + 4]) + c.shift);
        if (c.read) {
            auto wb = xls::BiffWorkbook::fromBytes(b);
            ASSERT_EQ(wb->sheetCount(), 1u);
            EXPECT_EQ(wb->sheet(0).cell(1, 1).number, 7);
        } else {
            try {
                xls::BiffWorkbook::fromBytes(b);
                ADD_FAILURE() << "opened";
            } catch (const cells::ReadError& e) {
                EXPECT_EQ(e.kind(), cells::ErrorKind::Damaged) << e.what();
            }
        }
    }
}

// A workbook many times the reader's window over its file: the file's pages are given
// back behind the reader, yet every sheet and every text (shared strings at the stream's
// start, labels in each sheet) comes out as from the same bytes in memory. The sheets'
// DIMENSIONS say what they hold, less than they hold, and nothing.
TEST(BiffRecords, AWorkbookLargerThanTheReadingWindowReadsWhole) {
    constexpr std::uint32_t kRows = 32000, kStrings = 30000;
    auto text = [](const char16_t* stem, std::uint32_t i) {
        std::u16string s = stem;
        for (char c : std::to_string(i)) s += static_cast<char16_t>(c);
        return s;
    };
    Stream g;
    g.rec(0x0809, Stream::bof(0x0005));
    std::size_t boundAt[3];
    for (int i = 0; i < 3; ++i) {
        boundAt[i] = g.bytes.size() + 4;
        g.rec(0x0085, Stream::concat({0, 0, 0, 0, 0, 0}, Stream::wide(text(u"表", i), false)));
    }
    // The shared strings, run on into CONTINUE records, each string whole in its record.
    Buf sst;
    Stream::p32(sst, kStrings);
    Stream::p32(sst, kStrings);
    bool first = true;
    for (std::uint32_t i = 0; i < kStrings; ++i) {
        Buf one = Stream::wide(text(u"共享文本", i));
        if (sst.size() + one.size() > 8224) {
            g.rec(first ? 0x00FC : 0x003C, sst);
            first = false;
            sst.clear();
        }
        sst = Stream::concat(sst, one);
    }
    g.rec(first ? 0x00FC : 0x003C, sst);
    g.rec(0x000A, {});
    for (int sheet = 0; sheet < 3; ++sheet) {
        xls::put32(&g.bytes[boundAt[sheet]], static_cast<std::uint32_t>(g.bytes.size()));
        g.rec(0x0809, Stream::bof(0x0010));
        if (sheet < 2) {
            Buf dims;
            Stream::p32(dims, 0);
            Stream::p32(dims, sheet == 0 ? kRows : 1);
            Stream::p16(dims, 0);
            Stream::p16(dims, sheet == 0 ? 3 : 1);
            Stream::p16(dims, 0);
            g.rec(0x0200, dims);
        }
        for (std::uint32_t r = 0; r < kRows; ++r) {
            const auto row = static_cast<std::uint16_t>(r);
            Buf shared = Stream::cell(row, 0, 0);
            Stream::p32(shared, (r * 7 + static_cast<std::uint32_t>(sheet)) % kStrings);
            g.rec(0x00FD, shared);
            g.rec(0x0204, Stream::concat(Stream::cell(row, 1, 0), Stream::wide(text(u"标签", r))));
            Buf number = Stream::cell(row, 2, 0);
            Stream::pDouble(number, r + sheet / 4.0);
            g.rec(0x0203, number);
        }
        g.rec(0x000A, {});
    }
    ASSERT_GT(g.bytes.size(), std::size_t{5} << 20);  // the window is 1 MB

    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qel_window_" + std::to_string(::getpid()) + ".xls");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(g.bytes.data()), g.bytes.size());
    auto wb = xls::BiffWorkbook::open(path.string());
    std::filesystem::remove(path);
    auto ref = xls::BiffWorkbook::fromBytes(g.bytes);
    ASSERT_EQ(wb->sheetCount(), 3u);
    for (std::size_t sheet = 0; sheet < 3; ++sheet) {
        SCOPED_TRACE(sheet);
        const cells::Sheet& s = wb->sheet(sheet);
        EXPECT_EQ(s.name(), "表" + std::to_string(sheet));
        ASSERT_EQ(s.cells().size(), 3u * kRows);
        ASSERT_EQ(ref->sheet(sheet).cells().size(), s.cells().size());
        for (std::size_t k = 0; k < s.cells().size(); ++k) {
            const cells::StoredCell &a = s.cells()[k], &b = ref->sheet(sheet).cells()[k];
            ASSERT_EQ(a.key, b.key) << k;
            ASSERT_EQ(a.lo, b.lo) << k;
            ASSERT_EQ(a.hi, b.hi) << k;
        }
        for (std::uint32_t r : {0u, 1u, kRows / 2, kRows - 1}) {
            const auto shared = (r * 7 + static_cast<std::uint32_t>(sheet)) % kStrings;
            EXPECT_EQ(std::string(s.cell(r + 1, 1).text), "共享文本" + std::to_string(shared)) << r;
            EXPECT_EQ(std::string(s.cell(r + 1, 2).text), "标签" + std::to_string(r)) << r;
            EXPECT_EQ(s.cell(r + 1, 3).number, r + static_cast<double>(sheet) / 4.0) << r;
        }
    }
}

// A BIFF2 to BIFF4 file has no sheet names: its one sheet takes the name it is given (the
// file's), cut to the 31 characters of a sheet name, whole characters of UTF-8.
TEST(BiffRecords, TheOneSheetOfAnOldFileIsNamedWithAtMost31Characters) {
    const std::string cjk40 = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
    const struct {
        std::uint16_t bof;
        std::string given, name;
    } cases[] = {
        {0x0009, "盘点", "盘点"},
        {0x0009, std::string(31, 'a'), std::string(31, 'a')},
        {0x0009, std::string(32, 'a'), std::string(31, 'a')},
        {0x0209, cjk40, cjk40.substr(0, 31 * 3)},  // 3 bytes a character
        {0x0409, "2024年" + std::string(40, 'x'), "2024年" + std::string(26, 'x')},
        {0x0009, std::string(30, 'a') + "\U0001F600b", std::string(30, 'a') + "\U0001F600"},
    };
    for (const auto& c : cases) {
        Stream g;
        g.rec(c.bof, {0, 0, 0x10, 0});  // version, a worksheet
        g.rec(0x000A, {});
        auto wb = xls::BiffWorkbook::fromBytes(g.bytes, c.given);
        ASSERT_EQ(wb->sheetCount(), 1u) << c.given;
        EXPECT_EQ(wb->sheet(0).name(), c.name) << c.given;
    }
}

TEST(BiffRecords, AWorkbookWithChartSheetsOnlyHoldsNoWorksheet) {
    Stream g;
    g.rec(0x0809, Stream::bof(0x0005));
    std::size_t offsetAt = g.bytes.size() + 4;
    Buf bound{0, 0, 0, 0, 0, 2};  // a chart sheet
    g.rec(0x0085, Stream::concat(bound, Stream::wide(u"Chart1", false)));
    g.rec(0x000A, {});
    xls::put32(&g.bytes[offsetAt], static_cast<std::uint32_t>(g.bytes.size()));
    g.rec(0x0809, Stream::bof(0x0020));
    g.rec(0x000A, {});
    try {
        xls::BiffWorkbook::fromBytes(g.bytes);
        FAIL() << "opened";
    } catch (const cells::ReadError& e) {
        EXPECT_EQ(e.kind(), cells::ErrorKind::NoWorksheet);
    }
}

#ifndef NDEBUG
// Debug builds (the sanitizer build among them) stop where a bad index would read
// past the reader's arrays.
TEST(BiffRecordsDeathTest, IndexesPastTheArraysAreCaught) {
    auto wb = build();
    EXPECT_DEATH(wb->sheet(wb->sheetCount()), "worksheet index out of range");
    cells::StringPool pool;
    cells::Sheet s("S", &pool);
    s.add(0, 0, cells::CellKind::Text, 0);
    EXPECT_DEATH(s.setText(1, 0), "stored cell index out of range");
}
#endif

}  // namespace
