// What the save services receive for each sample workbook, written as JSON and compared
// with tests/win32/received/: the Windows test host's services must write the same
// files for the same workbooks (records, keys, values and their kinds, message, flag,
// extension). QEL_WRITE_RECEIVED=1 rewrites the files from this build.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ControllerFixture.h"
#include "com/Locale.h"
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
