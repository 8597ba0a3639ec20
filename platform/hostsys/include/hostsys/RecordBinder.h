#pragma once
// The bind path of the save services: a batch's records become rows of the import
// type's table through a RowWriter (prepared INSERTs of 64 rows in SQLite, a
// binary COPY in PostgreSQL).
//
// Each record is walked once. Its keys are matched to columns once per batch: records
// share their interned keys, so a key seen before is found by its address. Values are
// converted by column (ValueConversion.h) and handed over in their own type; texts are
// handed over without a copy, from the records themselves, which the caller keeps for
// the whole batch.
//
// A text column's value the host cannot store (an error value, a NUL in a text) is a
// problem of its row, found before anything is written (unstorable()): the save leaves
// the row out and says so. Refusals name the worksheet row ("第N行") and the key:
//   0x80040E07 a date column, 0x80040E57 a number column, 0x80040E21 a text column,
//   0x80040E11 an unknown key or two keys for one column, 0x80040E2F no RowNo,
//   13 an item that is not a record.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "com/Variant.h"
#include "hostsys/BatchContext.h"
#include "hostsys/ImportTables.h"
#include "hostsys/ValueConversion.h"
#include "hostsys/sql/Database.h"
#include "hostsys/sql/DatabaseError.h"
#include "nvx/Dictionary.h"

namespace hostsys {

class RecordBinder {
public:
    // The writer's columns for the table: batch_id, record_no, row_no, then the table's.
    static std::vector<sql::WriterColumn> writerColumns(const ImportTable& table);

    RecordBinder(const ImportTable& table, std::string_view source);

    // Before anything is written: the problem of the record's row when a text column
    // holds a value the host cannot store as text (an error value, a text with a NUL),
    // "第N行“商品名称”的值“#N/A”不能作为文本保存，该行未保存。"; nothing for any other
    // record (write() raises what else is wrong with it).
    std::optional<RowProblem> unstorable(const com::Variant& item, std::int32_t recordNo);

    // The record's row number (its "RowNo"), when it has a valid one.
    std::optional<std::int32_t> rowOf(const com::Variant& item, std::int32_t recordNo);

    // Whether any record read so far was another collection than our own Dictionary
    // (read late-bound, through calls into an object that may not be called from two
    // threads at once).
    bool sawLateBound() const { return sawLateBound_; }

    // The writer and batch the records go to, before the first write. `written` gives
    // the record written as the writer's row n (from 1), so that a refusal the database
    // tells late can name the value as well as the row and column.
    using WrittenRecord = std::function<com::Variant(std::int64_t)>;
    void start(sql::RowWriter& writer, std::int64_t batchId, WrittenRecord written);
    // Writes one record as the row numbered recordNo (from 1) of the batch.
    void write(const com::Variant& item, std::int32_t recordNo);
    // Sends what the writer still holds. Raises as write does when the database
    // refuses a row it had buffered.
    void finish();

    // Turns a database refusal of a row (the writer's failedRow/failedColumn) into the
    // error that names the row and key; raises, or returns when the database named no
    // row or column that tells more than the failure itself.
    void explainRefusal(const sql::DatabaseError& e);

    // The row whose value the last write or finish refused with a conversion error
    // (0x80040E07, 0x80040E57, 0x80040E21), and that error; nothing before a refusal.
    const std::optional<SaveRefusal>& refusal() const { return refusal_; }

private:
    static constexpr int kRowNo = -1, kUnknown = -2;
    int columnOf(const std::string* interned, std::string_view key);
    // Raises the conversion error that names the row, the key and (when given) the value,
    // and keeps it as refusal(); `byDatabase`: the database refused it, not our range.
    [[noreturn]] void refuse(const ImportColumn& column, std::string_view key, std::int32_t rowNo,
                             ConversionProblem problem, const nvx::ValueView* value, bool byDatabase = false) const;

    // A record's walk in three steps: its values into slots_ by column; the checks that
    // need no conversion (row number, keys), raising; the values into the writer, each
    // converted by its column, raising what a column cannot take.
    void gather(const com::Variant& item, std::int32_t recordNo);
    std::int32_t validate(std::int32_t recordNo) const;
    void bind(std::int32_t recordNo, std::int32_t rowNo);
    std::optional<std::int32_t> rowNumber() const;

    const ImportTable& table_;
    std::string_view source_;
    sql::RowWriter* writer_ = nullptr;  // not owned; set by start()
    WrittenRecord written_;
    std::int64_t batchId_ = 0;
    // Keys seen in this batch, by the address of their interned text.
    std::vector<std::pair<const std::string*, int>> known_;
    // The key met at each place of the record before, and its column.
    std::vector<std::pair<const std::string*, int>> byPlace_;
    // What gather() found in the record beside its columns' values.
    struct Gathered {
        nvx::ValueView rowValue;
        bool hasRowNo = false;
        std::string_view unknownKey, sameColumnKey;
    };
    Gathered record_;
    std::vector<nvx::ValueView> slots_;  // this record's value per column (Empty: none)
    std::vector<std::string_view> setBy_;
    std::vector<std::string> lateBoundKeys_;  // what the views point into, for a late-bound record
    std::vector<com::Variant> lateBoundValues_;
    bool sawLateBound_ = false;
    std::vector<sql::Value> converted_;  // this row's converted values, until it is written
    std::vector<std::int32_t> rowNos_;   // per record written: for refusals told later
    mutable std::optional<SaveRefusal> refusal_;
};

}  // namespace hostsys
