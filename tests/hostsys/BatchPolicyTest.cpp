// Batches kept whole: the duplicate policies of a re-import, history and undo, against
// real databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>

#include "HostDbFixture.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "forms/HeadlessServices.h"
#include "hostsys/BatchContext.h"
#include "hostsys/BatchHistory.h"
#include "hostsys/BatchSchema.h"
#include "hostsys/DuplicateCheck.h"
#include "hostsys/HostDatabase.h"
#include "hostsys/HostDialogs.h"
#include "hostsys/HostErrors.h"
#include "hostsys/HostRegistration.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"

namespace hostsys_test {
namespace {

using hostsys::DuplicatePolicy;

// An opening-stock record of goods `goods` in warehouse W1, batch B7.
nvx::DictionaryPtr stock(std::int32_t row, const std::string& goods, double qty) {
    auto d = nvx::Dictionary::create();
    d->SetValue("RowNo", row);
    const std::pair<const char*, com::Variant> entries[] = {
        {"商品编号", goods}, {"商品名称", "Pen"},   {"辅助属性编号", {}}, {"辅助属性名称", {}},
        {"仓库编号", "W1"},  {"仓库名称", "Store"}, {"收入日期", {}},     {"批号", "B7"},
        {"到期日", {}},      {"结存数量", qty},     {"结存金额", 1.0},    {"结算金额/进销差额", 1.0}};
    for (const auto& [k, v] : entries) d->SetValue(k, v);
    return d;
}

nvx::VectorPtr sheet(std::initializer_list<nvx::DictionaryPtr> records) {
    auto v = nvx::Vector::create();
    for (const auto& r : records) v->Add(com::Variant(r));
    return v;
}

class Policy {
public:
    explicit Policy(DuplicatePolicy p, bool dryRun = false) {
        previous_ = hostsys::setBatchInfoProvider([p, dryRun] {
            hostsys::BatchInfo info;
            info.dryRun = dryRun;
            info.fileName = "stock.xls";
            info.sheet = "Sheet1";
            info.rowsDiscarded = 1;
            info.onExisting = p;
            return info;
        });
    }
    ~Policy() { hostsys::setBatchInfoProvider(previous_); }

private:
    hostsys::BatchInfoProvider previous_;
};

struct Saved {
    bool result;
    std::string message;
};

Saved saveStock(const std::string& context, const nvx::VectorPtr& records) {
    hostsys::registerClasses();
    com::ObjectPtr service = com::createObject("OrvQelImport.SaveInitialData");
    com::Variant recs(records), msg("");
    com::Variant r =
        com::callMethod(service, "SaveInitial", {com::Arg(context), com::Arg::byRef(recs), com::Arg::byRef(msg)});
    return {com::toBool(r), com::toText(msg)};
}

class BatchPolicyTest : public HostDbTest {
protected:
    void SetUp() override {
        HostDbTest::SetUp();
        if (IsSkipped()) return;
        hostsys::prepareHostDatabase(context_);
        Policy add(DuplicatePolicy::Refuse);
        // Batch 1: A and B.
        ASSERT_TRUE(saveStock(context_, sheet({stock(2, "A", 1), stock(3, "B", 2)})).result);
    }
    // The live records as the view gives them, in a fixed order.
    std::vector<std::vector<std::string>> live() {
        auto rs = query(
            "SELECT batch_id, record_no, goods_code, balance_qty FROM qel_opening_stock_current ORDER BY batch_id, "
            "record_no");
        std::vector<std::vector<std::string>> out;
        for (const auto& r : rs.rows) {
            out.emplace_back();
            for (const auto& v : r) out.back().push_back(v.isNull() ? std::string() : com::toText(v));
        }
        return out;
    }
    // Every column of every record row, live or not.
    std::vector<std::vector<com::Variant>> wholeTable() {
        return query("SELECT * FROM qel_opening_stock ORDER BY batch_id, record_no").rows;
    }
    std::int64_t scalar(const std::string& sql) {
        return static_cast<std::int64_t>(com::toDouble(query(sql).rows.at(0).at(0)));
    }
    // Takes every record out behind the servers' back, and their counts with them.
    void clearRecords() {
        exec("DELETE FROM qel_opening_stock");
        exec("DELETE FROM qel_live_key");
    }
    // The counts of live keys as kept ("type/scope/lookup: records"), or (`afresh`) as the
    // live records give them, a count's scope numbered by its first batch.
    std::vector<std::string> liveKeyCounts(bool afresh) {
        std::string sql = "SELECT import_type, scope_batch, lookup, records FROM qel_live_key";
        if (afresh) {
            sql.clear();
            for (int type = 1; type <= 3; ++type) {
                const hostsys::ImportTable& t = *hostsys::tableOfType(type);
                const std::string scope = type != 3 ? "0"
                                                    : "(SELECT MIN(o.id) FROM qel_import_batch o WHERE o.import_type = 3 "
                                                      "AND COALESCE(o.count_scope, '') = COALESCE(b.count_scope, ''))";
                if (!sql.empty()) sql += " UNION ALL ";
                sql += "SELECT " + std::to_string(type) + ", " + scope + ", " + hostsys::keyLookupExpression(t) +
                    ", COUNT(*) FROM " + hostsys::currentViewName(t) +
                    " r JOIN qel_import_batch b ON b.id = r.batch_id GROUP BY 2, 3";
            }
        }
        std::vector<std::string> out;
        for (const auto& r : query(sql).rows)
            out.push_back(com::toText(r[0]) + "/" + com::toText(r[1]) + "/" + com::toText(r[2]) + ": " +
                          com::toText(r[3]));
        std::sort(out.begin(), out.end());
        return out;
    }
    void expectCountsMatchRecords() { EXPECT_EQ(liveKeyCounts(false), liveKeyCounts(true)); }
};

// Batch 2 holds B again and the new C, under each policy.
TEST_P(BatchPolicyTest, AReimportFollowsThePolicy) {
    struct Case {
        DuplicatePolicy policy;
        std::int64_t rowsInBatch2, live, superseded;
        const char* message;
    } cases[] = {
        {DuplicatePolicy::Replace, 2, 3, 1, "共保存2条记录。\r\n数据库中已有的1条记录由本次导入取代。\r\n"},
        {DuplicatePolicy::Skip, 1, 3, 0, "共保存1条记录。\r\n跳过1条数据库中已有的记录。\r\n"},
        {DuplicatePolicy::Add, 2, 4, 0, "共保存2条记录。\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(hostsys::policyName(c.policy)));
        const auto before = live();
        const auto tableBefore = wholeTable();
        Policy p(c.policy);
        Saved s = saveStock(context_, sheet({stock(2, "B", 5), stock(3, "C", 6)}));
        EXPECT_TRUE(s.result);
        EXPECT_EQ(s.message, c.message);
        const std::int64_t batch = scalar("SELECT MAX(id) FROM qel_import_batch");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM qel_opening_stock WHERE batch_id = " + std::to_string(batch)),
                  c.rowsInBatch2);
        EXPECT_EQ(live().size(), static_cast<std::size_t>(c.live));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM qel_opening_stock WHERE superseded_by = " + std::to_string(batch)),
                  c.superseded);
        auto outcome = hostsys::lastSaveOutcome();
        ASSERT_TRUE(outcome && outcome->saved);
        EXPECT_EQ(outcome->duplicates, 1);
        EXPECT_EQ(outcome->rowsRead, 3);  // two rows with records and the one the sheet discarded

        // The batch row describes the import.
        auto b = query(
            "SELECT file_name, sheet_name, state, on_existing, rows_read, rows_saved, rows_discarded, "
            "records_skipped, records_superseded, os_user FROM qel_import_batch WHERE id = " +
            std::to_string(batch));
        EXPECT_EQ(b.rows[0][0], com::Variant("stock.xls"));
        EXPECT_EQ(b.rows[0][1], com::Variant("Sheet1"));
        EXPECT_EQ(b.rows[0][2], com::Variant("saved"));
        EXPECT_EQ(com::toText(b.rows[0][3]), hostsys::policyName(c.policy));
        EXPECT_EQ(com::toDouble(b.rows[0][4]), 3);
        EXPECT_EQ(com::toDouble(b.rows[0][5]), static_cast<double>(c.rowsInBatch2));
        EXPECT_EQ(com::toDouble(b.rows[0][6]), 1);
        EXPECT_EQ(com::toDouble(b.rows[0][7]), c.policy == DuplicatePolicy::Skip ? 1 : 0);
        EXPECT_EQ(com::toDouble(b.rows[0][8]), static_cast<double>(c.superseded));
        EXPECT_EQ(com::toText(b.rows[0][9]), hostsys::osUserName());

        // Undo gives back exactly what was live before.
        hostsys::UndoResult u = hostsys::undoBatch(context_, batch);
        EXPECT_EQ(u.removed, c.rowsInBatch2);
        EXPECT_EQ(u.restored, c.superseded);
        EXPECT_EQ(live(), before);
        EXPECT_EQ(wholeTable(), tableBefore);
    }
}

TEST_P(BatchPolicyTest, RefuseSavesNothingAndNamesTheDuplicates) {
    Policy p(DuplicatePolicy::Refuse);
    const auto before = live();
    const std::int64_t batches = count("qel_import_batch");
    try {
        saveStock(context_, sheet({stock(2, "C", 1), stock(3, "B", 5), stock(4, "A", 1)}));
        ADD_FAILURE() << "saved";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.number(), hostsys::err::IntegrityViolation);
        EXPECT_EQ(e.source(), "OrvQelImport.SaveInitialData");
        EXPECT_EQ(e.description(),
                  "数据库中已有2条记录与本次导入的记录重复（按商品编号+辅助属性编号+仓库编号+批号），"
                  "未保存任何记录。重复的键：B/（空）/W1/B7；A/（空）/W1/B7。");
    }
    EXPECT_EQ(live(), before);
    EXPECT_EQ(count("qel_import_batch"), batches);
    auto outcome = hostsys::lastSaveOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->refused);
    EXPECT_FALSE(outcome->saved);
}

