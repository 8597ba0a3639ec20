// Clerks saving into one table at once on the server: each save waits for the one
// before it as long as a clerk would, and every one is saved whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "HostDbFixture.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/Progress.h"
#include "hostsys/BatchContext.h"
#include "hostsys/HostDatabase.h"
#include "hostsys/HostRegistration.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"

namespace hostsys_test {
namespace {

constexpr std::int32_t kRows = 65535;
constexpr int kClerks = 8;

// The largest sheet an .xls holds, in the opening-stock layout.
nvx::VectorPtr largestSheet() {
    auto v = nvx::Vector::create();
    v->reserve(kRows);
    for (std::int32_t r = 1; r <= kRows; ++r) {
        auto d = nvx::Dictionary::create();
        d->SetValue("RowNo", r + 1);
        d->SetValue("商品编号", "G" + std::to_string(r));
        d->SetValue("商品名称", "商品" + std::to_string(r));
        d->SetValue("仓库编号", "W" + std::to_string(r % 5));
        d->SetValue("批号", "B" + std::to_string(r % 3000));
        d->SetValue("结存数量", static_cast<double>(r % 500));
        v->Add(com::Variant(d));
    }
    return v;
}

// Counts the waits the saves report (from any thread).
class WaitCounter final : public com::ProgressSink {
public:
    void progress(com::ProgressKind kind, std::int64_t, std::int64_t) override {
        if (kind == com::ProgressKind::WaitingForImport) ++waits;
    }
    std::atomic<int> waits{0};
};

class ConcurrentSaveTest : public HostDbTest {};

TEST_P(ConcurrentSaveTest, EightReplacesAtOnceAllSaveWhole) {
    hostsys::prepareHostDatabase(context_);
    hostsys::registerClasses();
    auto previous = hostsys::setBatchInfoProvider([] {
        hostsys::BatchInfo info;
        info.fileName = "largest.xls";
        info.onExisting = hostsys::DuplicatePolicy::Replace;
        return info;
    });
    // The records are only read by the saves: one list serves every clerk.
    const nvx::VectorPtr records = largestSheet();
    WaitCounter counter;
    com::ProgressSink* sink = com::setProgressSink(&counter);
    std::vector<std::string> failures(kClerks);
    std::vector<double> seconds(kClerks);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> clerks;
    for (int c = 0; c < kClerks; ++c)
        clerks.emplace_back([&, c] {
            try {
                com::ObjectPtr service = com::createObject("OrvQelImport.SaveInitialData");
                com::Variant recs{com::ObjectPtr(records)}, msg("");
                com::callMethod(service, "SaveInitial",
                                {com::Arg(context_), com::Arg::byRef(recs), com::Arg::byRef(msg)});
            } catch (const com::AutomationError& e) {
                failures[c] = e.description();
            }
            seconds[c] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            hostsys::sql::closePooledConnections();
        });
    for (auto& t : clerks) t.join();
    com::setProgressSink(sink);
    hostsys::setBatchInfoProvider(previous);

    for (int c = 0; c < kClerks; ++c) EXPECT_EQ(failures[c], "") << "clerk " << c;
    EXPECT_GE(counter.waits.load(), 1);
    // Every batch whole, each superseding the whole of the one before; one live set.
    EXPECT_EQ(count("qel_import_batch"), kClerks);
    auto scalar = [&](const std::string& sql) { return com::toDouble(query(sql).rows.at(0).at(0)); };
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM qel_import_batch WHERE record_count = " + std::to_string(kRows)), kClerks);
    EXPECT_EQ(count("qel_opening_stock"), static_cast<std::int64_t>(kRows) * kClerks);
    EXPECT_EQ(count("qel_opening_stock_current"), kRows);
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT batch_id) FROM qel_opening_stock_current"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM qel_opening_stock WHERE superseded_by IS NOT NULL AND superseded_by <= batch_id"), 0);
    std::cout << "the last of " << kClerks << " replaces of " << kRows << " records ended after "
              << *std::max_element(seconds.begin(), seconds.end()) << " s\n";
}

INSTANTIATE_TEST_SUITE_P(Server, ConcurrentSaveTest, ::testing::Values(Backend::Postgres), backendName);

}  // namespace
}  // namespace hostsys_test
