// The host servers as the component drives them.
//
// BM_FlagQuery: one read of the edition flag as isGspVersion makes it — a new
// connection object by ProgID, ExecReturnRS(context, query) by reference, then
// rs.Fields(0).Value — against SQLite. The largest stock-count sheet makes 131,070 of
// these; the goal is 20 µs or less each.
// BM_FlagQueryPostgres: the same against PostgreSQL on the loopback interface.
// BM_SharedProperty: GetProperty twice on a new manager, as GetPropsString does.
// BM_SaveOpeningStock: one save of N opening-stock records into SQLite, and into
// PostgreSQL when QEL_TEST_PG_URI names a server (scripts/with-postgres.sh).
// BM_SaveWithOneLongKey: 12,000 records, one with a goods code of N MiB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "com/ClassRegistry.h"
#include "com/OleDate.h"
#include "hostsys/HostDatabase.h"
#include "hostsys/HostRegistration.h"
#include "hostsys/SharedPropertyManager.h"
#include "hostsys/sql/ConnectionPool.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"

namespace {

constexpr const char* kFlagQuery = "select FValue from t_systemprofile Where FCategory='QEL' And FKey='GSPCheck'";

// A SQLite host database in a temporary directory of its own, removed with the object. The
// benchmarks create it before their timed loop, so set-up is not measured, and each run of a
// benchmark function starts from a new file.
class BenchDatabase {
public:
    BenchDatabase() {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable
        // string, and it holds the real path afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "qel-bench.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        context_ = "sqlite:" + (dir_ / "host.db").string();
        hostsys::registerClasses();
        hostsys::prepareHostDatabase(context_);
    }
    ~BenchDatabase() {
        // Pooled connections outlive the calls that used them, so they are closed before their
        // database file is deleted.
        hostsys::sql::closePooledConnections();
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& context() const { return context_; }

private:
    std::filesystem::path dir_;
    std::string context_;
};

// Creating the connection object is inside the timed loop on purpose: one iteration is the whole
// read, from ProgID to value. The context and query variants are passed by reference, so they are
// named variables that outlive the call.
void flagQueryLoop(benchmark::State& state, const std::string& contextString) {
    for (auto _ : state) {
        com::ObjectPtr connection = com::createObject("orvqelconnection.connection");
        com::Variant context(contextString), query(kFlagQuery);
        com::Variant rs =
            com::callMethod(connection, "ExecReturnRS", {com::Arg::byRef(context), com::Arg::byRef(query)});
        com::Variant field = com::getProperty(rs.object(), "Fields", {com::Arg(std::int32_t{0})});
        com::Variant value = com::getProperty(field.object(), "Value");
        benchmark::DoNotOptimize(value);
    }
}

// Returns null when the variable is unset or empty, after marking the benchmark as skipped.
// SkipWithError does not leave the function, so the caller must return on null itself.
const char* postgresUri(benchmark::State& state) {
    const char* uri = std::getenv("QEL_TEST_PG_URI");
    if (!uri || !*uri) state.SkipWithError("QEL_TEST_PG_URI is not set; run under scripts/with-postgres.sh");
    return uri && *uri ? uri : nullptr;
}

void BM_FlagQuery(benchmark::State& state) {
    BenchDatabase db;
    flagQueryLoop(state, db.context());
}
BENCHMARK(BM_FlagQuery)->Unit(benchmark::kMicrosecond);

void BM_FlagQueryPostgres(benchmark::State& state) {
    const char* uri = postgresUri(state);
    if (!uri) return;
    hostsys::registerClasses();
    // This works in the database the URI names, not in a temporary one, so nothing is deleted
    // afterwards; only the pooled connections are closed.
    hostsys::prepareHostDatabase(uri);
    flagQueryLoop(state, uri);
    hostsys::sql::closePooledConnections();
}
BENCHMARK(BM_FlagQueryPostgres)->Unit(benchmark::kMicrosecond);

void BM_SharedProperty(benchmark::State& state) {
    hostsys::registerClasses();
    // The property is stored under process id 1 and this name; the reads below must use the same
    // pair.
    hostsys::SharedPropertyManager::set(1, "PropsString", "sqlite:/srv/host/host.db");
    for (auto _ : state) {
        com::ObjectPtr manager = com::createObject("Dovrin.Tallyset");
        // One iteration is a new manager, one binding and two calls, so the reported time is for
        // the pair of reads.
        com::BoundMember get(manager, "GetProperty");
        com::Variant pid(std::int32_t{1}), name("PropsString");
        std::vector<com::Arg> args{com::Arg::byRef(pid), com::Arg::byRef(name)};
        benchmark::DoNotOptimize(get(com::InvokeKind::Method, args));
        benchmark::DoNotOptimize(get(com::InvokeKind::Method, args));
    }
}
BENCHMARK(BM_SharedProperty)->Unit(benchmark::kMicrosecond);

// Builds n records keyed by the sheet's Chinese column headings. They differ only in row number
// and goods code: the first is row 2 with code G0, the next row 3 with G1.
nvx::VectorPtr openingStockRecords(std::int64_t n) {
    auto records = nvx::Vector::create();
    double receipt = *com::makeOleDate(2004, 1, 5), expiry = *com::makeOleDate(2005, 6, 30);
    for (std::int64_t i = 0; i < n; ++i) {
        auto r = nvx::Dictionary::create();
        r->SetValue("RowNo", static_cast<std::int32_t>(i + 2));
        r->SetValue("商品编号", "G" + std::to_string(i));
        r->SetValue("商品名称", "Pen");
        // An empty variant stands for a blank cell; the key is still present.
        r->SetValue("辅助属性编号", com::Variant());
        r->SetValue("辅助属性名称", com::Variant());
        r->SetValue("仓库编号", "W1");
        r->SetValue("仓库名称", "Store");
        r->SetValue("收入日期", com::Variant::date(receipt));
        r->SetValue("批号", "B7");
        r->SetValue("到期日", com::Variant::date(expiry));
        r->SetValue("结存数量", 120.0);
        // This amount is text while the next one is a double, so the save meets both forms.
        r->SetValue("结存金额", "360.50");
        r->SetValue("结算金额/进销差额", 360.5);
        records->Add(com::Variant(r));
    }
    return records;
}

// The records are built once, before timing, and handed to every save. All iterations write to the
// same database, so later saves do not start from an empty one.
void saveLoop(benchmark::State& state, const std::string& context) {
    auto records = openingStockRecords(state.range(0));
    for (auto _ : state) {
        com::ObjectPtr service = com::createObject("OrvQelImport.SaveInitialData");
        // A new message for each save, so no text is carried over from the one before.
        com::Variant vec(records), message("");
        benchmark::DoNotOptimize(com::callMethod(service, "SaveInitial",
                                                 {com::Arg(context), com::Arg::byRef(vec), com::Arg::byRef(message)}));
    }
    // Items are records, so the rate reads as records saved per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SaveOpeningStock(benchmark::State& state) {
    BenchDatabase db;
    saveLoop(state, db.context());
}
// 65535 is a full .xls sheet of 65,536 rows less its heading row.
BENCHMARK(BM_SaveOpeningStock)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_SaveOpeningStockPostgres(benchmark::State& state) {
    const char* uri = postgresUri(state);
    if (!uri) return;
    hostsys::registerClasses();
    hostsys::prepareHostDatabase(uri);
    saveLoop(state, uri);
    hostsys::sql::closePooledConnections();
}
BENCHMARK(BM_SaveOpeningStockPostgres)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

// 12,000 records, the middle one's goods code N MiB long, into a fresh SQLite database each
// time: linear in the bytes saved (the key index once made every insert beside a long key
// read it whole, 8.45 s for 4 MiB).
void BM_SaveWithOneLongKey(benchmark::State& state) {
    auto records = openingStockRecords(12000);
    const std::string longKey(static_cast<std::size_t>(state.range(0)) << 20, 'x');
    std::dynamic_pointer_cast<nvx::Dictionary>(records->items()[6000].object())->SetValue("商品编号", longKey);
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<BenchDatabase>();
        state.ResumeTiming();
        com::ObjectPtr service = com::createObject("OrvQelImport.SaveInitialData");
        com::Variant vec(records), message("");
        benchmark::DoNotOptimize(com::callMethod(
            service, "SaveInitial", {com::Arg(db->context()), com::Arg::byRef(vec), com::Arg::byRef(message)}));
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(longKey.size()));
}
BENCHMARK(BM_SaveWithOneLongKey)->Arg(0)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
