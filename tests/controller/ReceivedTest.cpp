// What the save services receive for each sample workbook, written as JSON and compared
// with tests/win32/received/: the Windows test host's services must write the same
// files for the same workbooks (records, keys, values and their kinds, message, flag,
// extension). QEL_WRITE_RECEIVED=1 rewrites the files from this build.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "ControllerFixture.h"
#include "com/Locale.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"
#include "received/ReceivedJson.h"

namespace {

struct Sample {
    const char* file;
    std::int32_t type;
    const char* gsp;  // the host database's edition flag
    const char* received;
    const char* locale = nullptr;  // the desktop's, where the file needs one (legacy text)
};
const Sample kSamples[] = {
    {"baseprice.xls", 1, "0", "baseprice.json"},
    {"opening_stock.xls", 2, "0", "opening_stock.json"},
    {"opening_stock_row_problems.xls", 2, "0", "opening_stock_row_problems.json"},
    {"stock_count_standard.xls", 3, "0", "stock_count_standard.json"},
    {"stock_count_gsp.xls", 3, "1", "stock_count_gsp.json"},
    {"stock_count_standard_gbk.csv", 3, "0", "stock_count_standard_gbk.json", "zh_CN"},  // GBK text
    // The same sheets as .xlsx and .ods give the same records.
    {"baseprice.xlsx", 1, "0", "baseprice.json"},
    {"opening_stock.xlsx", 2, "0", "opening_stock.json"},
    {"stock_count_gsp.xlsx", 3, "1", "stock_count_gsp.json"},
    {"baseprice.ods", 1, "0", "baseprice.json"},
    {"opening_stock.ods", 2, "0", "opening_stock.json"},
    {"stock_count_standard.ods", 3, "0", "stock_count_standard.json"},
    // The .xlsx encrypted with the default password, both kinds (tests/excel/formats/make_encrypted.py).
    {"../tests/excel/formats/opening_stock_agile.xlsx", 2, "0", "opening_stock.json"},
    {"../tests/excel/formats/opening_stock_standard.xlsx", 2, "0", "opening_stock.json"},
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

using ctl::ControllerTest;

TEST_F(ControllerTest, WhatTheSaveServicesReceiveForEachSampleIsWhatWindowsMustReceive) {
    const bool write = std::getenv("QEL_WRITE_RECEIVED") != nullptr;
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.file);
        saves->calls.clear();
        stepsSeen.clear();
        db->value = com::Variant(s.gsp);
        // Text in a legacy code page is read in the one of the desktop's locale.
        com::setCurrentLocale(s.locale ? com::localeByName(s.locale) : com::localeFromEnvironment());
        qelimport::Import imp;
        browse(ctl::sample(s.file));
        imp.DoImport(s.type);
        com::setCurrentLocale(com::localeFromEnvironment());
        ASSERT_EQ(saves->calls.size(), 1u);
        const ctl::SaveCall& c = saves->calls[0];
        received::SaveCall call{c.member, &c.args[1], &c.args[2]};
        if (s.type == 3) call.extension = &c.args[3], call.gsp = &c.args[4];
        std::string json = received::toJson(call);
        std::string path = std::string(QEL_RECEIVED_DIR) + "/" + s.received;
        if (write) std::ofstream(path, std::ios::binary) << json;
        EXPECT_EQ(json, readFile(path));
    }
}

// Every number is written with all its digits, as "%.17g" writes it, whichever way
// the writer takes to the text: whole numbers, fractions whose shortest text is exact,
// and the rest.
TEST(ReceivedJson, NumbersAreWrittenAsPrintfWritesThemWithAllTheirDigits) {
    std::vector<double> numbers = {0.0, -0.0, 1.0, -7.0, 320.0, 1e15, -1e15, 1e15 + 1, 1e16, 1e17, 123456789012345678.0,
                                   0.5, 1.5, -1.25, 12.75, 0.125, 1.0 / 1024, 0.0001220703125, 0.0001, 0.00009765625,
                                   1e-5, 3.1, 0.1, 6.35, 99999.99, 2.5e-300, 1.7976931348623157e308, 4.9e-324,
                                   9007199254740993.0, 4503599627370495.5, 0.30000000000000004,
                                   4294967295.0000019073486328125, 123456.00048828125, 1234567.00048828125,
                                   // either side of 32 bits, whole and with a fraction
                                   2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0, 2147483647.5,
                                   -2147483648.5, 4294967295.5, 4294967296.5, 4294967296.0};
    std::mt19937_64 random(24);
    for (int i = 0; i < 3000; ++i) {
        // Amounts with up to four decimals, halves and quarters, and any bit pattern.
        numbers.push_back(static_cast<double>(static_cast<std::int64_t>(random() % 200000001) - 100000000) /
                          std::pow(10.0, static_cast<int>(random() % 5)));
        numbers.push_back(static_cast<double>(random() % 4000001) / 8);
        double any;
        std::uint64_t bits = random();
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any)) numbers.push_back(any);
    }
    auto record = nvx::Dictionary::create();
    for (std::size_t i = 0; i < numbers.size(); ++i)
        record->SetValue("n" + std::to_string(i), i % 2 ? com::Variant(numbers[i]) : com::Variant::date(numbers[i]));
    auto records = nvx::Vector::create();
    records->Add(com::Variant(record));
    const com::Variant all(records), message("");
    const std::string json = received::toJson({"SaveInitial", &all, &message});
    std::size_t at = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "\"n%zu\": [\"%s\", %.17g]", i, i % 2 ? "Double" : "Date", numbers[i]);
        const std::size_t found = json.find(expected, at);
        ASSERT_NE(found, std::string::npos) << expected;
        at = found;
    }
}
