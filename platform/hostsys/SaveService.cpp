#include "hostsys/SaveService.h"

#include <ctime>
#include <functional>
#include <vector>

#include "com/AutomationError.h"
#include "com/Progress.h"
#include "hostsys/BatchRecorder.h"
#include "hostsys/ExtensionText.h"
#include "hostsys/HostErrors.h"
#include "hostsys/ValueConversion.h"
#include "hostsys/sql/ConnectionPool.h"
#include "hostsys/sql/DatabaseError.h"
#include "hostsys/sql/Transaction.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"

namespace hostsys {

namespace {

enum : com::DispId { kSave = 1 };
constexpr com::Member kBasePriceMembers[] = {{"SaveBasePrice", kSave}};
constexpr com::Member kOpeningStockMembers[] = {{"SaveInitial", kSave}};
constexpr com::Member kStockCountMembers[] = {{"SaveCheckData", kSave}};

constexpr std::string_view kDoingSave = "保存导入数据失败";
// Records per INSERT: one round trip to a server for many rows, far below either
// database's limit on parameters (64 x 17).
constexpr std::size_t kRowsPerInsert = 64;
constexpr std::string_view kTextNotRecords = "记录参数不是记录列表（Vector）";
constexpr std::string_view kTextNotExtension = "扩展参数不是字典（Dictionary）";

using Entry = std::function<void(std::string_view key, const com::Variant& value)>;

// The entries of a record, from nvx::Dictionary directly or from any other dictionary
// late-bound.
void forEachEntry(const com::ObjectPtr& record, const Entry& f) {
    if (auto d = std::dynamic_pointer_cast<nvx::Dictionary>(record)) {
        for (const auto& [key, value] : d->entries()) f(key.text(), value);
        return;
    }
    std::int32_t n = com::toInt32(com::getProperty(record, "Count"));
    for (std::int32_t i = 1; i <= n; ++i) {
        std::string key = com::toText(com::getProperty(record, "Key", {com::Arg(i)}));
        f(key, com::getProperty(record, "Value", {com::Arg(key)}));
    }
}

// The records, in order, from nvx::Vector directly or late-bound (Item from 1).
std::vector<com::Variant> recordsOf(const com::Variant& records, std::string_view source) {
    com::ObjectPtr obj = records.objectOrNull();
    if (!obj) {
        if (records.isObject()) throw com::AutomationError(com::err::ObjectNotSet, std::string(source));
        throw com::AutomationError(com::err::TypeMismatch, std::string(source), std::string(kTextNotRecords));
    }
    if (auto v = std::dynamic_pointer_cast<nvx::Vector>(obj)) return v->items();
    std::vector<com::Variant> items;
    std::int32_t n = com::toInt32(com::getProperty(obj, "Count"));
    items.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (std::int32_t i = 1; i <= n; ++i) items.push_back(com::getProperty(obj, "Item", {com::Arg(i)}));
    return items;
}

sql::Timestamp now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string rowText(std::int32_t rowNo) { return "第" + std::to_string(rowNo) + "行"; }

[[noreturn]] void raiseConversion(std::string_view source, const ImportColumn& column, std::string_view key,
                                  std::int32_t rowNo, ConversionProblem problem) {
    std::string where = rowText(rowNo) + "“" + std::string(key) + "”";
    std::int32_t number;
    std::string text;
    switch (column.type) {
    case sql::ColumnType::Timestamp:
        number = err::CantConvertValue;
        text = problem == ConversionProblem::OutOfRange
            ? where + "的日期超出范围（" + std::string(kDateRangeText) + "），不能保存。"
            : where + "的值不是日期，不能保存。";
        break;
    case sql::ColumnType::Numeric:
        number = err::DataOverflow;
        text = problem == ConversionProblem::OutOfRange ? where + "的数值超出范围（绝对值须小于10的14次方），不能保存。"
                                                        : where + "的值不是数值，不能保存。";
        break;
    default:
        number = err::ErrorsOccurred;
        text = where + "的值不能作为文本保存。";
        break;
    }
    throw com::AutomationError(number, std::string(source), std::move(text));
}

// One record as the parameters of its row: batch_id, record_no, row_no, the columns.
// Appends them to params.
void bindRecord(const ImportTable& table, std::string_view source, const com::Variant& item, std::int64_t batchId,
                std::int32_t recordNo, std::vector<sql::Value>& params) {
    com::ObjectPtr record = item.objectOrNull();
    if (!record)
        throw com::AutomationError(com::err::TypeMismatch, std::string(source),
                                   "第" + std::to_string(recordNo) + "条记录不是字典（Dictionary）");
    const std::size_t base = params.size(), first = base + 3;
    params.resize(first + table.columns.size(), sql::Null{});
    params[base] = batchId;
    params[base + 1] = static_cast<std::int64_t>(recordNo);

    // The row number first: every message about the record names it.
    std::optional<std::int32_t> rowNo;
    forEachEntry(record, [&](std::string_view key, const com::Variant& value) {
        if (key != kRowNoKey) return;
        try {
            if (!value.isEmpty() && !value.isNull()) rowNo = com::toInt32(value);
        } catch (const com::AutomationError&) {}
    });
    if (!rowNo)
        throw com::AutomationError(err::IntegrityViolation, std::string(source),
                                   "第" + std::to_string(recordNo) + "条记录没有有效的行号“RowNo”，不能保存。");
    params[base + 2] = static_cast<std::int64_t>(*rowNo);

    std::vector<std::string_view> setBy(table.columns.size());
    forEachEntry(record, [&](std::string_view key, const com::Variant& value) {
        if (key == kRowNoKey) return;
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const ImportColumn& column = table.columns[c];
            if (key != column.keys[0] && (column.keys[1].empty() || key != column.keys[1])) continue;
            if (!setBy[c].empty())
                throw com::AutomationError(err::BadColumnId, std::string(source),
                                           rowText(*rowNo) + "的记录中“" + std::string(setBy[c]) + "”和“" +
                                               std::string(key) + "”是同一列，不能保存。");
            setBy[c] = key == column.keys[0] ? column.keys[0] : column.keys[1];
            try {
                params[first + c] = toColumnValue(value, column.type);
            } catch (const ConversionError& e) {
                raiseConversion(source, column, key, *rowNo, e.problem);
            }
            return;
        }
        throw com::AutomationError(err::BadColumnId, std::string(source),
                                   rowText(*rowNo) + "的记录含有无法保存的键“" + std::string(key) + "”。");
    });
}

}  // namespace

