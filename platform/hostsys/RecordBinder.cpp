/*
 * Turns the records of an import, each a dictionary of keys and values, into rows of its table.
 * write() sorts a record's values into slots by column, checks the record as a whole, then binds
 * the columns and sends the row; finish() awaits the database's answer. The row numbers gathered
 * on the way let a refusal by the database be reported with the row it concerns. The key lookups
 * and buffers carry over from one record to the next.
 */
#include "hostsys/RecordBinder.h"

#include "com/AutomationError.h"
#include "com/Object.h"
#include "hostsys/HostErrors.h"
#include "hostsys/ValueConversion.h"
#include "hostsys/sql/DatabaseError.h"
#include "nvx/Dictionary.h"

namespace hostsys {

namespace {

std::string rowText(std::int32_t rowNo) { return "第" + std::to_string(rowNo) + "行"; }

// The error number follows the column's type, not the problem: a numeric column gives DataOverflow
// even for a value that is no number. Row 12 and key K make the text begin 第12行“K”.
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
        // The limit is spelt out in this text, so it has to be edited along with kNumericLimit,
        // which the conversion tests against.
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

// The last branch takes whatever the others leave, so a new alternative in sql::Value needs its
// own branch before it.
void put(sql::RowWriter& w, std::size_t c, const sql::Value& v) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, sql::Null>)
                w.setNull(c);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                w.setInteger(c, x);
            else if constexpr (std::is_same_v<T, sql::Decimal>)
                w.setDecimal(c, x);
            else if constexpr (std::is_same_v<T, std::string>)
                w.setText(c, x);
            else
                w.setTimestamp(c, x);
        },
        v);
}

}  // namespace

std::vector<sql::WriterColumn> RecordBinder::writerColumns(const ImportTable& table) {
    // write() fills these three by the fixed indexes 0 to 2 and puts table column c at c + 3, so
    // the order here must not change alone.
    std::vector<sql::WriterColumn> c{{"batch_id", sql::ColumnType::BigInteger},
                                     {"record_no", sql::ColumnType::Integer},
                                     {"row_no", sql::ColumnType::Integer}};
    for (const ImportColumn& col : table.columns) c.push_back({col.name, col.type});
    return c;
}

RecordBinder::RecordBinder(const ImportTable& table, std::string_view source, sql::RowWriter& writer,
                           std::int64_t batchId)
    : table_(table),
      source_(source),
      writer_(writer),
      batchId_(batchId),
      slots_(table.columns.size()),
      setBy_(table.columns.size()),
      converted_(table.columns.size()) {}

int RecordBinder::columnOf(const std::string* interned, std::string_view key) {
    // Known keys are compared by address, which spares the text comparison. The same text at
    // another address is merely a miss and goes through the search below.
    if (interned)
        for (const auto& [text, column] : known_)
            if (text == interned) return column;
    int column = kUnknown;
    if (key == kRowNoKey) {
        column = kRowNo;
    } else {
        for (std::size_t c = 0; c < table_.columns.size(); ++c) {
            const ImportColumn& col = table_.columns[c];
            // An empty second key means the column has no other spelling; without the test, an
            // empty key in a record would match it.
            if (key == col.keys[0] || (!col.keys[1].empty() && key == col.keys[1])) {
                column = static_cast<int>(c);
                break;
            }
        }
    }
    // Unknown keys are remembered too. A late-bound key comes with nullptr and is not, since its
    // string is gone after the record.
    if (interned) known_.emplace_back(interned, column);
    return column;
}

