#include "hostsys/SaveService.h"

#include <algorithm>
#include <ctime>
#include <future>
#include <optional>
#include <system_error>
#include <vector>

#include "com/AutomationError.h"
#include "com/Progress.h"
#include "hostsys/BatchRecorder.h"
#include "hostsys/ExtensionText.h"
#include "hostsys/HostErrors.h"
#include "hostsys/RecordBinder.h"
#include "hostsys/ValueConversion.h"
#include "hostsys/sql/ConnectionPool.h"
#include "hostsys/sql/DatabaseError.h"
#include "hostsys/sql/Transaction.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"

namespace hostsys {

namespace {

// One id serves all three method names; members() exposes only the name that fits the kind.
enum : com::DispId { kSave = 1 };
constexpr com::Member kBasePriceMembers[] = {{"SaveBasePrice", kSave}};
constexpr com::Member kOpeningStockMembers[] = {{"SaveInitial", kSave}};
constexpr com::Member kStockCountMembers[] = {{"SaveCheckData", kSave}};

constexpr std::string_view kTextNotRecords = "记录参数不是记录列表（Vector）";
constexpr std::string_view kTextNotExtension = "扩展参数不是字典（Dictionary）";

// The records handed over, in order: read in place when they come as a Vector (the usual
// case: no copy of a list that may hold a whole sheet's records); another collection is
// read late-bound through its Count and Item (from 1) into a Vector of our own.
nvx::Vector::Items recordsOf(const com::Variant& records, std::string_view source) {
    com::ObjectPtr obj = records.objectOrNull();
    if (!obj) {
        // An object variable set to nothing gets its own error, apart from a value that is no
        // object at all.
        if (records.isObject()) throw com::AutomationError(com::err::ObjectNotSet, std::string(source));
        throw com::AutomationError(com::err::TypeMismatch, std::string(source), std::string(kTextNotRecords));
    }
    if (auto v = std::dynamic_pointer_cast<nvx::Vector>(obj)) return v->items();
    auto copy = nvx::Vector::create();
    std::int32_t n = com::toInt32(com::getProperty(obj, "Count"));
    copy->reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (std::int32_t i = 1; i <= n; ++i) copy->Add(com::getProperty(obj, "Item", {com::Arg(i)}));
    // Our own Vector is released on return, so the Items handed back must keep the list alive by
    // themselves.
    return copy->items();
}

// The items without the records of the rows named.
nvx::Vector::Items withoutRows(const nvx::Vector::Items& items, const std::vector<RowProblem>& rows,
                               RecordBinder& binder) {
    std::vector<std::int32_t> left;
    for (const RowProblem& p : rows) left.push_back(p.row);
    std::sort(left.begin(), left.end());
    auto kept = nvx::Vector::create();
    kept->reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::optional<std::int32_t> row = binder.rowOf(items[i], static_cast<std::int32_t>(i + 1));
        if (!row || !std::binary_search(left.begin(), left.end(), *row)) kept->Add(items[i]);
    }
    return kept->items();
}

sql::Timestamp now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0. The time is local, in whole seconds.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

std::string SaveService::summary(std::int32_t count) { return "共保存" + std::to_string(count) + "条记录。\r\n"; }

std::string SaveService::dryRunSummary(std::int32_t count) {
    return "试运行：可保存" + std::to_string(count) + "条记录，已撤回，未保存任何记录。\r\n";
}

// The ProgID is also the source named in the errors save() raises.
std::string_view SaveService::className() const {
    switch (kind_) {
    case Kind::BasePrice: return kBasePriceProgId;
    case Kind::OpeningStock: return kOpeningStockProgId;
    case Kind::StockCount: break;
    }
    return kStockCountProgId;
}

std::span<const com::Member> SaveService::members() const {
    switch (kind_) {
    case Kind::BasePrice: return kBasePriceMembers;
    case Kind::OpeningStock: return kOpeningStockMembers;
    case Kind::StockCount: break;
    }
    return kStockCountMembers;
}

const ImportTable& SaveService::table() const {
    switch (kind_) {
    case Kind::BasePrice: return basePriceTable();
    case Kind::OpeningStock: return openingStockTable();
    case Kind::StockCount: break;
    }
    return stockCountTable();
}

std::int32_t SaveService::save(std::string_view context, const com::Variant& records, const com::Variant* extension,
                               const com::Variant* gsp) {
    const std::string_view source = className();
    const ImportTable& t = table();
    const nvx::Vector::Items items = recordsOf(records, source);
    if (items.size() > static_cast<std::size_t>(INT32_MAX))
        throw com::AutomationError(com::err::Overflow, std::string(source));

    sql::Value extensionText = sql::Null{};
    if (extension && !extension->isEmpty() && !extension->isNull()) {
        if (!extension->isObject())
            throw com::AutomationError(com::err::TypeMismatch, std::string(source), std::string(kTextNotExtension));
        if (com::ObjectPtr d = extension->objectOrNull()) extensionText = extensionToJson(d);
    }
    sql::Value gspValue = sql::Null{};
    if (gsp) gspValue = static_cast<std::int64_t>(com::toBool(*gsp) ? 1 : 0);

    // The count a stock-count key is unique within: the caller's extension, whatever the
    // order of its entries.
    sql::Value scopeText = sql::Null{};
    if (const std::string* text = std::get_if<std::string>(&extensionText)) scopeText = canonicalExtension(*text);
    const std::string* scope = std::get_if<std::string>(&scopeText);

    // A row holding a value the host cannot store is left out whole, before the policy
    // looks at the keys: its records are not the import's.
    RecordBinder binder(t, source);
    std::vector<RowProblem> problems;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (std::optional<RowProblem> p = binder.unstorable(items[i], static_cast<std::int32_t>(i + 1)))
            if (std::none_of(problems.begin(), problems.end(), [&](const RowProblem& q) { return q.row == p->row; }))
                problems.push_back(std::move(*p));
    const nvx::Vector::Items accepted = problems.empty() ? items : withoutRows(items, problems, binder);

    BatchRecorder recorder(t, source, accepted, scope ? *scope : std::string());
    recorder.leaveOut(std::move(problems));
    try {
        sql::DatabasePtr db = sql::connect(context);
        recorder.askFirst(*db);
        sql::Transaction tx(*db);
        createImportSchema(*db);
        const std::vector<std::size_t> kept = recorder.decide(*db);
        if (kept.empty()) {
            // Nothing to write (no records handed over, or every one left out under skip):
            // no batch row either, so that no import that saved nothing stands in the
            // history as one to take back. The schema made above is kept.
            recorder.tally();
            if (recorder.dryRun()) {
                tx.rollBack();
                recorder.rolledBack();
            } else {
                tx.commit();
                recorder.committed();
            }
            lastSummary_ = recorder.summaryLines();
            dryRun_ = recorder.dryRun();
            return 0;
        }

        BatchRow row{{"import_type", static_cast<std::int64_t>(t.importType)},
                     {"imported_at", now()},
                     {"record_count", static_cast<std::int64_t>(kept.size())},
                     {"gsp_edition", gspValue},
                     {"extension", extensionText},
                     {"count_scope", scopeText}};
        recorder.addBatchColumns(row);
        std::string names, marks;
        std::vector<sql::Value> batchParams;
        for (const auto& [name, value] : row) {
            names += (names.empty() ? "" : ", ") + std::string(name);
            marks += marks.empty() ? "?" : ", ?";
            batchParams.push_back(value);
        }
        sql::ResultSet ids = db->prepare("INSERT INTO " + std::string(kBatchTable) + " (" + names + ") VALUES (" +
                                         marks + ") RETURNING id")
                                 ->query(batchParams);
        if (ids.rows.size() != 1 || ids.rows[0].empty())
            throw sql::DatabaseError(sql::Failure::Other, "no batch id returned");
        const auto batchId = static_cast<std::int64_t>(com::toDouble(ids.rows[0][0]));
        recorder.afterBatchRow(*db, batchId);

        const std::vector<sql::WriterColumn> columns = RecordBinder::writerColumns(t);
        std::unique_ptr<sql::RowWriter> writer = db->writeRows(t.name, columns);
        binder.start(*writer, batchId, [&](std::int64_t n) {
            return accepted[kept[static_cast<std::size_t>(n - 1)]];
        });
        // The sheet's counts (its repeats, its rows) need only the records, which nothing
        // changes now: made on a thread of their own while the database takes the rows.
        // Not for records of another collection, read through calls into an object the
        // save's own reading calls at the same time; nor where no thread can be had.
        std::future<void> tallied;
        if (!binder.sawLateBound()) {
            try {
                tallied = std::async(std::launch::async, [&recorder, context] {
                    recorder.tally();
                    recorder.readCountsAhead(context);
                });
            } catch (const std::system_error&) {
                // made after the rows, below
            }
        }
        const auto keptCount = static_cast<std::int32_t>(kept.size());
        for (std::int32_t i = 0; i < keptCount; ++i) {
            binder.write(accepted[kept[static_cast<std::size_t>(i)]], i + 1);
            // Told every 64 records: often enough for a bar, rare enough to cost nothing.
            if ((i + 1) % 64 == 0) com::reportProgress(com::ProgressKind::RecordsSaved, i + 1, keptCount);
        }
        // A server works through the rows sent well after the last is sent: the counts
        // are made meanwhile (if not already), and only then is its answer awaited.
        writer->endRows();
        if (tallied.valid())
            tallied.get();
        else
            recorder.tally();
        binder.finish();
        writer.reset();
        recorder.finish(*db, batchId);
        if (recorder.dryRun()) {
            writer.reset();
            tx.rollBack();
            recorder.rolledBack();
        } else {
            tx.commit();
            recorder.committed();
        }
    } catch (const com::AutomationError&) {
        if (const std::optional<SaveRefusal>& r = binder.refusal()) {
            logRefusedRow(source, r->row.message);
            recorder.refused(*r);
        }
        throw;
    } catch (const sql::DatabaseError& e) {
        if (e.failure() == sql::Failure::ConnectionLost) {
            // The transaction died with the connection: say so, and that nothing is kept.
            logDatabaseDetail(source, e);
            throw com::AutomationError(err::Fail, std::string(source),
                                       std::string(kDoingSave) + "：" + std::string(kTextNothingSaved));
        }
        raiseDatabaseError(e, source, kDoingSave);
    }
    lastSummary_ = recorder.summaryLines();
    dryRun_ = recorder.dryRun();
    return recorder.outcome().recordsSaved;
}

com::Variant SaveService::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    (void)kind;
    if (id != kSave) raiseMemberNotFound();
    const bool stockCount = kind_ == Kind::StockCount;
    expectArgs(args, stockCount ? 5 : 3, stockCount ? 5 : 3);
    std::string context = com::toText(args[0].get());
    std::int32_t saved;
    try {
        saved =
            save(context, args[1].get(), stockCount ? &args[3].get() : nullptr, stockCount ? &args[4].get() : nullptr);
    } catch (const SaveCancelled&) {
        return com::Variant::boolean(false);  // the user chose not to save: no error to report
    }
    args[2].get() = (dryRun_ ? dryRunSummary(saved) : summary(saved)) + lastSummary_;
    return com::Variant::boolean(true);
}

}  // namespace hostsys