TEST(DisplayKey, ControlCharactersInAKeyAreShownAsEscapes) {
    struct Case {
        std::string key, shown;
    } cases[] = {
        {"G01\x1f\x1fW1\x1f" "B7", "G01/（空）/W1/B7"},
        {"Z1\x1b[31m\nX\x1f\x1fW1\x1f" "B1", "Z1\\x1b[31m\\nX/（空）/W1/B1"},
        {"a\tb\rc\x7f\x1f\xc2\x85\x1f商品\x1f" "B", "a\\tb\\rc\\x7f/\\u0085/商品/B"},
        {"C:\\路径\x1f\x1fW\x1f", "C:\\路径/（空）/W/（空）"},
    };
    for (const Case& c : cases) EXPECT_EQ(hostsys::displayKey(c.key), c.shown) << c.shown;
}

// A key that several earlier batches added is held by as many live records: each of
// them is counted, under add (which only counts) as under refuse.
TEST_P(BatchPolicyTest, EveryLiveRecordOfARepeatedlyAddedKeyIsCounted) {
    {
        Policy p(DuplicatePolicy::Add);
        ASSERT_TRUE(saveStock(context_, sheet({stock(2, "A", 3)})).result);
        ASSERT_TRUE(saveStock(context_, sheet({stock(2, "A", 4), stock(3, "C", 1)})).result);
        auto outcome = hostsys::lastSaveOutcome();
        ASSERT_TRUE(outcome && outcome->saved);
        EXPECT_EQ(outcome->existing, 2);  // A twice
        EXPECT_EQ(outcome->duplicates, 1);
    }
    Policy p(DuplicatePolicy::Refuse);
    try {
        saveStock(context_, sheet({stock(2, "A", 1), stock(3, "B", 5), stock(4, "A", 2)}));
        ADD_FAILURE() << "saved";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.description(),
                  "数据库中已有4条记录与本次导入的记录重复（按商品编号+辅助属性编号+仓库编号+批号），"
                  "未保存任何记录。重复的键：A/（空）/W1/B7；B/（空）/W1/B7。");
    }
    auto outcome = hostsys::lastSaveOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->existing, 4);  // A three times, B once
    EXPECT_EQ(outcome->duplicates, 3);
}

