#include "hostsys/BatchSchema.h"

#include <algorithm>
#include <vector>

#include "com/Progress.h"
#include "hostsys/ExtensionText.h"
#include "hostsys/LiveKeyCounts.h"

namespace hostsys {

namespace {
using CT = sql::ColumnType;

struct AddedColumn {
    std::string_view name;
    CT type;
    std::string_view defaultValue;  // SQL literal, or empty
};

constexpr AddedColumn kBatchColumns[] = {
    {"file_name", CT::Text, ""},           {"file_sha256", CT::Text, ""},
    {"sheet_name", CT::Text, ""},          {"os_user", CT::Text, ""},
    {"rows_read", CT::Integer, ""},        {"rows_saved", CT::Integer, ""},
    {"rows_discarded", CT::Integer, ""},   {"fields_discarded", CT::Integer, ""},
    {"records_skipped", CT::Integer, ""},  {"records_superseded", CT::Integer, ""},
    {"repeats_in_sheet", CT::Integer, ""}, {"on_existing", CT::Text, ""},
    {"state", CT::Text, "'saved'"},        {"undone_at", CT::Timestamp, ""},
    {"count_scope", CT::Text, ""},
    // Under skip: the earlier batches whose live records held the keys of the records
    // left out, each with how many ("12:6,9:1"); NULL when none was left out.
    {"skipped_against", CT::Text, ""},
};

// Asked of the catalogue: a prepared "SELECT *" would keep the column list it was
// prepared with across a change of the table. On the server straight from pg_attribute
// (the table in the current schema, its live user columns): information_schema's view
// costs milliseconds to plan, and every save asks for four tables.
std::vector<std::string> columnsOf(sql::Database& db, std::string_view table) {
    const char* sql = db.dialect() == sql::Dialect::Sqlite
        ? "SELECT name FROM pragma_table_info(?)"
        : "SELECT a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
          "WHERE c.relname = ? AND c.relnamespace = current_schema()::regnamespace "
          "AND a.attnum > 0 AND NOT a.attisdropped";
    sql::Value name = std::string(table);
    std::vector<std::string> out;
    for (const auto& row : db.prepare(sql)->query({&name, 1}).rows) out.push_back(com::toText(row.at(0)));
    return out;
}

void addMissingColumn(sql::Database& db, std::string_view table, const std::vector<std::string>& have,
                      std::string_view name, CT type, std::string_view defaultValue) {
    if (std::find(have.begin(), have.end(), name) != have.end()) return;
    std::string sql =
        "ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(name) + " " + db.typeName(type);
    if (!defaultValue.empty()) sql += " DEFAULT " + std::string(defaultValue);
    db.execute(sql);
}

// The counts saved before a count was known by its canonical extension: each gets it
// from the extension it was saved with.
void fillCountScopes(sql::Database& db) {
    const std::string table(kBatchTable);
    const sql::ResultSet rows =
        db.prepare("SELECT id, extension FROM " + table + " WHERE import_type = 3 AND extension IS NOT NULL")->query({});
    auto update = db.prepare("UPDATE " + table + " SET count_scope = ? WHERE id = ?");
    for (const auto& row : rows.rows) {
        sql::Value params[] = {canonicalExtension(com::toText(row.at(1))),
                               static_cast<std::int64_t>(com::toDouble(row.at(0)))};
        update->execute(params);
    }
}

}  // namespace

std::vector<std::string_view> keyColumns(const ImportTable& t) {
    switch (t.importType) {
    case 1: return {"goods_code", "aux_attr_code", "currency_code", "price_type_code", "price_type_name"};
    case 2: return {"goods_code", "aux_attr_code", "warehouse_code", "batch_no"};
    default: return {"goods_code", "aux_attr_code", "warehouse_code", "batch_no"};
    }
}

const ImportTable* tableOfType(int importType) {
    switch (importType) {
    case 1: return &basePriceTable();
    case 2: return &openingStockTable();
    case 3: return &stockCountTable();
    default: return nullptr;
    }
}

std::string naturalKeyExpression(const ImportTable& t) {
    std::string expr;
    for (std::string_view c : keyColumns(t)) {
        // The unit separator cannot come from a cell the importers accept as a key part
        // in a way that makes two different keys equal: each part ends at one.
        if (!expr.empty()) expr += " || '\x1f' || ";
        expr += "COALESCE(" + std::string(c) + ", '')";
    }
    return expr;
}

std::string keyLookupExpression(const ImportTable& t) {
    return "substr(" + naturalKeyExpression(t) + ", 1, " + std::to_string(kKeyLookupChars) + ")";
}

std::string naturalKeyCaption(const ImportTable& t) {
    std::string out;
    for (std::string_view c : keyColumns(t)) {
        for (const ImportColumn& col : t.columns) {
            if (col.name != c) continue;
            if (!out.empty()) out += "+";
            out += col.keys[0];
        }
    }
    return out;
}

void lockTableForBatches(sql::Database& db, int importType) {
    if (db.dialect() != sql::Dialect::Postgres) return;  // SQLite lets one writer in at a time
    constexpr std::int64_t kLockBase = 0x51454C00;       // "QEL" and the import type
    sql::Value key = kLockBase + importType;
    const sql::ResultSet got =
        db.prepare("SELECT CASE WHEN pg_try_advisory_xact_lock(?) THEN 1 ELSE 0 END, current_setting('lock_timeout')")
            ->query({&key, 1});
    if (com::toInt32(got.rows.at(0).at(0)) == 1) return;
    // Another import is saving into the table: waited for as long as a clerk would wait
    // for it, and said so; any other lock keeps the connection's short wait.
    com::reportProgress(com::ProgressKind::WaitingForImport, 0, 0);
    sql::Value setting[] = {std::string("lock_timeout"), std::to_string(kImportWaitMs) + "ms"};
    auto set = db.prepare("SELECT set_config(?, ?, true)");
    set->query(setting);
    db.prepare("SELECT pg_advisory_xact_lock(?)")->query({&key, 1});
    setting[1] = got.rows.at(0).at(1).isNull() ? std::string("0") : com::toText(got.rows.at(0).at(1));
    set->query(setting);
}

std::string currentViewName(const ImportTable& t) { return std::string(t.name) + "_current"; }

bool batchSchemaComplete(sql::Database& db) {
    const std::vector<std::string> have = columnsOf(db, kBatchTable);
    bool complete = std::all_of(std::begin(kBatchColumns), std::end(kBatchColumns), [&](const AddedColumn& c) {
        return std::find(have.begin(), have.end(), c.name) != have.end();
    });
    for (int type = 1; type <= 3 && complete; ++type) {
        const std::vector<std::string> cols = columnsOf(db, tableOfType(type)->name);
        complete = std::find(cols.begin(), cols.end(), "superseded_by") != cols.end();
    }
    // The counts of live keys are made in the same transaction as the records' index by batch.
    return complete && liveKeyTableExists(db);
}

void addBatchSchema(sql::Database& db) {
    // Every save comes through here; once the columns are there, the indexes and views
    // made in the same transaction are too, and nothing more is asked of the database
    // (an index or view statement would lock the table against other clients' saves).
    if (batchSchemaComplete(db)) return;
    // Clients that start together on a database made by an older one each find it
    // incomplete: on a server one at a time brings it up (the first), the others then find
    // it done. (SQLite's set-up transaction holds the write lock from its start.)
    if (db.dialect() == sql::Dialect::Postgres) {
        sql::Value key = kSchemaLockKey;
        db.prepare("SELECT pg_advisory_xact_lock(?)")->query({&key, 1});
        if (batchSchemaComplete(db)) return;
    }

    std::vector<std::string> have = columnsOf(db, kBatchTable);
    std::vector<std::vector<std::string>> recordColumns;
    for (int type = 1; type <= 3; ++type) recordColumns.push_back(columnsOf(db, tableOfType(type)->name));

    const bool scopesMissing = std::find(have.begin(), have.end(), "count_scope") == have.end();
    for (const AddedColumn& c : kBatchColumns) addMissingColumn(db, kBatchTable, have, c.name, c.type, c.defaultValue);
    if (scopesMissing) fillCountScopes(db);
    for (int type = 1; type <= 3; ++type) {
        const ImportTable& t = *tableOfType(type);
        const std::string name(t.name);
        addMissingColumn(db, name, recordColumns[type - 1], "superseded_by", CT::BigInteger, "");
        // The live records by batch: a save's entries come after every earlier batch's
        // (appended, not put between them), and a batch's live records are found by it
        // without passing over those superseded. How many live records hold a key is
        // asked of the counts (LiveKeyCounts.h); which records they are, of the batches
        // holding live records (few), record by record. An index by key as well would
        // cost the first import of a sheet what the counts cost it again.
        db.execute("DROP INDEX IF EXISTS " + name + "_live_key");
        db.execute("DROP INDEX IF EXISTS " + name + "_live_prefix");
        db.execute("CREATE INDEX IF NOT EXISTS " + name + "_batch_live ON " + name +
                   " (batch_id) WHERE superseded_by IS NULL");
        // Undo finds the records a batch superseded by superseded_by. SQLite passes over
        // the table for it (a pass over 65,536 records costs less than keeping an index
        // through the marking of as many, which would make replace half again as slow);
        // the server keeps the index, where its upkeep is the server's.
        if (db.dialect() == sql::Dialect::Postgres)
            db.execute("CREATE INDEX IF NOT EXISTS " + name + "_superseded ON " + name +
                       " (superseded_by) WHERE superseded_by IS NOT NULL");
        const std::string view = currentViewName(t);
        const std::string body = " AS SELECT * FROM " + name + " WHERE superseded_by IS NULL";
        if (db.dialect() == sql::Dialect::Sqlite)
            db.execute("CREATE VIEW IF NOT EXISTS " + view + body);
        else
            db.execute("CREATE OR REPLACE VIEW " + view + body);
    }
    if (!liveKeyTableExists(db)) createLiveKeyTable(db);
}

}  // namespace hostsys
