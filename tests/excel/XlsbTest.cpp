// Binary workbooks (.xlsb): the committed fixtures (tests/excel/formats/make_xlsb.py) read
// through the spreadsheet's automation calls and compared literally, the damaged ones
// refused, and the record stream's headers read as the format writes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/OleDate.h"
#include "excel/SpreadsheetRegistration.h"
#include "excel/Worksheets.h"
#include "excel/cells/ReadError.h"
#include "excel/xlsb/RecordStream.h"

#include "WorkbookDump.h"

namespace fs = std::filesystem;
using com::Arg;
using com::Variant;

namespace {

const fs::path kFormats = fs::path(QEL_FIXTURES_DIR).parent_path() / "formats";
const fs::path kModernCorpus = QEL_MODERN_CORPUS_DIR;

using excel_test::dump;
using excel_test::open;
using excel_test::openError;
using excel_test::show;

class Xlsb : public ::testing::Test {
protected:
    static void SetUpTestSuite() { excel::registerClasses(); }
};

TEST_F(Xlsb, BinaryWorkbookValuesAndPitfalls) {
    // Shared, inline, rich and formula text (runs left out), an empty shared string, a CR LF.
    // RK numbers of each kind, a double, booleans, errors, formula results; a formatted blank
    // is empty. Dates by built-in and custom formats (a quoted "d" is no date code), elapsed
    // hours, serial 59, a formula's date. Cells beyond an .xls grid, and beyond any (dropped).
    // A chart sheet between the worksheets is not one. The shared strings claim 2^32-1 items.
    EXPECT_EQ(dump(kFormats / "values.xlsb"),
              "[库存]\n"
              "1,1 \"商品编号\"\n1,2 \"内联\"\n1,3 \"粗体 字\"\n1,4 \"公式文本\"\n1,5 \"\"\n1,6 \"第一行\r\n第二行\"\n"
              "2,1 7\n2,2 12.34\n2,3 0.01\n2,4 12.5\n2,5 1.2345678901234568e+17\n2,6 TRUE\n2,7 error 2007\n"
              "2,8 3\n2,9 FALSE\n2,10 error 2042\n2,12 -0.0015\n"
              "3,1 date 2005-06-30 00:00:00\n3,2 date 2005-06-30 00:00:00\n3,3 date 2005-06-30 18:00:00\n3,4 38533\n"
              "3,5 date 1900-01-01 12:00:00\n3,6 date 1900-02-28 00:00:00\n3,7 38533\n3,8 date 2005-06-30 06:00:00\n"
              "70000,1 70000\n70000,257 257\n"
              "[Second]\n1,1 \"第二张\"\n");
    EXPECT_EQ(dump(kFormats / "date1904.xlsb"),
              "[Sheet1]\n1,1 date 1904-01-01 00:00:00\n1,2 date 2004-07-01 12:00:00\n1,3 37071\n");
    // Records longer than a read from the package: one passed over, one read whole.
    EXPECT_EQ(dump(kFormats / "long_records.xlsb"), "[Sheet1]\n1,1 \"前\"\n1,3 \"长\"\n2,1 \"后\"\n");
}

TEST_F(Xlsb, RowsCountIsTheLargeGrids) {
    com::ObjectPtr ws =
        com::getProperty(com::getProperty(open(kFormats / "values.xlsb"), "Worksheets").object(), "Item",
                         {Arg(std::int32_t{1})})
            .object();
    EXPECT_EQ(com::getProperty(com::getProperty(ws, "Rows").object(), "Count").i4(), 1048576);
    EXPECT_EQ(com::getProperty(ws, "Cells", {Arg(std::int32_t{1048576}), Arg(std::int32_t{16384})}).type(),
              com::VarType::Empty);
}

TEST_F(Xlsb, DamagedRecordsAndEncryptionAreRefusedClearly) {
    const std::string damaged = "已损坏，无法读取。", locked = "受密码保护，无法打开。";
    struct Case {
        fs::path path;
        std::string tail;
    } cases[] = {
        {kFormats / "record_past_part.xlsb", damaged},          // a cell record claiming more than the part holds
        {kFormats / "skipped_record_past_part.xlsb", damaged},  // likewise a record passed over, of 256 MB
        {kFormats / "string_past_record.xlsb", damaged},        // a text of 2^31-1 characters in 20 bytes
        {kFormats / "short_cell.xlsb", damaged},                // a number cell without its number
        {kFormats / "size_of_five_bytes.xlsb", damaged},        // a record size longer than the format's
        {kModernCorpus / "calamine-pass_protected.xlsb", locked},
    };
    for (const Case& c : cases) {
        if (!fs::exists(c.path)) continue;  // the corpus is optional
        bool book = c.tail == locked;
        EXPECT_EQ(openError(c.path), "1004 " + std::string(book ? "工作簿“" : "文件“") + c.path.string() + "”" + c.tail)
            << c.path;
    }
}

TEST(XlsbRecordStream, HeadersOfEveryLengthAndTheirDamage) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string expected;  // "id:size;" per record, or "damaged"
    } cases[] = {
        {{0x00, 0x00}, "0:0;"},
        {{0x83, 0x01, 0x00}, "131:0;"},                                         // a two-byte type
        {{0xE9, 0x04, 0x02, 0xAA, 0xBB}, "617:2;"},                             // BrtBeginCellXFs
        {{0x05, 0x81, 0x01, }, "damaged"},                                       // 129 bytes, none there
        {{0x05, 0xFF, 0xFF, 0xFF, 0x7F}, "damaged"},                            // 2^28-1 bytes claimed
        {{0x05, 0x80, 0x80, 0x80, 0x80, 0x01}, "damaged"},                      // a five-byte size
        {{0x80, 0x80, 0x01, 0x00}, "damaged"},                                  // a three-byte type
        {{0x81}, "damaged"},                                                    // a header cut short
        {{0x07, 0x01, 0x2A, 0x09, 0x00}, "7:1;9:0;"},
    };
    for (const Case& c : cases) {
        std::string got;
        try {
            xlsb::RecordStream records(xls::Bytes(c.bytes.data(), c.bytes.size()));
            xlsb::Record r;
            while (records.next(r, [](std::uint16_t) { return true; }))
                got += std::to_string(r.id) + ":" + std::to_string(r.body.size()) + ";";
        } catch (const cells::ReadError& e) {
            EXPECT_EQ(e.kind(), cells::ErrorKind::Damaged);
            got = "damaged";
        }
        EXPECT_EQ(got, c.expected) << testing::PrintToString(c.bytes);
    }
}

}  // namespace