std::string SaveService::summary(std::int32_t count) { return "共保存" + std::to_string(count) + "条记录。\r\n"; }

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
    std::vector<com::Variant> items = recordsOf(records, source);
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

    // The count a stock-count key is unique within is the caller's extension as stored.
    const std::string* scope = std::get_if<std::string>(&extensionText);
    BatchRecorder recorder(t, source, items, scope ? *scope : std::string());
    try {
        sql::DatabasePtr db = sql::connect(context);
        sql::Transaction tx(*db);
        createImportSchema(*db);
        const std::vector<std::size_t> kept = recorder.decide(*db);

        std::string batchSql = "INSERT INTO " + std::string(kBatchTable) +
            " (import_type, imported_at, record_count, gsp_edition, extension" + recorder.batchColumnNames() +
            ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id";
        std::vector<sql::Value> batchParams{static_cast<std::int64_t>(t.importType), now(),
                                            static_cast<std::int64_t>(kept.size()), gspValue, extensionText};
        recorder.batchColumnValues(batchParams);
        sql::ResultSet ids = db->prepare(batchSql)->query(batchParams);
        if (ids.rows.size() != 1 || ids.rows[0].empty())
            throw sql::DatabaseError(sql::Failure::Other, "no batch id returned");
        const auto batchId = static_cast<std::int64_t>(com::toDouble(ids.rows[0][0]));
        recorder.afterBatchRow(*db, batchId);

        std::shared_ptr<sql::Statement> insertFull = db->prepare(insertRecordSql(t, kRowsPerInsert));
        std::vector<sql::Value> params;
        params.reserve(kRowsPerInsert * (3 + t.columns.size()));
        std::size_t pending = 0;
        const auto keptCount = static_cast<std::int32_t>(kept.size());
        for (std::int32_t i = 0; i < keptCount; ++i) {
            bindRecord(t, source, items[kept[static_cast<std::size_t>(i)]], batchId, i + 1, params);
            if (++pending == kRowsPerInsert) {
                insertFull->execute(params);
                com::reportProgress(com::ProgressKind::RecordsSaved, i + 1, keptCount);
                params.clear();
                pending = 0;
            }
        }
        if (pending) db->prepare(insertRecordSql(t, pending))->execute(params);
        recorder.finish(*db, batchId);
        tx.commit();
        recorder.committed();
    } catch (const sql::DatabaseError& e) {
        raiseDatabaseError(e, source, kDoingSave);
    }
    lastSummary_ = recorder.summaryLines();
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
    args[2].get() = summary(saved) + lastSummary_;
    return com::Variant::boolean(true);
}

}  // namespace hostsys
