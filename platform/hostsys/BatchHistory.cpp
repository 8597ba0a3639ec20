#include "hostsys/BatchHistory.h"

#include <cstdlib>
#include <ctime>

#include "com/AutomationError.h"
#include "hostsys/BatchSchema.h"
#include "hostsys/HostErrors.h"
#include "hostsys/ImportTables.h"
#include "hostsys/LiveKeyCounts.h"
#include "hostsys/sql/ConnectionPool.h"
#include "hostsys/sql/Transaction.h"

namespace hostsys {

namespace {

constexpr std::string_view kDoingHistory = "读取导入批次失败";
constexpr std::string_view kDoingUndo = "撤销导入批次失败";

constexpr std::string_view kBatchColumns =
    "id, imported_at, import_type, file_name, file_sha256, sheet_name, os_user, state, on_existing,"
    " rows_read, rows_saved, rows_discarded, record_count, records_superseded, records_skipped, extension";

std::string text(const com::Variant& v) { return v.isNull() || v.isEmpty() ? std::string() : com::toText(v); }
// A null or empty count becomes 0, as in batches saved before the column was added. The value
// passes through a double, which is exact for whole numbers up to 2^53.
std::int64_t integer(const com::Variant& v) {
    return v.isNull() || v.isEmpty() ? 0 : static_cast<std::int64_t>(com::toDouble(v));
}

}  // namespace

std::string batchTimeText(const com::Variant& v) {
    if (v.type() == com::VarType::Date) {
        // PostgreSQL returns dates; SQLite the stored text.
        double d = v.dateValue();
        std::time_t t = static_cast<std::time_t>((d - 25569.0) * 86400.0 + (d >= 0 ? 0.5 : -0.5));
        std::tm tm{};
        gmtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
        return buf;
    }
    return text(v);
}

namespace {

BatchSummary summaryOf(const std::vector<com::Variant>& r) {
    BatchSummary b;
    b.id = integer(r[0]);
    b.importedAt = batchTimeText(r[1]);
    b.importType = static_cast<int>(integer(r[2]));
    b.fileName = text(r[3]);
    b.fileSha256 = text(r[4]);
    b.sheet = text(r[5]);
    b.user = text(r[6]);
    b.state = text(r[7]);
    if (b.state.empty()) b.state = kStateSaved;
    b.onExisting = text(r[8]);
    b.rowsRead = integer(r[9]);
    b.rowsSaved = integer(r[10]);
    b.rowsDiscarded = integer(r[11]);
    b.records = integer(r[12]);
    b.replaced = integer(r[13]);
    b.skipped = integer(r[14]);
    b.extension = text(r[15]);
    return b;
}

sql::DatabasePtr open(std::string_view context) {
    sql::DatabasePtr db = sql::connect(context);
    // A database made by an older client, or never written to: bring the schema up first.
    sql::Transaction tx(*db);
    createImportSchema(*db);
    tx.commit();
    return db;
}

// Being noreturn, it lets callers use rows[0] or the table pointer straight after their check.
[[noreturn]] void refuse(std::string text) {
    throw com::AutomationError(err::Fail, std::string(kHistorySource), std::move(text));
}

}  // namespace

std::string unknownBatchText(std::int64_t id) { return "没有编号为" + std::to_string(id) + "的导入批次。"; }
std::string alreadyUndoneText(std::int64_t id) { return "第" + std::to_string(id) + "批已经撤销，没有可撤销的记录。"; }
std::string supersededByLaterText(std::int64_t id, std::int64_t later) {
    return "第" + std::to_string(id) + "批的记录已被第" + std::to_string(later) + "批取代，请先撤销第" +
        std::to_string(later) + "批。";
}

std::vector<BatchSummary> listBatches(std::string_view context) {
    std::vector<BatchSummary> out;
    try {
        sql::DatabasePtr db = open(context);
        auto rs =
            db->prepare("SELECT " + std::string(kBatchColumns) + " FROM " + std::string(kBatchTable) + " ORDER BY id")
                ->query({});
        for (const auto& r : rs.rows) out.push_back(summaryOf(r));
        // Records superseded per batch, through the index of superseded records.
        for (int type = 1; type <= 3; ++type) {
            const ImportTable& t = *tableOfType(type);
            // Counted afresh because an undo changes it: if batch 5 replaced ten records of batch
            // 3, batch 3 shows 10 here until batch 5 is undone. A batch with nothing superseded
            // gets no row and keeps its initial value.
            auto counts = db->prepare("SELECT batch_id, COUNT(*) FROM " + std::string(t.name) +
                                      " WHERE superseded_by IS NOT NULL GROUP BY batch_id")
                              ->query({});
            for (const auto& c : counts.rows)
                for (BatchSummary& b : out)
                    if (b.id == integer(c[0])) b.superseded = integer(c[1]);
        }
    } catch (const sql::DatabaseError& e) {
        raiseDatabaseError(e, kHistorySource, kDoingHistory);
    }
    return out;
}

BatchRecords showBatch(std::string_view context, std::int64_t id) {
    BatchRecords out;
    try {
        sql::DatabasePtr db = open(context);
        sql::Value idValue = id;
        auto rs =
            db->prepare("SELECT " + std::string(kBatchColumns) + " FROM " + std::string(kBatchTable) + " WHERE id = ?")
                ->query({&idValue, 1});
        if (rs.rows.empty()) refuse(unknownBatchText(id));
        out.batch = summaryOf(rs.rows[0]);
        const ImportTable* t = tableOfType(out.batch.importType);
        // A batch whose import type has no record table is reported like an unknown number.
        if (!t) refuse(unknownBatchText(id));
        std::string cols = "record_no, row_no";
        for (const ImportColumn& c : t->columns) cols += ", " + std::string(c.name);
        // Has to stay the last column: the count below reads it with r.back().
        cols += ", superseded_by";
        auto recs =
            db->prepare("SELECT " + cols + " FROM " + std::string(t->name) + " WHERE batch_id = ? ORDER BY record_no")
                ->query({&idValue, 1});
        out.columns = recs.columnNames;
        out.rows = std::move(recs.rows);
        out.batch.superseded = 0;
        for (const auto& r : out.rows)
            if (!r.back().isNull()) ++out.batch.superseded;
    } catch (const sql::DatabaseError& e) {
        raiseDatabaseError(e, kHistorySource, kDoingHistory);
    }
    return out;
}

std::vector<HoldingBatch> restoredByUndo(std::string_view context, std::int64_t id) {
    std::vector<HoldingBatch> out;
    try {
        sql::DatabasePtr db = open(context);
        sql::Value idValue = id;
        auto rs = db->prepare("SELECT import_type FROM " + std::string(kBatchTable) + " WHERE id = ?")
                      ->query({&idValue, 1});
        if (rs.rows.empty()) refuse(unknownBatchText(id));
        const ImportTable* t = tableOfType(static_cast<int>(integer(rs.rows[0][0])));
        if (!t) refuse(unknownBatchText(id));
        auto counts = db->prepare("SELECT r.batch_id, COUNT(*), b.file_name, b.imported_at FROM " +
                                  std::string(t->name) + " r JOIN " + std::string(kBatchTable) +
                                  " b ON b.id = r.batch_id WHERE r.superseded_by = ?"
                                  " GROUP BY r.batch_id, b.file_name, b.imported_at ORDER BY r.batch_id DESC")
                          ->query({&idValue, 1});
        for (const auto& r : counts.rows) {
            HoldingBatch b;
            b.id = integer(r[0]);
            b.records = static_cast<std::int32_t>(integer(r[1]));
            b.fileName = text(r[2]);
            b.importedAt = batchTimeText(r[3]);
            out.push_back(std::move(b));
        }
    } catch (const sql::DatabaseError& e) {
        raiseDatabaseError(e, kHistorySource, kDoingHistory);
    }
    return out;
}

std::vector<HoldingBatch> skippedForBatch(std::string_view context, std::int64_t id) {
    std::vector<HoldingBatch> out;
    try {
        sql::DatabasePtr db = open(context);
        sql::Value params[] = {id, std::string(kStateUndone)};
        auto rs = db->prepare("SELECT id, file_name, imported_at, skipped_against FROM " + std::string(kBatchTable) +
                              " WHERE id > ? AND skipped_against IS NOT NULL AND state <> ? ORDER BY id DESC")
                      ->query(params);
        const std::string own = std::to_string(id) + ":";
        for (const auto& r : rs.rows) {
            // "12:6,9:1": this batch's entry, if it has one.
            const std::string list = "," + text(r[3]);
            const std::size_t at = list.find("," + own);
            if (at == std::string::npos) continue;
            HoldingBatch b;
            b.id = integer(r[0]);
            b.records = std::atoi(list.c_str() + at + 1 + own.size());
            b.fileName = text(r[1]);
            b.importedAt = batchTimeText(r[2]);
            if (b.records > 0) out.push_back(std::move(b));
        }
    } catch (const sql::DatabaseError& e) {
        raiseDatabaseError(e, kHistorySource, kDoingHistory);
    }
    return out;
}

UndoResult undoBatch(std::string_view context, std::int64_t id) {
    UndoResult result;
    try {
        sql::DatabasePtr db = open(context);
        sql::Transaction tx(*db);
        sql::Value idValue = id;
        // Taking the batch row for update first keeps two undos of one batch apart.
        const std::string lock = db->dialect() == sql::Dialect::Postgres ? " FOR UPDATE" : "";
        auto rs = db->prepare("SELECT import_type, state FROM " + std::string(kBatchTable) + " WHERE id = ?" + lock)
                      ->query({&idValue, 1});
        if (rs.rows.empty()) refuse(unknownBatchText(id));
        const ImportTable* t = tableOfType(static_cast<int>(integer(rs.rows[0][0])));
        if (!t) refuse(unknownBatchText(id));
        std::string state = text(rs.rows[0][1]);
        if (state == kStateUndone) refuse(alreadyUndoneText(id));
        // A save replacing this batch's records may be under way: wait for it, so that
        // the check below sees what it superseded.
        lockTableForBatches(*db, t->importType);
        const std::string table(t->name);
        auto later =
            db->prepare("SELECT MAX(superseded_by) FROM " + table + " WHERE batch_id = ? AND superseded_by IS NOT NULL")
                ->query({&idValue, 1});
        if (!later.rows.empty() && !later.rows[0][0].isNull())
            refuse(supersededByLaterText(id, integer(later.rows[0][0])));

        undoLiveKeys(*db, *t, id);
        result.removed = db->prepare("DELETE FROM " + table + " WHERE batch_id = ?")->execute({&idValue, 1});
        result.restored = db->prepare("UPDATE " + table + " SET superseded_by = NULL WHERE superseded_by = ?")
                              ->execute({&idValue, 1});
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        std::vector<sql::Value> params{
            std::string(kStateUndone),
            sql::Timestamp{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec}, id};
        db->prepare("UPDATE " + std::string(kBatchTable) + " SET state = ?, undone_at = ? WHERE id = ?")
            ->execute(params);
        tx.commit();
    } catch (const sql::DatabaseError& e) {
        raiseDatabaseError(e, kHistorySource, kDoingUndo);
    }
    return result;
}

}  // namespace hostsys