// recordNo is the place the caller gives the record in the batch; the row number comes from the
// record itself. Problems are raised in a fixed order: not a dictionary, no row number, two keys
// for one column, an unknown key, then values in column order.
void RecordBinder::write(const com::Variant& item, std::int32_t recordNo) {
    com::ObjectPtr record = item.objectOrNull();
    if (!record)
        throw com::AutomationError(com::err::TypeMismatch, std::string(source_),
                                   "第" + std::to_string(recordNo) + "条记录不是字典（Dictionary）");
    // A column this record leaves out must end up NULL, not with the value of the record before.
    std::fill(slots_.begin(), slots_.end(), nvx::ValueView());
    std::fill(setBy_.begin(), setBy_.end(), std::string_view());
    nvx::ValueView rowValue;
    bool hasRowNo = false;
    std::string_view unknownKey, sameColumnKey;
    std::vector<std::string> lateBoundKeys;  // what the views below point into
    std::vector<com::Variant> lateBoundValues;

    // Problems are only noted here, because the row number their message needs may come later in
    // the record. The first key for a column keeps the slot, and the first offending key is the
    // one named.
    auto take = [&](int c, std::string_view key, const nvx::ValueView& value) {
        if (c == kRowNo) {
            rowValue = value;
            hasRowNo = true;
        } else if (c == kUnknown) {
            if (unknownKey.empty()) unknownKey = key;
        } else if (!setBy_[static_cast<std::size_t>(c)].empty()) {
            if (sameColumnKey.empty()) sameColumnKey = key;
        } else {
            setBy_[static_cast<std::size_t>(c)] = key;
            slots_[static_cast<std::size_t>(c)] = value;
        }
    };

    if (auto d = std::dynamic_pointer_cast<nvx::Dictionary>(record)) {
        // The record's own values: texts are views of its bytes, which the caller keeps.
        // Records share their key layout: the key at a place is most often the one the
        // record before had there, and its column is known without a search.
        std::size_t place = 0;
        d->forEach([&](const nvx::Key& key, const nvx::ValueView& value) {
            const std::string* interned = &key.text();
            // A new place starts with nullptr, which equals no key's address, so its first key is
            // looked up. If the next record has the same keys in the same order, columnOf() is not
            // called at all.
            if (place >= byPlace_.size()) byPlace_.resize(place + 1, {nullptr, kUnknown});
            auto& [seen, column] = byPlace_[place++];
            if (seen != interned) {
                seen = interned;
                column = columnOf(interned, *interned);
            }
            take(column, *interned, value);
        });
    } else {
        // Any other dictionary, late-bound: Count, Key(i) from 1, Value(key).
        std::int32_t n = com::toInt32(com::getProperty(record, "Count"));
        // A negative count would turn into a huge size here; the loop below simply does not run
        // for it.
        lateBoundKeys.reserve(static_cast<std::size_t>(std::max(n, 0)));
        lateBoundValues.reserve(lateBoundKeys.capacity());
        for (std::int32_t i = 1; i <= n; ++i) {
            lateBoundKeys.push_back(com::toText(com::getProperty(record, "Key", {com::Arg(i)})));
            lateBoundValues.push_back(com::getProperty(record, "Value", {com::Arg(lateBoundKeys.back())}));
        }
        // Views are taken only when both vectors are complete, so that no growth can move what
        // they point into.
        for (std::size_t i = 0; i < lateBoundKeys.size(); ++i)
            take(columnOf(nullptr, lateBoundKeys[i]), lateBoundKeys[i], nvx::ValueView(lateBoundValues[i]));
    }

    // The row number first: every message about the record names it.
    std::optional<std::int32_t> rowNo;
    if (hasRowNo && !rowValue.isEmpty() && !rowValue.isNull()) {
        // A value that does not convert counts as a missing row number, and the message below
        // falls back on recordNo.
        try {
            rowNo = com::toInt32(rowValue.toVariant());
        } catch (const com::AutomationError&) {}
    }
    if (!rowNo)
        throw com::AutomationError(err::IntegrityViolation, std::string(source_),
                                   "第" + std::to_string(recordNo) + "条记录没有有效的行号“RowNo”，不能保存。");
    if (!sameColumnKey.empty()) {
        // Finds the column again, to name the key that filled it first: with spellings A and B of
        // one column both present, in that order, setBy_ holds A and sameColumnKey is B.
        std::size_t c = 0;
        while (c < table_.columns.size() &&
               !(sameColumnKey == table_.columns[c].keys[0] ||
                 (!table_.columns[c].keys[1].empty() && sameColumnKey == table_.columns[c].keys[1])))
            ++c;
        throw com::AutomationError(err::BadColumnId, std::string(source_),
                                   rowText(*rowNo) + "的记录中“" + std::string(setBy_[c]) + "”和“" +
                                       std::string(sameColumnKey) + "”是同一列，不能保存。");
    }
    if (!unknownKey.empty())
        throw com::AutomationError(err::BadColumnId, std::string(source_),
                                   rowText(*rowNo) + "的记录含有无法保存的键“" + std::string(unknownKey) + "”。");

    writer_.setInteger(0, batchId_);
    writer_.setInteger(1, recordNo);
    writer_.setInteger(2, *rowNo);
    for (std::size_t c = 0; c < table_.columns.size(); ++c) {
        const ImportColumn& column = table_.columns[c];
        const nvx::ValueView& v = slots_[c];
        const std::size_t at = c + 3;
        if (v.isEmpty() || v.isNull()) {
            writer_.setNull(at);
            continue;
        }
        // This shortcut keeps the rules toColumnValue() has for text, empty to NULL and a NUL
        // character refused, so the two have to change together.
        if (column.type == sql::ColumnType::Text && v.isText()) {
            // The record's own text, without a copy.
            const std::string_view s = v.text();
            if (s.empty()) {
                writer_.setNull(at);
                continue;
            }
            if (s.find('\0') != std::string_view::npos)
                raiseConversion(source_, column, setBy_[c], *rowNo, ConversionProblem::NotConvertible);
            writer_.setText(at, s);
            continue;
        }
        try {
            // Kept until the row is written: a text made here is bound without a copy.
            converted_[c] = toColumnValue(v.toVariant(), column.type);
            put(writer_, at, converted_[c]);
        } catch (const ConversionError& e) {
            raiseConversion(source_, column, setBy_[c], *rowNo, e.problem);
        }
    }
    // Noted before the row is sent, so that a refusal of this very row finds its number: failed
    // row 5 is rowNos_[4].
    rowNos_.push_back(*rowNo);
    try {
        writer_.writeRow();
    } catch (const sql::DatabaseError& e) {
        explainRefusal(e);
        throw;
    }
}

