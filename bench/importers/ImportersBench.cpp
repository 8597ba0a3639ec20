// CheckData + ReadData of each importer over a full sheet (65,535 data rows), beside
// the opening of the same workbook, both in process. The reading should cost no more
// than the opening again.
//
// The sheets are those of bench/make_large_sheets.py (price.xls, opening_stock.xls,
// stock_count.xls, stock_count_gsp.xls), looked for in $QEL_LARGE_SHEETS, by default in
// build/bench-data of the source tree:
//   /usr/bin/python3 bench/make_large_sheets.py build/bench-data
// The edition flag is answered by an in-memory connection, so the stock count figures
// hold the component's own cost of its two flag reads per row, not a database's
// (bench/hostsys measures that).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "com/ClassRegistry.h"
#include "common/MMTS.h"
#include "excel/SpreadsheetRegistration.h"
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

const Layout kLayouts[] = {{"BasePrice", "price.xls", 1, "0"},
                           {"OpeningStock", "opening_stock.xls", 2, "0"},
                           {"StockCountStandard", "stock_count.xls", 3, "0"},
                           {"StockCountPharmaceutical", "stock_count_gsp.xls", 3, "1"}};

std::string SheetPath(const Layout& l) {
    const char* dir = std::getenv("QEL_LARGE_SHEETS");
    return (std::filesystem::path(dir && *dir ? dir : QEL_BENCH_DATA_DIR) / l.file).string();
}

// The host servers the flag read reaches, answering at once: plain objects with fixed
// dispatch tables, so that the figures show the component's cost and not the fakes'.
class Field final : public com::Object {
public:
    explicit Field(const Variant& value) : value_(value) {}
    Variant invoke(com::DispId, com::InvokeKind, com::Args) override { return value_; }

protected:
    std::span<const com::Member> members() const override {
        static constexpr com::Member kMembers[] = {{"Value", 0}};
        return kMembers;
    }

private:
    Variant value_;
};

class Recordset final : public com::Object {
public:
    explicit Recordset(const Variant& value) : value_(value) {}
    Variant invoke(com::DispId, com::InvokeKind, com::Args) override {
        return Variant(com::ObjectPtr(std::make_shared<Field>(value_)));
    }

protected:
    std::span<const com::Member> members() const override {
        static constexpr com::Member kMembers[] = {{"Fields", 1}};
        return kMembers;
    }

private:
    Variant value_;
};

class Connection final : public com::Object {
public:
    explicit Connection(const Variant& flag) : flag_(flag) {}
    Variant invoke(com::DispId, com::InvokeKind, com::Args) override {
        return Variant(com::ObjectPtr(std::make_shared<Recordset>(flag_)));
    }

protected:
    std::span<const com::Member> members() const override {
        static constexpr com::Member kMembers[] = {{"ExecReturnRS", 1}};
        return kMembers;
    }

private:
    Variant flag_;
};

class PropertyManager final : public com::Object {
public:
    Variant invoke(com::DispId, com::InvokeKind, com::Args) override { return Variant("sqlite:/tmp/bench.db"); }

protected:
    std::span<const com::Member> members() const override {
        static constexpr com::Member kMembers[] = {{"GetProperty", 1}};
        return kMembers;
    }
};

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
    const Variant flag(l.flag);
    com::ScopedClass db("orvqelconnection.connection", [flag] { return std::make_shared<Connection>(flag); });
    com::ScopedClass props("Dovrin.Tallyset", [] { return std::make_shared<PropertyManager>(); });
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

// The part of a stock count reading that is the edition flag: two reads per row.
void BM_FlagReads(benchmark::State& state) {
    const Variant flag("0");
    com::ScopedClass db("orvqelconnection.connection", [flag] { return std::make_shared<Connection>(flag); });
    com::ScopedClass props("Dovrin.Tallyset", [] { return std::make_shared<PropertyManager>(); });
    for (auto _ : state)
        for (int i = 0; i < 2 * 65535; ++i) benchmark::DoNotOptimize(qelimport::isGspVersion());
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
    benchmark::RegisterBenchmark("FlagReads/131070", BM_FlagReads)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
