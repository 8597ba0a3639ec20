// Starts a display of the test's own and the Qt application on it, then the tests.
// usage: test_wizard_real_input SHEET_FOLDER QELIMPORT [gtest options]
// Exits 77 (skipped) when no X server can run here.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "RealInput.h"
#include "XServer.h"

namespace wiztest {

namespace {
std::unique_ptr<XServer> g_display;
std::string g_why;
std::string g_sheets;
std::string g_qelimport;
}  // namespace

XServer* realInputDisplay() { return g_display.get(); }
const std::string& realInputSkipReason() { return g_why; }
const std::string& sheetFolder() { return g_sheets; }
std::string fullSheet() { return g_sheets.empty() ? std::string() : g_sheets + "/opening_stock.xls"; }
const std::string& qelimportProgram() { return g_qelimport; }

}  // namespace wiztest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Absolute: a test moves to the folder the open dialog should start in.
    if (argc > 1) wiztest::g_sheets = std::filesystem::absolute(argv[1]).string();
    if (argc > 2) wiztest::g_qelimport = std::filesystem::absolute(argv[2]).string();
    wiztest::g_display = wiztest::XServer::start(wiztest::g_why);
    if (!wiztest::g_display) {
        std::printf("skipped: no X display for real input: %s\n", wiztest::g_why.c_str());
        return 77;
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    wiztest::g_display.reset();
    return rc;
}