void RecordBinder::finish() {
    try {
        writer_.finish();
    } catch (const sql::DatabaseError& e) {
        explainRefusal(e);
        throw;
    }
}

// Throws a message naming the row if it can; returning means it cannot, and the callers then
// rethrow the original error.
void RecordBinder::explainRefusal(const sql::DatabaseError& e) const {
    const std::int64_t row = writer_.failedRow();
    if (row < 1 || static_cast<std::size_t>(row) > rowNos_.size()) return;
    const std::int32_t rowNo = rowNos_[static_cast<std::size_t>(row - 1)];
    const ImportColumn* column = nullptr;
    // A refusal in one of the three leading columns matches nothing here and gets the general
    // wording.
    for (const ImportColumn& c : table_.columns)
        if (c.name == writer_.failedColumn()) column = &c;
    logDatabaseDetail(source_, e);
    using sql::Failure;
    if (!column ||
        (e.failure() != Failure::BadValue && e.failure() != Failure::NumericOverflow &&
         e.failure() != Failure::TextNotStorable)) {
        // The row is known, the column not: the failure in the system's words, and where.
        DatabaseFailure f = describeFailure(e, kDoingSave);
        // Cuts off the leading kDoingSave and colon, so that the row can be put between them and
        // the reason; the description has to begin with exactly these.
        std::string reason = f.description.substr(kDoingSave.size() + std::string_view("：").size());
        throw com::AutomationError(f.number, std::string(source_),
                                   std::string(kDoingSave) + "：" + rowText(rowNo) + "的记录" + reason);
    }
    switch (e.failure()) {
    case Failure::BadValue:
    case Failure::NumericOverflow:
        // The column's first key is named, not setBy_, which belongs to the latest record and not
        // necessarily to the refused one.
        raiseConversion(source_, *column, column->keys[0], rowNo, ConversionProblem::OutOfRange);
    case Failure::TextNotStorable:
        throw com::AutomationError(
            err::ErrorsOccurred, std::string(source_),
            rowText(rowNo) + "“" + std::string(column->keys[0]) + "”的文本含有数据库无法保存的字符，不能保存。");
    default: return;
    }
}

}  // namespace hostsys
