// Record-level rules of the reader, on tiny hand-made inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "excel/cells/CodePage.h"
#include "excel/cells/DateFormat.h"
#include "excel/xls/Rk.h"
#include "excel/xls/SharedStrings.h"
#include "excel/xls/BiffWorkbook.h"

namespace {

using Buf = std::vector<std::uint8_t>;

void put16(Buf& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Buf& b, std::uint32_t v) {
    put16(b, static_cast<std::uint16_t>(v));
    put16(b, static_cast<std::uint16_t>(v >> 16));
}
void putText8(Buf& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
void putText16(Buf& b, const std::u16string& s) {
    for (char16_t c : s) put16(b, c);
}

std::vector<std::string> readSst(const std::vector<Buf>& records) {
    std::vector<xls::Bytes> segs(records.begin(), records.end());
    cells::StringPool pool;
    std::uint32_t n = xls::readSharedStrings(segs, pool);
    std::vector<std::string> out;
    for (std::uint32_t i = 1; i <= n; ++i) out.emplace_back(pool.at(i));
    return out;
}

TEST(Rk, DecodesIntegersDoublesAndHundredths) {
    struct Case {
        std::uint32_t rk;
        double value;
    } cases[] = {
        {(123u << 2) | 2, 123},                           // integer
        {(static_cast<std::uint32_t>(-5) << 2) | 2, -5},  // negative integer keeps its sign
        {(12345u << 2) | 3, 123.45},                      // integer / 100
        {0x3FF00000u, 1.0},                               // high 30 bits of a double
        {0x3FF00000u | 1, 0.01},                          // double / 100
        {0xC0240000u, -10.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(xls::decodeRk(c.rk), c.value) << std::hex << c.rk;
    EXPECT_EQ(xls::decodeRk((12345u << 2) | 3), 12345 / 100.0);  // the exact division, not * 0.01
}

TEST(SharedStrings, StringsRunOnAcrossContinueRecordsAndChangeWidth) {
    Buf sst;
    put32(sst, 3);
    put32(sst, 3);
    put16(sst, 2);  // "ab", compressed
    sst.push_back(0);
    putText8(sst, "ab");
    put16(sst, 5);  // "数据xyz" broken after 2 UTF-16 characters
    sst.push_back(1);
    putText16(sst, u"数据");
    Buf cont1;
    cont1.push_back(0);  // the rest is compressed
    putText8(cont1, "xyz");
    // A rich string whose formatting runs and phonetic block straddle the next boundary.
    put16(cont1, 1);
    cont1.push_back(0x0C);
    put16(cont1, 1);  // one run
    put32(cont1, 6);  // phonetic bytes
    putText8(cont1, "r");
    put16(cont1, 0);  // half of the run...
    Buf cont2;
    put16(cont2, 0);  // ...and its other half: no flags byte before non-character data
    for (int i = 0; i < 6; ++i) cont2.push_back(0xEE);
    EXPECT_EQ(readSst({sst, cont1, cont2}), (std::vector<std::string>{"ab", "数据xyz", "r"}));
}

TEST(SharedStrings, EmptyContinueRecordsAndCountsThatLie) {
    Buf sst;
    put32(sst, 99);  // counts are hints only
    put32(sst, 99);
    put16(sst, 4);
    sst.push_back(0);
    putText8(sst, "ab");
    Buf empty;
    Buf flagsOnly{0x01};
    Buf rest{0x00};
    putText8(rest, "cd");
    EXPECT_EQ(readSst({sst, empty, flagsOnly, rest}), (std::vector<std::string>{"abcd"}));
    // Cut short: the characters that are there are kept, and reading stops.
    Buf cut;
    put32(cut, 2);
    put32(cut, 2);
    put16(cut, 10);
    cut.push_back(0);
    putText8(cut, "abc");
    EXPECT_EQ(readSst({cut}), (std::vector<std::string>{"abc"}));
}

TEST(DateFormat, BuiltInIdsIncludingTheChineseLocaleOnes) {
    for (int id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 31, 32, 36, 45, 46, 47, 50, 55, 57, 58})
        EXPECT_TRUE(cells::isBuiltinDateFormat(static_cast<std::uint16_t>(id))) << id;
    for (int id : {0, 1, 2, 9, 10, 11, 12, 13, 23, 26, 37, 44, 48, 49, 59, 164})
        EXPECT_FALSE(cells::isBuiltinDateFormat(static_cast<std::uint16_t>(id))) << id;
}

TEST(DateFormat, CustomFormatStrings) {
    struct Case {
        const char* format;
        bool date;
    } cases[] = {
        {"yyyy-mm-dd", true},
        {"yyyy\"年\"m\"月\"d\"日\"", true},
        {"[$-804]yyyy\"年\"m\"月\"", true},
        {"[DBNum1][$-804]m\"月\"d\"日\"", true},
        {"h:mm AM/PM", true},
        {"[h]:mm:ss", true},
        {"[mm]:ss", true},
        {"[h]", true},  // elapsed hours alone are still time
        {"[ss].00", true},
        {"General", false},
        {"G/通用格式", false},
        {"@", false},
        {"0.00", false},
        {"#,##0.00_);[Red](#,##0.00)", false},
        {"[Red]0.00", false},  // a colour with a d in it is no day
        {"[Magenta]#,##0", false},
        {"[>=100]0;0.0", false},
        {"\"days: \"0", false},  // quoted text is not a code
        {"0\\d", false},         // nor an escaped character
        {"_(* #,##0_)", false},
        {"0.00E+00", false},
        {"\"¥\"#,##0.00", false},
        {"0 \"hours\"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(cells::isDateFormatString(c.format), c.date) << c.format;
}

TEST(SerialDates, The1900LeapYearDayAndThe1904System) {
    struct Case {
        double serial;
        bool is1904;
        bool date;
        double ole;
    } cases[] = {
        {0.5, false, true, 0.5},                                  // a time of day: the automation epoch
        {1, false, true, 2},                                      // 1900-01-01
        {59, false, true, 60},                                    // 1900-02-28
        {60, false, true, 60},                                    // the 29 February that never was shows as the 28th
        {61, false, true, 61},                                    // 1900-03-01: the two systems agree from here on
        {38533, false, true, 38533},                              // 2005-06-30
        {0, true, true, 1462},                                    // 1904-01-01
        {-1, false, false, 0},       {2958466, false, false, 0},  // past 9999-12-31
        {NAN, false, false, 0},
    };
    for (const Case& c : cases) {
        double ole = 0;
        EXPECT_EQ(xls::serialToOleDate(c.serial, c.is1904, ole), c.date) << c.serial;
        if (c.date) {
            EXPECT_EQ(ole, c.ole) << c.serial;
        }
    }
}

TEST(CodePage, EightBitTextThroughIconv) {
    cells::CodePageDecoder d;
    const std::uint8_t gbk[] = {0xC9, 0xCC, 0xC6, 0xB7};  // 商品 in CP936
    d.setCodePage(936);
    std::string out;
    d.append(out, gbk, sizeof gbk);
    EXPECT_EQ(out, "商品");
    const std::uint8_t cp1251[] = {0xC4, 0xE0};  // Да
    d.setCodePage(1251);
    out.clear();
    d.append(out, cp1251, sizeof cp1251);
    EXPECT_EQ(out, "Да");
    const std::uint8_t cut[] = {'a', 0xC9};  // half a double-byte character
    d.setCodePage(936);
    out.clear();
    d.append(out, cut, sizeof cut);
    EXPECT_EQ(out, "a\xEF\xBF\xBD");
}

}  // namespace
