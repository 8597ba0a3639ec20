// The edition-flag read as the component makes it: a new connection object, the context
// string fetched through the shared-property manager (two GetProperty calls), the query,
// field 0 of the first row. The stock-count importer makes two per accepted row.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/MMTS.h"
#include "forms/Services.h"
#include "hostsys/HostDatabase.h"
#include "hostsys/HostRegistration.h"
#include "hostsys/SharedPropertyManager.h"

namespace {

std::string prepare() {
    static std::string context;
    if (context.empty()) {
        auto path = std::filesystem::temp_directory_path() / "qel-bench-gsp.db";
        std::filesystem::remove(path);
        context = "sqlite:" + path.string();
        hostsys::registerClasses();
        hostsys::prepareHostDatabase(context);
        hostsys::setEditionFlag(context, true);
        hostsys::SharedPropertyManager::set(static_cast<std::int32_t>(forms::services().processId()), "PropsString",
                                            com::Variant(context));
    }
    return context;
}

void BM_isGspVersion_sqlite(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        com::Variant flag = qelimport::isGspVersion();
        benchmark::DoNotOptimize(flag);
        if (!flag.boolValue()) state.SkipWithError("flag should read True");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_isGspVersion_sqlite)->Unit(benchmark::kMicrosecond);

// The same query bare, prepared once on a connection of its own: what one read costs
// the database itself (bench/floor/floor_flag_queries runs it as a whole process).
void BM_bareFlagQuery_sqlite(benchmark::State& state) {
    std::string context = prepare();
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(context.substr(7).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, qelimport::kGspQuery.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the database");
        sqlite3_close(db);
        return;
    }
    for (auto _ : state) {
        if (sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("no row");
        const unsigned char* v = sqlite3_column_text(st, 0);
        benchmark::DoNotOptimize(v && v[0] == '1');
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_bareFlagQuery_sqlite)->Unit(benchmark::kMicrosecond);

void BM_GetPropsString(benchmark::State& state) {
    prepare();
    for (auto _ : state) benchmark::DoNotOptimize(qelimport::GetPropsString());
}
BENCHMARK(BM_GetPropsString)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
