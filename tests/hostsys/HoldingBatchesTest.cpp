// What the host is told about the earlier batches a save or an undo touches, against real
// databases: the batches holding the keys the question is about, and the batches whose
// records an undo makes live again, each with its file, time and records.
#include <gtest/gtest.h>

#include <regex>

#include "HostDbFixture.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "hostsys/BatchContext.h"
#include "hostsys/BatchHistory.h"
#include "hostsys/HostDatabase.h"
#include "hostsys/HostRegistration.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"

namespace hostsys_test {
namespace {

using hostsys::DuplicatePolicy;

nvx::DictionaryPtr stock(std::int32_t row, const std::string& goods) {
    auto d = nvx::Dictionary::create();
    d->SetValue("RowNo", row);
    const std::pair<const char*, com::Variant> entries[] = {
        {"商品编号", goods}, {"商品名称", "Pen"},   {"辅助属性编号", {}}, {"辅助属性名称", {}},
        {"仓库编号", "W1"},  {"仓库名称", "Store"}, {"收入日期", {}},     {"批号", "B7"},
        {"到期日", {}},      {"结存数量", 1.0},     {"结存金额", 1.0},    {"结算金额/进销差额", 1.0}};
    for (const auto& [k, v] : entries) d->SetValue(k, v);
    return d;
}

// Saves the goods as one batch from `file` under `policy`; `ask` answers the question.
bool save(const std::string& context, const std::string& file, std::initializer_list<const char*> goods,
          DuplicatePolicy policy, std::function<std::optional<DuplicatePolicy>(const hostsys::DuplicateFinding&)> ask = {}) {
    auto previous = hostsys::setBatchInfoProvider([&] {
        hostsys::BatchInfo info;
        info.fileName = file;
        info.onExisting = policy;
        info.ask = ask;
        return info;
    });
    auto records = nvx::Vector::create();
    std::int32_t row = 2;
    for (const char* g : goods) records->Add(com::Variant(stock(row++, g)));
    hostsys::registerClasses();
    com::ObjectPtr service = com::createObject("OrvQelImport.SaveInitialData");
    com::Variant recs{com::ObjectPtr(records)}, msg("");
    const bool ok = com::toBool(
        com::callMethod(service, "SaveInitial", {com::Arg(context), com::Arg::byRef(recs), com::Arg::byRef(msg)}));
    hostsys::setBatchInfoProvider(previous);
    return ok;
}

class HoldingBatchesTest : public HostDbTest {};

bool isTime(const std::string& t) { return std::regex_match(t, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")); }

TEST_P(HoldingBatchesTest, TheQuestionAndTheUndoNameTheEarlierBatchesTheyTouch) {
    hostsys::prepareHostDatabase(context_);
    ASSERT_TRUE(save(context_, "a.xls", {"A", "B"}, DuplicatePolicy::Refuse));  // batch 1
    ASSERT_TRUE(save(context_, "b.xls", {"C"}, DuplicatePolicy::Refuse));       // batch 2

    std::vector<hostsys::DuplicateFinding> asked;
    ASSERT_TRUE(save(context_, "c.xls", {"C", "D", "A"}, DuplicatePolicy::Ask, [&](const hostsys::DuplicateFinding& f) {
        asked.push_back(f);
        return std::optional(DuplicatePolicy::Replace);
    }));  // batch 3
    ASSERT_EQ(asked.size(), 1u);
    const hostsys::DuplicateFinding& f = asked[0];
    EXPECT_EQ(f.importType, 2);
    EXPECT_EQ(f.duplicates, 2);
    EXPECT_EQ(f.existing, 2);
    EXPECT_EQ(f.firstKeys, (std::vector<std::vector<std::string>>{{"C", "", "W1", "B7"}, {"A", "", "W1", "B7"}}));
    EXPECT_FALSE(f.moreKeys);
    ASSERT_EQ(f.batches.size(), 2u);
    EXPECT_EQ(f.batches[0].id, 2);
    EXPECT_EQ(f.batches[0].fileName, "b.xls");
    EXPECT_EQ(f.batches[0].records, 1);
    EXPECT_EQ(f.batches[1].id, 1);
    EXPECT_EQ(f.batches[1].fileName, "a.xls");
    EXPECT_EQ(f.batches[1].records, 1);
    EXPECT_TRUE(isTime(f.batches[0].importedAt)) << f.batches[0].importedAt;

    // Undoing batch 3 makes one record of each live again; batch 1 superseded nothing.
    const std::vector<hostsys::HoldingBatch> restored = hostsys::restoredByUndo(context_, 3);
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored[0].id, 2);
    EXPECT_EQ(restored[0].fileName, "b.xls");
    EXPECT_EQ(restored[0].records, 1);
    EXPECT_EQ(restored[1].id, 1);
    EXPECT_EQ(restored[1].records, 1);
    EXPECT_TRUE(isTime(restored[1].importedAt)) << restored[1].importedAt;
    EXPECT_TRUE(hostsys::restoredByUndo(context_, 1).empty());
    const hostsys::UndoResult undone = hostsys::undoBatch(context_, 3);
    EXPECT_EQ(undone.restored, 2);
    try {
        hostsys::restoredByUndo(context_, 42);
        ADD_FAILURE() << "an unknown batch was described";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.description(), hostsys::unknownBatchText(42));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, HoldingBatchesTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

}  // namespace
}  // namespace hostsys_test