// The host's question in the window: 是 replaces, 否 skips, 取消 saves nothing and
// returns False without an error.
TEST_P(BatchPolicyTest, TheWindowAsksBeforeSavingOverExistingRecords) {
    auto services = std::make_shared<forms::HeadlessServices>();
    auto previous = forms::setServices(services);
    // The host client's box, passed in.
    auto previousBox = hostsys::setMessageBox([&](const std::string& text, int style, const std::string& title) {
        return services->messageBox(text, style, title);
    });
    Policy p(DuplicatePolicy::Ask);
    struct Case {
        int answer;
        bool result;
        std::int64_t live;
    } cases[] = {{forms::IdCancel, false, 2}, {forms::IdNo, true, 3}, {forms::IdYes, true, 4}};
    std::int32_t goods = 0;
    for (const Case& c : cases) {
        services->queueAnswer(c.answer);
        // Every round brings A again and one new record.
        Saved s = saveStock(context_, sheet({stock(2, "A", 9), stock(3, "N" + std::to_string(++goods), 1)}));
        EXPECT_EQ(s.result, c.result);
        EXPECT_EQ(static_cast<std::int64_t>(live().size()), c.live) << c.answer;
    }
    ASSERT_EQ(services->messages().size(), 3u);
    EXPECT_EQ(services->messages()[0].style, 35);
    EXPECT_EQ(services->messages()[0].title, "系统提示");
    EXPECT_EQ(services->messages()[0].prompt.rfind("本次导入有1条记录与数据库中已有的1条记录重复", 0), 0u);
    // Without duplicates nothing is asked.
    saveStock(context_, sheet({stock(2, "Z", 1)}));
    EXPECT_EQ(services->messages().size(), 3u);
    hostsys::setMessageBox(previousBox);
    forms::setServices(previous);
}

// The question is asked before the write lock is taken: another clerk saves while it
// waits, and the answer no longer fits what is live once the lock is taken, so the
// question comes once more.
TEST_P(BatchPolicyTest, TheQuestionWaitsWithoutTheWriteLock) {
    std::vector<hostsys::DuplicateFinding> questions;
    std::future<std::string> otherClerk;
    auto previous = hostsys::setBatchInfoProvider([&] {
        hostsys::BatchInfo info;
        info.onExisting = DuplicatePolicy::Ask;
        info.ask = [&](const hostsys::DuplicateFinding& finding) {
            questions.push_back(finding);
            if (questions.size() == 1)
                otherClerk = std::async(std::launch::async, [&] {
                    try {
                        saveStock(context_, sheet({stock(2, "C", 1)}));
                        hostsys::sql::closePooledConnections();
                        return std::string();
                    } catch (const com::AutomationError& e) {
                        return e.description();
                    }
                });
            if (questions.size() == 1 && otherClerk.wait_for(std::chrono::seconds(20)) == std::future_status::ready) {
                EXPECT_EQ(otherClerk.get(), "");
            }
            return std::optional<DuplicatePolicy>(DuplicatePolicy::Replace);
        };
        return info;
    });
    EXPECT_TRUE(saveStock(context_, sheet({stock(2, "A", 5), stock(3, "C", 5)})).result);
    if (otherClerk.valid()) {
        ADD_FAILURE() << "the other clerk waited for the question";
        otherClerk.wait();
    }
    hostsys::setBatchInfoProvider(previous);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].duplicates, 1);
    EXPECT_EQ(questions[0].existing, 1);
    EXPECT_EQ(questions[1].duplicates, 2);
    EXPECT_EQ(questions[1].existing, 2);
    EXPECT_EQ(live(), (std::vector<std::vector<std::string>>{{"1", "2", "B", "2"}, {"3", "1", "A", "5"},
                                                             {"3", "2", "C", "5"}}));
}

TEST_P(BatchPolicyTest, UndoRefusesWhatItCannotTakeBackAndChangesNothing) {
    std::int64_t second;
    {
        Policy p(DuplicatePolicy::Replace);
        saveStock(context_, sheet({stock(2, "A", 7)}));
        second = scalar("SELECT MAX(id) FROM qel_import_batch");
    }
    const auto before = live();
    struct Case {
        std::int64_t id;
        std::string text;
    } cases[] = {
        {1, hostsys::supersededByLaterText(1, second)},
        {999, hostsys::unknownBatchText(999)},
    };
    EXPECT_EQ(cases[0].text, "第1批的记录已被第2批取代，请先撤销第2批。");
    EXPECT_EQ(cases[1].text, "没有编号为999的导入批次。");
    for (const Case& c : cases) {
        try {
            hostsys::undoBatch(context_, c.id);
            ADD_FAILURE() << c.id;
        } catch (const com::AutomationError& e) {
            EXPECT_EQ(e.description(), c.text);
        }
        EXPECT_EQ(live(), before);
    }
    hostsys::undoBatch(context_, second);
    try {
        hostsys::undoBatch(context_, second);
        ADD_FAILURE() << "undone twice";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.description(), "第2批已经撤销，没有可撤销的记录。");
    }
    // Now the first batch can go, and the history keeps both rows.
    hostsys::undoBatch(context_, 1);
    EXPECT_TRUE(live().empty());
    auto history = hostsys::listBatches(context_);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].state, "undone");
    EXPECT_EQ(history[1].state, "undone");
    EXPECT_EQ(history[1].replaced, 1);
}

