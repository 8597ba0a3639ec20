// CheckData + ReadData of each importer over a full sheet (65,535 data rows), beside
// the opening of the same workbook, both in process. The reading should cost no more
// than the opening again.
//
// The sheets are looked for in $QEL_LARGE_SHEETS (default: bench-sheets under the
// current directory): baseprice.xls, initial.xls, checkdata_standard.xls and
// checkdata_gsp.xls. The edition flag is answered by an in-memory connection, so the
// stock count figures hold the component's own cost of its two flag reads per row,
// not a database's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "HostFakes.h"
#include "com/ClassRegistry.h"
#include "excel/Registration.h"
#include "importers/BasePriceTable.h"
#include "importers/CheckData.h"
#include "importers/InitialTable.h"

namespace {

using com::Variant;

struct Layout {
    const char* name;
    const char* file;
    int type;  // 1 base price, 2 opening stock, 3 stock count
    const char* flag;
};

const Layout kLayouts[] = {{"BasePrice", "baseprice.xls", 1, "0"},
                           {"OpeningStock", "initial.xls", 2, "0"},
                           {"StockCountStandard", "checkdata_standard.xls", 3, "0"},
                           {"StockCountPharmaceutical", "checkdata_gsp.xls", 3, "1"}};

std::string SheetPath(const Layout& l) {
    const char* dir = std::getenv("QEL_LARGE_SHEETS");
    return (std::filesystem::path(dir && *dir ? dir : "bench-sheets") / l.file).string();
}

// The host servers the flag read reaches, answering at once.
com::Factory FlagConnection(std::string flag) {
    return [flag] {
        auto o = std::make_shared<fakes::LambdaObject>();
        o->on("ExecReturnRS", [flag](com::InvokeKind, com::Args) {
            auto field = std::make_shared<fakes::LambdaObject>();
            field->on("Value", [flag](com::InvokeKind, com::Args) { return Variant(flag); });
            auto rs = std::make_shared<fakes::LambdaObject>();
            rs->on("Fields", [field](com::InvokeKind, com::Args) { return Variant(com::ObjectPtr(field)); });
            return Variant(com::ObjectPtr(rs));
        });
        return o;
    };
}

com::Factory PropertyManager() {
    return [] {
        auto o = std::make_shared<fakes::LambdaObject>();
        o->on("GetProperty", [](com::InvokeKind, com::Args) { return Variant("sqlite:/tmp/bench.db"); });
        return o;
    };
}

struct Opened {
    com::ObjectPtr app, sheet;
};

Opened Open(const std::string& path) {
    Opened o;
    o.app = com::createObject(excel::kProgId);
    com::putProperty(o.app, "DisplayAlerts", Variant::boolean(false));
    com::ObjectPtr books = com::getProperty(o.app, "Workbooks").objectOrNull();
    com::callMethod(books, "Open", {Variant(path)});
    com::ObjectPtr book = com::getProperty(books, "Item", {Variant(std::int32_t{1})}).objectOrNull();
    com::ObjectPtr sheets = com::getProperty(book, "Worksheets").objectOrNull();
    o.sheet = com::getProperty(sheets, "Item", {Variant(std::int32_t{1})}).objectOrNull();
    return o;
}

std::unique_ptr<qelimport::IImport> MakeImporter(int type) {
    switch (type) {
    case 1: return std::make_unique<qelimport::BasePriceTable>();
    case 2: return std::make_unique<qelimport::InitialTable>();
    default: return std::make_unique<qelimport::CheckData>();
    }
}

void BM_Open(benchmark::State& state, const Layout& l) {
    std::string path = SheetPath(l);
    if (!std::filesystem::exists(path)) {
        state.SkipWithError(("no sheet at " + path).c_str());
        return;
    }
    for (auto _ : state) {
        Opened o = Open(path);
        benchmark::DoNotOptimize(o.sheet.get());
        com::callMethod(o.app, "Quit");
    }
}

void BM_CheckAndRead(benchmark::State& state, const Layout& l) {
    std::string path = SheetPath(l);
    if (!std::filesystem::exists(path)) {
        state.SkipWithError(("no sheet at " + path).c_str());
        return;
    }
    com::ScopedClass db("orvqelconnection.connection", FlagConnection(l.flag));
    com::ScopedClass props("Dovrin.Tallyset", PropertyManager());
    Opened o = Open(path);
    std::int64_t records = 0;
    for (auto _ : state) {
        auto importer = MakeImporter(l.type);
        std::string strMsg;
        if (!importer->CheckData(o.sheet, strMsg) || !strMsg.empty()) {
            state.SkipWithError(("header rejected: " + strMsg).c_str());
            break;
        }
        nvx::VectorPtr vecData;
        if (!importer->ReadData(o.sheet, vecData, strMsg)) {
            state.SkipWithError("reading failed");
            break;
        }
        records = vecData->Count();
        benchmark::DoNotOptimize(vecData.get());
        // Releasing the records is the controller's business, later: not timed.
        state.PauseTiming();
        vecData.reset();
        importer.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["rows/s"] = benchmark::Counter(65535.0, benchmark::Counter::kIsIterationInvariantRate);
    com::callMethod(o.app, "Quit");
}

}  // namespace

int main(int argc, char** argv) {
    excel::registerClasses();
    for (const Layout& l : kLayouts) {
        benchmark::RegisterBenchmark((std::string("Open/") + l.name).c_str(), BM_Open, l)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
        benchmark::RegisterBenchmark((std::string("CheckAndRead/") + l.name).c_str(), BM_CheckAndRead, l)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
