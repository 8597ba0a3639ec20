// In-process costs of the spreadsheet: opening the largest sheets, and a scan of every
// cell through the late-bound Cells call the importers make. Run `make bench_excel`
// (or make_large_sheets.py) first to create the data files.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "com/ClassRegistry.h"
#include "excel/SpreadsheetRegistration.h"
#include "excel/Worksheets.h"
#include "excel/xls/BiffWorkbook.h"

namespace {

std::string dataFile(const char* name) { return std::string(QEL_BENCH_DATA) + "/" + name; }

void BM_Open(benchmark::State& state, const char* name) {
    std::string path = dataFile(name);
    if (!std::filesystem::exists(path)) return state.SkipWithError("run make_large_sheets.py first");
    for (auto _ : state) benchmark::DoNotOptimize(xls::BiffWorkbook::open(path));
}

// Opening the file and finding the sheet happen before the timed loop, so only the cell calls are
// measured.
void BM_CellsScan(benchmark::State& state, const char* name) {
    std::string path = dataFile(name);
    if (!std::filesystem::exists(path)) return state.SkipWithError("run make_large_sheets.py first");
    excel::registerClasses();
    com::ObjectPtr app = com::createObject("Excel.Application");
    com::ObjectPtr books = com::getProperty(app, "Workbooks").object();
    com::callMethod(books, "Open", {com::Arg(path)});
    // The typed Worksheets object is taken here because the sheet's last row and column are read
    // through C++ below, not through late-bound calls.
    auto sheets = com::getProperty(com::getProperty(books, "Item", {com::Arg(std::int32_t{1})}).object(), "Worksheets")
                      .as<excel::Worksheets>();
    const auto& ws = sheets->at(0);
    // Bound once, outside the loop; each cell then costs one call through this member.
    com::BoundMember cells(ws, "Cells");
    const auto rows = static_cast<std::int32_t>(ws->sheet().lastRow());
    const auto cols = static_cast<std::int32_t>(ws->sheet().lastColumn());
    for (auto _ : state) {
        com::Arg args[2];
        for (std::int32_t r = 1; r <= rows; ++r)
            for (std::int32_t c = 1; c <= cols; ++c) {
                // Both arguments are set again for each cell, row first, counting from 1.
                args[0] = com::Arg(r);
                args[1] = com::Arg(c);
                benchmark::DoNotOptimize(cells(com::InvokeKind::PropertyGet, args));
            }
    }
    // An item is one cell: 1,000 rows of 12 columns count 12,000 per iteration. The 64-bit
    // iteration count comes first, so the product is not formed in 32 bits.
    state.SetItemsProcessed(state.iterations() * rows * cols);
}

BENCHMARK_CAPTURE(BM_Open, opening_stock, "opening_stock.xls")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Open, stock_count, "stock_count.xls")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Open, price, "price.xls")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CellsScan, opening_stock, "opening_stock.xls")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