// A skip records which earlier batches held the keys of what it left out, so that an undo
// of one of them can say so: a repeated key counts each record, a key two batches hold
// counts for both (twice in one batch, once), a key past the index prefix too; an undone
// batch's skips no longer count.
TEST_P(BatchPolicyTest, ASkipRecordsForWhichBatchesItLeftRecordsOut) {
    const std::string longKey(200, 'L');
    {
        Policy add(DuplicatePolicy::Add);
        // Batch 2: B beside batch 1's, A twice beside it, C and the long key.
        ASSERT_TRUE(saveStock(context_, sheet({stock(2, "B", 1), stock(3, "C", 1), stock(4, longKey, 1),
                                               stock(5, "A", 1), stock(6, "A", 2)}))
                        .result);
    }
    {
        Policy skip(DuplicatePolicy::Skip);
        // Batch 3: A twice and B held by batch 1, the same and the long key by batch 2 (A by
        // two of its records, which counts once); D saved.
        ASSERT_TRUE(saveStock(context_, sheet({stock(2, "A", 1), stock(3, "A", 2), stock(4, "B", 1),
                                               stock(5, longKey, 1), stock(6, "D", 1)}))
                        .result);
        // Batch 4: C held by batch 2; E saved.
        ASSERT_TRUE(saveStock(context_, sheet({stock(2, "C", 1), stock(3, "E", 1)})).result);
    }
    auto skipped = [&](std::int64_t id) {
        std::vector<std::pair<std::int64_t, std::int32_t>> out;
        for (const hostsys::HoldingBatch& b : hostsys::skippedForBatch(context_, id)) {
            EXPECT_EQ(b.fileName, "stock.xls");
            EXPECT_FALSE(b.importedAt.empty());
            out.emplace_back(b.id, b.records);
        }
        return out;
    };
    using Counts = std::vector<std::pair<std::int64_t, std::int32_t>>;
    EXPECT_EQ(skipped(1), (Counts{{3, 3}}));
    EXPECT_EQ(skipped(2), (Counts{{4, 1}, {3, 4}}));
    EXPECT_EQ(skipped(3), Counts{});
    hostsys::undoBatch(context_, 4);
    EXPECT_EQ(skipped(2), (Counts{{3, 4}}));
    // The undo itself is as before; what batch 3 left out stays recorded.
    const hostsys::UndoResult r = hostsys::undoBatch(context_, 1);
    EXPECT_EQ(r.removed, 2);
    EXPECT_EQ(skipped(1), (Counts{{3, 3}}));
}

// A record the database cannot take after the earlier records were marked superseded:
// the whole save rolls back, the earlier records stay live and unchanged.
TEST_P(BatchPolicyTest, AFailureInTheMiddleOfReplaceLeavesTheEarlierRecordsLive) {
    auto all = [&] {
        return query(
                   "SELECT batch_id, record_no, goods_code, balance_qty, superseded_by FROM qel_opening_stock "
                   "ORDER BY batch_id, record_no")
            .rows;
    };
    const auto before = all();
    Policy p(DuplicatePolicy::Replace);
    auto bad = stock(200, "Q", 1);
    bad->SetValue("结存数量", "not a number");
    auto records = nvx::Vector::create();
    records->Add(com::Variant(stock(2, "A", 3)));
    records->Add(com::Variant(stock(3, "B", 3)));
    for (std::int32_t row = 4; row < 200; ++row) records->Add(com::Variant(stock(row, "R" + std::to_string(row), 1)));
    records->Add(com::Variant(bad));
    EXPECT_THROW(saveStock(context_, records), com::AutomationError);
    EXPECT_EQ(all(), before);
    EXPECT_EQ(count("qel_import_batch"), 1);
}

// Key texts with the characters a list or array of keys is written with are found as
// they are, no more and no fewer.
TEST_P(BatchPolicyTest, KeysWithQuotesBracesAndBackslashesAreFound) {
    const std::vector<std::string> odd = {"a\"b", "c\\d", "{e,f}", "g'h", "NULL", "", " "};
    auto records = nvx::Vector::create();
    std::int32_t row = 2;
    for (const auto& g : odd) records->Add(com::Variant(stock(row++, g, 1)));
    {
        Policy p(DuplicatePolicy::Refuse);
        saveStock(context_, records);
    }
    Policy p(DuplicatePolicy::Skip);
    auto again = nvx::Vector::create();
    row = 2;
    for (const auto& g : odd) again->Add(com::Variant(stock(row++, g, 2)));
    again->Add(com::Variant(stock(row, "a\\\"b", 2)));  // differs from every key above
    saveStock(context_, again);
    auto outcome = hostsys::lastSaveOutcome();
    ASSERT_TRUE(outcome && outcome->saved);
    EXPECT_EQ(outcome->skipped, static_cast<std::int32_t>(odd.size()));  // " " is text, "" is NULL: two keys
    EXPECT_EQ(outcome->recordsSaved, 1);
}

// Keys repeated inside one sheet are the sheet's business: all are kept and counted,
// beside live records and into a table without any (where the keys are counted only
// once the rows are on their way).
TEST_P(BatchPolicyTest, RepeatsWithinOneSheetAreKeptAndCounted) {
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "into an empty table" : "beside live records");
        if (empty) clearRecords();
        Policy p(DuplicatePolicy::Refuse);
        // Row 5 holds two records.
        saveStock(context_,
                  sheet({stock(2, "D", 1), stock(3, "D", 2), stock(4, "D", 3), stock(5, "E", 1), stock(5, "F", 1)}));
        auto outcome = hostsys::lastSaveOutcome();
        ASSERT_TRUE(outcome && outcome->saved);
        EXPECT_EQ(outcome->recordsSaved, 5);
        EXPECT_EQ(outcome->repeatsInSheet, 2);
        EXPECT_EQ(outcome->duplicates, 0);
        EXPECT_EQ(outcome->rowsSaved, 4);
        EXPECT_EQ(outcome->rowsRead, 5);  // and the one the sheet discarded
        auto b = query(
            "SELECT record_count, rows_read, rows_saved, repeats_in_sheet FROM qel_import_batch "
            "WHERE id = (SELECT MAX(id) FROM qel_import_batch)");
        ASSERT_EQ(b.rows.size(), 1u);
        EXPECT_EQ(com::toInt32(b.rows[0][0]), 5);
        EXPECT_EQ(com::toInt32(b.rows[0][1]), 5);
        EXPECT_EQ(com::toInt32(b.rows[0][2]), 4);
        EXPECT_EQ(com::toInt32(b.rows[0][3]), 2);
    }
}

// The rows read and saved are counted as distinct rows whatever the order the records
// come in (the window hands them over in row order; another caller need not).
TEST_P(BatchPolicyTest, RowsAreCountedInAnyOrderOfTheRecords) {
    Policy p(DuplicatePolicy::Skip);  // A is live (the fixture's batch): its record is left out
    const std::pair<const char*, nvx::VectorPtr> cases[] = {
        {"in row order", sheet({stock(2, "A", 1), stock(3, "Z1", 1), stock(4, "X1", 1), stock(4, "Y1", 1)})},
        {"out of order", sheet({stock(4, "X2", 1), stock(2, "A", 1), stock(4, "Y2", 1), stock(3, "Z2", 1)})},
    };
    for (const auto& [name, records] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(saveStock(context_, records).result);
        auto outcome = hostsys::lastSaveOutcome();
        ASSERT_TRUE(outcome && outcome->saved);
        EXPECT_EQ(outcome->skipped, 1);
        EXPECT_EQ(outcome->recordsSaved, 3);
        EXPECT_EQ(outcome->rowsSaved, 2);  // rows 3 and 4
        EXPECT_EQ(outcome->rowsRead, 4);   // rows 2 to 4 and the one the sheet discarded
    }
}

// Two different keys whose hashes meet in the 32 bits the repeat count sorts by are
// still two keys: counted apart within the sheet, and each found beside live records.
TEST_P(BatchPolicyTest, KeysWhoseHashesMeetAreStillTwoKeys) {
    const std::string a = "G3952", b = "G11191";
    auto keyOf = [](const nvx::DictionaryPtr& r) {
        return hostsys::naturalKeyOf(hostsys::openingStockTable(), com::Variant(r));
    };
    const std::hash<std::string_view> hash;
    ASSERT_NE(keyOf(stock(2, a, 1)), keyOf(stock(2, b, 1)));
    ASSERT_EQ(hash(keyOf(stock(2, a, 1))) & 0xffffffffu, hash(keyOf(stock(2, b, 1))) & 0xffffffffu)
        << "the pair no longer collides: pick another";
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "into an empty table" : "beside live records");
        clearRecords();
        if (!empty) {
            Policy p(DuplicatePolicy::Refuse);
            saveStock(context_, sheet({stock(2, b, 1)}));
        }
        Policy p(DuplicatePolicy::Skip);
        saveStock(context_, sheet({stock(2, a, 1), stock(3, b, 1), stock(4, a, 1), stock(5, b, 1), stock(6, b, 1)}));
        auto outcome = hostsys::lastSaveOutcome();
        ASSERT_TRUE(outcome && outcome->saved);
        EXPECT_EQ(outcome->repeatsInSheet, 3);
        EXPECT_EQ(outcome->skipped, empty ? 0 : 3);
        EXPECT_EQ(outcome->recordsSaved, empty ? 5 : 2);
    }
}

// A stock-count key is unique within one count: the count the caller's extension names.
TEST_P(BatchPolicyTest, StockCountKeysCountWithinOneCount) {
    auto countRecord = [] {
        auto d = nvx::Dictionary::create();
        d->SetValue("RowNo", 2);
        for (const char* k : {"商品条码", "商品编号", "商品名称", "规格型号", "辅助属性编号", "辅助属性名称",
                              "仓库编号", "仓库名称", "单位编号", "单位名称", "批号"})
            d->SetValue(k, std::string(k) == "商品编号" ? "G1" : "x");
        for (const char* k : {"盘点数量", "调整数量", "帐存数量"}) d->SetValue(k, 1.0);
        return d;
    };
    auto saveCount = [&](std::initializer_list<std::pair<const char*, com::Variant>> entries) {
        com::ObjectPtr service = com::createObject("OrvQelImport.SaveCheckData");
        auto ext = nvx::Dictionary::create();
        for (const auto& [k, v] : entries) ext->SetValue(k, v);
        com::Variant recs(sheet({countRecord()})), msg(""), extension{com::ObjectPtr(ext)},
            gsp(com::Variant::boolean(false));
        com::callMethod(service, "SaveCheckData",
                        {com::Arg(context_), com::Arg::byRef(recs), com::Arg::byRef(msg), com::Arg::byRef(extension),
                         com::Arg::byRef(gsp)});
    };
    Policy p(DuplicatePolicy::Refuse);
    saveCount({{"盘点单号", "PD-1"}});
    EXPECT_NO_THROW(saveCount({{"盘点单号", "PD-2"}}));
    EXPECT_THROW(saveCount({{"盘点单号", "PD-1"}}), com::AutomationError);
    EXPECT_EQ(count("qel_stock_count_current"), 2);

    // A count is the same count whatever the order of its entries, also one saved before
    // counts were known by their canonical form (the column then added and filled).
    saveCount({{"仓库", "W1"}, {"日期", "2024-01-31"}});
    EXPECT_THROW(saveCount({{"日期", "2024-01-31"}, {"仓库", "W1"}}), com::AutomationError);
    saveCount({{"日期", "2024-02-29"}, {"仓库", "W1"}, {"盘点人", com::Variant::boolean(true)}});
    exec("ALTER TABLE qel_import_batch DROP COLUMN count_scope");
    EXPECT_THROW(saveCount({{"盘点人", com::Variant::boolean(true)}, {"仓库", "W1"}, {"日期", "2024-02-29"}}),
                 com::AutomationError);
    EXPECT_NO_THROW(saveCount({{"仓库", "W2"}, {"日期", "2024-01-31"}}));
    EXPECT_EQ(count("qel_stock_count_current"), 5);
}

// A key of megabytes is saved, found again by its whole text, and told apart from keys
// that begin as it does.
TEST_P(BatchPolicyTest, LongKeysAreSavedAndFoundByTheirWholeText) {
    const std::string longKey(4 << 20, 'x');
    const std::string sameStart = std::string(200, 'x') + "y";
    auto records = nvx::Vector::create();
    for (std::int32_t row = 2; row < 400; ++row) records->Add(com::Variant(stock(row, "L" + std::to_string(row), 1)));
    records->Add(com::Variant(stock(400, longKey, 1)));
    {
        Policy p(DuplicatePolicy::Refuse);
        ASSERT_TRUE(saveStock(context_, records).result);
    }
    Policy p(DuplicatePolicy::Skip);
    Saved s = saveStock(context_, sheet({stock(2, longKey, 2), stock(3, sameStart, 2), stock(4, longKey + "z", 2)}));
    EXPECT_EQ(s.message, "共保存2条记录。\r\n跳过1条数据库中已有的记录。\r\n");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM qel_opening_stock_current WHERE goods_code = '" + longKey + "'"), 1);
}

// Keys about as long as the index's prefix (160 characters, counted as characters, not
// bytes): a key shorter than it is found by the prefix alone; one that long or longer is
// also told from the longer keys that begin with it, under add (counted) and replace
// (marked) alike.
TEST_P(BatchPolicyTest, KeysAroundThePrefixLengthAreToldApart) {
    auto record = [](std::int32_t row, const std::string& goods, const std::string& batchNo) {
        auto d = stock(row, goods, 1);
        d->SetValue("批号", batchNo);
        return d;
    };
    auto times = [](std::string_view unit, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += unit;
        return s;
    };
    // goods + U+001F + "" + U+001F + "W1" + U+001F + batch: 153 characters of goods and
    // "B7" make a key of exactly 160.
    struct Case {
        std::string goods, earlier, now;
        bool duplicate;
    };
    const Case cases[] = {
        {times("a", 153), "B7z", "B7", false},   // 160 ASCII: the earlier key only begins with it
        {times("货", 153), "B7z", "B7", false},  // 160 characters of three bytes each
        {times("b", 152), "B7", "B7", true},     // 159: found by the prefix
        {times("货", 152), "B7", "B7", true},    // 159 characters, 465 bytes
        {times("c", 154), "B7", "B7", true},     // 161: found by the whole key
    };
    auto sheetOf = [&](bool earlier) {
        auto v = nvx::Vector::create();
        std::int32_t row = 2;
        for (const Case& c : cases) v->Add(com::Variant(record(row++, c.goods, earlier ? c.earlier : c.now)));
        return v;
    };
    {
        Policy p(DuplicatePolicy::Refuse);
        ASSERT_TRUE(saveStock(context_, sheetOf(true)).result);
    }
    const auto duplicates = std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return c.duplicate; });
    {
        Policy p(DuplicatePolicy::Add);
        ASSERT_TRUE(saveStock(context_, sheetOf(false)).result);
        auto outcome = hostsys::lastSaveOutcome();
        ASSERT_TRUE(outcome && outcome->saved);
        EXPECT_EQ(outcome->existing, duplicates);
        EXPECT_EQ(outcome->duplicates, duplicates);
    }
    Policy p(DuplicatePolicy::Replace);
    ASSERT_TRUE(saveStock(context_, sheetOf(false)).result);
    // The earlier batch's duplicates and every record the add saved.
    EXPECT_EQ(hostsys::lastSaveOutcome()->superseded, duplicates + static_cast<std::int64_t>(std::size(cases)));
    // Of the earlier batch (2, after the fixture's), only what was no duplicate is live.
    for (const Case& c : cases)
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM qel_opening_stock_current WHERE batch_id = 2 AND goods_code = '" +
                         c.goods + "'"),
                  c.duplicate ? 0 : 1)
            << c.goods.size() << " bytes of goods, " << c.earlier;
}

// A database written before batches were described gets the new columns; its batches
// count as saved and can be undone.
TEST_P(BatchPolicyTest, AnOlderDatabaseIsBroughtUpToDate) {
    exec("DROP VIEW qel_opening_stock_current");
    exec("DROP VIEW qel_base_price_current");
    exec("DROP VIEW qel_stock_count_current");
    exec("DROP TABLE qel_opening_stock");
    exec("DROP TABLE qel_base_price");
    exec("DROP TABLE qel_stock_count");
    exec("DROP TABLE qel_import_batch");
    const bool lite = sqlite();
    exec(std::string("CREATE TABLE qel_import_batch (id ") +
         (lite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY") +
         ", import_type INTEGER NOT NULL, imported_at " + (lite ? "DATETIME" : "TIMESTAMP") +
         " NOT NULL, record_count INTEGER NOT NULL, gsp_edition INTEGER, extension TEXT)");
    exec(
        "CREATE TABLE qel_opening_stock (batch_id BIGINT NOT NULL, record_no INTEGER NOT NULL, row_no INTEGER NOT "
        "NULL, "
        "goods_code TEXT, goods_name TEXT, aux_attr_code TEXT, aux_attr_name TEXT, warehouse_code TEXT, "
        "warehouse_name TEXT, receipt_date TIMESTAMP, batch_no TEXT, expiry_date TIMESTAMP, balance_qty NUMERIC, "
        "balance_amount NUMERIC, settlement_amount NUMERIC, PRIMARY KEY (batch_id, record_no))");
    exec("INSERT INTO qel_import_batch (import_type, imported_at, record_count) VALUES (2, '2024-01-01 00:00:00', 1)");
    exec(
        "INSERT INTO qel_opening_stock (batch_id, record_no, row_no, goods_code, warehouse_code, batch_no) "
        "VALUES (1, 1, 2, 'A', 'W1', 'B7')");
    Policy p(DuplicatePolicy::Replace);
    EXPECT_TRUE(saveStock(context_, sheet({stock(2, "A", 4)})).result);
    EXPECT_EQ(hostsys::lastSaveOutcome()->superseded, 1);
    auto history = hostsys::listBatches(context_);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].state, "saved");
    EXPECT_EQ(history[0].superseded, 1);
    hostsys::undoBatch(context_, history[1].id);
    EXPECT_EQ(live(), (std::vector<std::vector<std::string>>{{"1", "1", "A", ""}}));
}

// The counts of live keys after each kind of change equal the live records counted
// afresh, and what a save reports of the earlier records follows them: adds (a key
// repeated in the sheet), skip, replace after adds, undo of an add and of a replace; a
// dry run, and a save and an undo that fail after the counts were written, leave them
// as they were.
TEST_P(BatchPolicyTest, CountsOfLiveKeysFollowEveryChange) {
    // The fixture's batch 1 holds A and B.
    struct Step {
        const char* what;
        std::function<void()> run;
        std::int32_t existing;  // as the save reports it; -1 for an undo
    };
    auto save = [&](DuplicatePolicy policy, std::vector<std::string> goods, bool dryRun = false) {
        return [this, policy, goods, dryRun] {
            Policy p(policy, dryRun);
            auto v = nvx::Vector::create();
            std::int32_t row = 2;
            for (const std::string& g : goods) v->Add(com::Variant(stock(row++, g, 1)));
            ASSERT_TRUE(saveStock(context_, v).result);
        };
    };
    auto undo = [this](std::int64_t batch) { return [this, batch] { hostsys::undoBatch(context_, batch); }; };
    const Step steps[] = {
        {"add, A twice", save(DuplicatePolicy::Add, {"A", "A", "C"}), 1},           // batch 2
        {"add again", save(DuplicatePolicy::Add, {"A", "C"}), 4},                    // batch 3: A 3, C 1
        {"skip", save(DuplicatePolicy::Skip, {"A", "D"}), 4},                        // batch 4: D only
        {"replace after adds", save(DuplicatePolicy::Replace, {"A", "B"}), 5},      // batch 5: A 4, B 1
        {"add after the replace", save(DuplicatePolicy::Add, {"A", "C", "D"}), 4},  // batch 6: A 1, C 2, D 1
        {"undo of the add", undo(6), -1},
        {"undo of the replace", undo(5), -1},
        {"add after the undos", save(DuplicatePolicy::Add, {"A", "B", "C", "D"}), 8},  // A 4, B 1, C 2, D 1
        {"a dry run", save(DuplicatePolicy::Replace, {"A"}, true), 5},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        if (step.existing >= 0) {
            auto outcome = hostsys::lastSaveOutcome();
            ASSERT_TRUE(outcome);
            EXPECT_EQ(outcome->existing, step.existing);
        }
        expectCountsMatchRecords();
    }

    // Refused at the batch row's last change, after the counts were written: rolled back.
    const std::vector<std::string> before = liveKeyCounts(false);
    if (sqlite()) {
        exec("CREATE TRIGGER refuse BEFORE UPDATE ON qel_import_batch BEGIN SELECT RAISE(ABORT, 'refused'); END");
    } else {
        exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$");
        exec("CREATE TRIGGER refuse BEFORE UPDATE ON qel_import_batch FOR EACH ROW EXECUTE FUNCTION refuse()");
    }
    {
        Policy p(DuplicatePolicy::Replace);
        testing::internal::CaptureStderr();
        EXPECT_THROW(saveStock(context_, sheet({stock(2, "A", 1), stock(3, "E", 1)})), com::AutomationError);
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(liveKeyCounts(false), before);
    EXPECT_THROW(hostsys::undoBatch(context_, scalar("SELECT MAX(id) FROM qel_import_batch")), com::AutomationError);
    EXPECT_EQ(liveKeyCounts(false), before);
    expectCountsMatchRecords();
}

// A replace marks exactly the records it finds, whether they lie together in the table (a
// run of them) or apart.
TEST_P(BatchPolicyTest, AReplaceMarksRecordsTogetherAndApart) {
    auto goods = [](std::initializer_list<std::pair<int, int>> ranges) {
        auto v = nvx::Vector::create();
        std::int32_t row = 2;
        for (const auto& [from, to] : ranges)
            for (int g = from; g <= to; ++g) v->Add(com::Variant(stock(row++, "G" + std::to_string(g), 1)));
        return v;
    };
    {
        Policy p(DuplicatePolicy::Add);
        ASSERT_TRUE(saveStock(context_, goods({{1, 50}})).result);  // batch 2
    }
    Policy p(DuplicatePolicy::Replace);
    ASSERT_TRUE(saveStock(context_, goods({{3, 22}, {25, 25}, {30, 31}, {60, 60}})).result);  // batch 3
    EXPECT_EQ(hostsys::lastSaveOutcome()->superseded, 23);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM qel_opening_stock WHERE batch_id = 2 AND superseded_by = 3"), 23);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM qel_opening_stock_current WHERE batch_id = 2"), 27);
    expectCountsMatchRecords();
}

// Stock counts: a key is counted within its count's scope; a replace and its undo in one
// scope leave the other's count alone.
TEST_P(BatchPolicyTest, CountsOfLiveKeysKeepToTheirScope) {
    auto saveCount = [&](const char* order, std::initializer_list<const char*> goods) {
        com::ObjectPtr service = com::createObject("OrvQelImport.SaveCheckData");
        auto ext = nvx::Dictionary::create();
        ext->SetValue("盘点单号", order);
        auto records = nvx::Vector::create();
        std::int32_t row = 2;
        for (const char* g : goods) {
            auto d = nvx::Dictionary::create();
            d->SetValue("RowNo", row++);
            d->SetValue("商品编号", g);
            d->SetValue("仓库编号", "W1");
            d->SetValue("盘点数量", 1.0);
            records->Add(com::Variant(d));
        }
        com::Variant recs(records), msg(""), extension{com::ObjectPtr(ext)}, gsp(com::Variant::boolean(false));
        com::callMethod(service, "SaveCheckData",
                        {com::Arg(context_), com::Arg::byRef(recs), com::Arg::byRef(msg), com::Arg::byRef(extension),
                         com::Arg::byRef(gsp)});
        return hostsys::lastSaveOutcome();
    };
    {
        Policy p(DuplicatePolicy::Add);
        saveCount("PD-1", {"G1", "G2"});        // batch 2
        saveCount("PD-2", {"G1"});              // batch 3
        EXPECT_EQ(saveCount("PD-1", {"G1"})->existing, 1);  // batch 4
    }
    {
        Policy p(DuplicatePolicy::Replace);
        EXPECT_EQ(saveCount("PD-2", {"G1", "G2"})->superseded, 1);  // batch 5
    }
    expectCountsMatchRecords();
    hostsys::undoBatch(context_, 5);
    expectCountsMatchRecords();
    Policy p(DuplicatePolicy::Add);
    EXPECT_EQ(saveCount("PD-2", {"G1", "G2"})->existing, 1);
    EXPECT_EQ(saveCount("PD-1", {"G1", "G2"})->existing, 3);
    expectCountsMatchRecords();
}

// A database the build before the counts made (its record tables indexed by key, no
// counts): the first client to open it counts its live records once, however many open it
// at once, and saves and undos go on from there.
TEST_P(BatchPolicyTest, AnOlderDatabaseHasItsLiveKeysCountedOnce) {
    {
        Policy p(DuplicatePolicy::Add);
        ASSERT_TRUE(saveStock(context_, sheet({stock(2, "A", 1), stock(3, "C", 1), stock(4, "C", 1)})).result);
    }
    {
        Policy p(DuplicatePolicy::Replace);
        ASSERT_TRUE(saveStock(context_, sheet({stock(2, "B", 1)})).result);  // batch 3
    }
    // What that build had instead.
    exec("DROP TABLE qel_live_key");
    for (int type = 1; type <= 3; ++type) {
        const hostsys::ImportTable& t = *hostsys::tableOfType(type);
        const std::string name(t.name);
        exec("DROP INDEX " + name + "_batch_live");
        exec("CREATE INDEX " + name + "_live_prefix ON " + name + " ((" + hostsys::keyLookupExpression(t) +
             ")) WHERE superseded_by IS NULL");
    }
    hostsys::sql::closePooledConnections();
    // Four clients at once, each saving D (the set-up a save does first), and one setting
    // the database up.
    {
        Policy p(DuplicatePolicy::Add);
        hostsys::registerClasses();
        std::vector<std::future<bool>> clients;
        for (int i = 0; i < 4; ++i)
            clients.push_back(
                std::async(std::launch::async, [this] { return saveStock(context_, sheet({stock(2, "D", 1)})).result; }));
        clients.push_back(std::async(std::launch::async, [this] {
            hostsys::prepareHostDatabase(context_);
            return true;
        }));
        for (auto& c : clients) EXPECT_TRUE(c.get());
    }
    EXPECT_EQ(liveKeyCounts(false),
              (std::vector<std::string>{"2/0/A\x1f\x1fW1\x1f" "B7: 2", "2/0/B\x1f\x1fW1\x1f" "B7: 1",
                                        "2/0/C\x1f\x1fW1\x1f" "B7: 2", "2/0/D\x1f\x1fW1\x1f" "B7: 4"}));
    EXPECT_EQ(scalar(sqlite() ? "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%live_prefix'"
                              : "SELECT COUNT(*) FROM pg_indexes WHERE indexname LIKE '%live_prefix'"),
              0);
    {
        Policy p(DuplicatePolicy::Add);
        ASSERT_TRUE(saveStock(context_, sheet({stock(2, "A", 1), stock(3, "B", 1)})).result);
        EXPECT_EQ(hostsys::lastSaveOutcome()->existing, 3);
    }
    hostsys::undoBatch(context_, 3);  // B of batch 1 live again
    expectCountsMatchRecords();
    EXPECT_EQ(liveKeyCounts(false)[1], "2/0/B\x1f\x1fW1\x1f" "B7: 2");
}

INSTANTIATE_TEST_SUITE_P(Backends, BatchPolicyTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace hostsys_test
