#include "hostsys/RecordBinder.h"

#include <algorithm>

#include "com/AutomationError.h"
#include "com/Object.h"
#include "com/OleDate.h"
#include "hostsys/HostErrors.h"
#include "hostsys/ValueConversion.h"
#include "hostsys/sql/DatabaseError.h"
#include "nvx/Dictionary.h"

namespace hostsys {

namespace {

std::string rowText(std::int32_t rowNo) { return "第" + std::to_string(rowNo) + "行"; }

constexpr std::string_view kNotStorableAsText = "不能作为文本保存，该行未保存。";

// A value as the user knows it: an error value by its name, a text with its NULs shown
// as \0 (and cut short when long), a number or a date as text.
std::string shownValue(const nvx::ValueView& v) {
    if (v.type() == com::VarType::Error) {
        static constexpr std::pair<int, const char*> kNames[] = {{2000, "#NULL!"}, {2007, "#DIV/0!"}, {2015, "#VALUE!"},
                                                                 {2023, "#REF!"},  {2029, "#NAME?"},  {2036, "#NUM!"},
                                                                 {2042, "#N/A"}};
        const int code = v.toVariant().scode() & 0xFFFF;
        for (const auto& [number, name] : kNames)
            if (number == code) return name;
        return "#" + std::to_string(code);
    }
    if (v.type() == com::VarType::Date) {
        // As the range in the messages is written: the same in every locale.
        return com::isoDateText(v.toVariant().dateValue());
    }
    if (!v.isText()) {
        try {
            return com::toText(v.toVariant());
        } catch (const com::AutomationError&) {
            return "（对象）";
        }
    }
    constexpr std::size_t kShown = 60;
    const std::string_view text = v.text();
    std::size_t cut = std::min(kShown, text.size());
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    std::string out;
    for (char c : text.substr(0, cut)) out += c == '\0' ? std::string("\\0") : std::string(1, c);
    if (cut < text.size()) out += "……";
    return out;
}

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

void RecordBinder::refuse(const ImportColumn& column, std::string_view key, std::int32_t rowNo,
                          ConversionProblem problem, const nvx::ValueView* value) const {
    const std::string where = rowText(rowNo) + "“" + std::string(key) + "”";
    // The value itself where it is at hand: a refusal the database tells later has only
    // the row and column.
    const std::string shown = value ? shownValue(*value) : std::string();
    const std::string quoted = value ? "“" + shown + "”" : std::string();
    std::int32_t number;
    std::string text;
    switch (column.type) {
    case sql::ColumnType::Timestamp:
        number = err::CantConvertValue;
        text = problem == ConversionProblem::OutOfRange
            ? where + "的日期" + quoted + "超出范围（" + std::string(kDateRangeText) + "），不能保存。"
            : where + "的值" + quoted + "不是日期，不能保存。";
        break;
    case sql::ColumnType::Numeric:
        number = err::DataOverflow;
        text = problem == ConversionProblem::OutOfRange
            ? where + "的数值" + quoted + "超出范围（绝对值须小于10的14次方），不能保存。"
            : where + "的值" + quoted + "不是数值，不能保存。";
        break;
    default:
        number = err::ErrorsOccurred;
        text = where + "的值" + quoted + "不能作为文本保存。";
        break;
    }
    refusal_ = SaveRefusal{number, std::string(source_), RowProblem{rowNo, std::string(key), shown, text}};
    throw com::AutomationError(number, std::string(source_), std::move(text));
}

std::vector<sql::WriterColumn> RecordBinder::writerColumns(const ImportTable& table) {
    std::vector<sql::WriterColumn> c{{"batch_id", sql::ColumnType::BigInteger},
                                     {"record_no", sql::ColumnType::Integer},
                                     {"row_no", sql::ColumnType::Integer}};
    for (const ImportColumn& col : table.columns) c.push_back({col.name, col.type});
    return c;
}

RecordBinder::RecordBinder(const ImportTable& table, std::string_view source)
    : table_(table),
      source_(source),
      slots_(table.columns.size()),
      setBy_(table.columns.size()),
      converted_(table.columns.size()) {}

void RecordBinder::start(sql::RowWriter& writer, std::int64_t batchId) {
    writer_ = &writer;
    batchId_ = batchId;
}

int RecordBinder::columnOf(const std::string* interned, std::string_view key) {
    if (interned)
        for (const auto& [text, column] : known_)
            if (text == interned) return column;
    int column = kUnknown;
    if (key == kRowNoKey) {
        column = kRowNo;
    } else {
        for (std::size_t c = 0; c < table_.columns.size(); ++c) {
            const ImportColumn& col = table_.columns[c];
            if (key == col.keys[0] || (!col.keys[1].empty() && key == col.keys[1])) {
                column = static_cast<int>(c);
                break;
            }
        }
    }
    if (interned) known_.emplace_back(interned, column);
    return column;
}

void RecordBinder::gather(const com::Variant& item, std::int32_t recordNo) {
    com::ObjectPtr record = item.objectOrNull();
    if (!record)
        throw com::AutomationError(com::err::TypeMismatch, std::string(source_),
                                   "第" + std::to_string(recordNo) + "条记录不是字典（Dictionary）");
    std::fill(slots_.begin(), slots_.end(), nvx::ValueView());
    std::fill(setBy_.begin(), setBy_.end(), std::string_view());
    record_ = Gathered{};
    lateBoundKeys_.clear();
    lateBoundValues_.clear();

    auto take = [&](int c, std::string_view key, const nvx::ValueView& value) {
        if (c == kRowNo) {
            record_.rowValue = value;
            record_.hasRowNo = true;
        } else if (c == kUnknown) {
            if (record_.unknownKey.empty()) record_.unknownKey = key;
        } else if (!setBy_[static_cast<std::size_t>(c)].empty()) {
            if (record_.sameColumnKey.empty()) record_.sameColumnKey = key;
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
            if (place >= byPlace_.size()) byPlace_.resize(place + 1, {nullptr, kUnknown});
            auto& [seen, column] = byPlace_[place++];
            if (seen != interned) {
                seen = interned;
                column = columnOf(interned, *interned);
            }
            take(column, *interned, value);
        });
        return;
    }
    // Any other dictionary, late-bound: Count, Key(i) from 1, Value(key).
    sawLateBound_ = true;
    std::int32_t n = com::toInt32(com::getProperty(record, "Count"));
    lateBoundKeys_.reserve(static_cast<std::size_t>(std::max(n, 0)));
    lateBoundValues_.reserve(lateBoundKeys_.capacity());
    for (std::int32_t i = 1; i <= n; ++i) {
        lateBoundKeys_.push_back(com::toText(com::getProperty(record, "Key", {com::Arg(i)})));
        lateBoundValues_.push_back(com::getProperty(record, "Value", {com::Arg(lateBoundKeys_.back())}));
    }
    for (std::size_t i = 0; i < lateBoundKeys_.size(); ++i)
        take(columnOf(nullptr, lateBoundKeys_[i]), lateBoundKeys_[i], nvx::ValueView(lateBoundValues_[i]));
}

std::optional<std::int32_t> RecordBinder::rowNumber() const {
    if (!record_.hasRowNo || record_.rowValue.isEmpty() || record_.rowValue.isNull()) return std::nullopt;
    try {
        return com::toInt32(record_.rowValue.toVariant());
    } catch (const com::AutomationError&) {
        return std::nullopt;
    }
}

std::int32_t RecordBinder::validate(std::int32_t recordNo) const {
    // The row number first: every message about the record names it.
    const std::optional<std::int32_t> rowNo = rowNumber();
    if (!rowNo)
        throw com::AutomationError(err::IntegrityViolation, std::string(source_),
                                   "第" + std::to_string(recordNo) + "条记录没有有效的行号“RowNo”，不能保存。");
    if (!record_.sameColumnKey.empty()) {
        std::size_t c = 0;
        while (c < table_.columns.size() &&
               !(record_.sameColumnKey == table_.columns[c].keys[0] ||
                 (!table_.columns[c].keys[1].empty() && record_.sameColumnKey == table_.columns[c].keys[1])))
            ++c;
        throw com::AutomationError(err::BadColumnId, std::string(source_),
                                   rowText(*rowNo) + "的记录中“" + std::string(setBy_[c]) + "”和“" +
                                       std::string(record_.sameColumnKey) + "”是同一列，不能保存。");
    }
    if (!record_.unknownKey.empty())
        throw com::AutomationError(err::BadColumnId, std::string(source_),
                                   rowText(*rowNo) + "的记录含有无法保存的键“" + std::string(record_.unknownKey) +
                                       "”。");
    return *rowNo;
}

void RecordBinder::bind(std::int32_t recordNo, std::int32_t rowNo) {
    sql::RowWriter& w = *writer_;
    w.setInteger(0, batchId_);
    w.setInteger(1, recordNo);
    w.setInteger(2, rowNo);
    for (std::size_t c = 0; c < table_.columns.size(); ++c) {
        const ImportColumn& column = table_.columns[c];
        const nvx::ValueView& v = slots_[c];
        const std::size_t at = c + 3;
        if (v.isEmpty() || v.isNull()) {
            w.setNull(at);
            continue;
        }
        if (column.type == sql::ColumnType::Text && v.isText()) {
            // The record's own text, without a copy.
            const std::string_view s = v.text();
            if (s.empty()) {
                w.setNull(at);
                continue;
            }
            if (s.find('\0') != std::string_view::npos)
                refuse(column, setBy_[c], rowNo, ConversionProblem::NotConvertible, &v);
            w.setText(at, s);
            continue;
        }
        try {
            // Kept until the row is written: a text made here is bound without a copy.
            converted_[c] = toColumnValue(v.toVariant(), column.type);
            put(w, at, converted_[c]);
        } catch (const ConversionError& e) {
            refuse(column, setBy_[c], rowNo, e.problem, &v);
        }
    }
}

void RecordBinder::write(const com::Variant& item, std::int32_t recordNo) {
    gather(item, recordNo);
    const std::int32_t rowNo = validate(recordNo);
    bind(recordNo, rowNo);
    rowNos_.push_back(rowNo);
    try {
        writer_->writeRow();
    } catch (const sql::DatabaseError& e) {
        explainRefusal(e);
        throw;
    }
}

std::optional<std::int32_t> RecordBinder::rowOf(const com::Variant& item, std::int32_t recordNo) {
    gather(item, recordNo);
    return rowNumber();
}

std::optional<RowProblem> RecordBinder::unstorable(const com::Variant& item, std::int32_t recordNo) {
    gather(item, recordNo);
    const std::optional<std::int32_t> rowNo = rowNumber();
    if (!rowNo) return std::nullopt;  // write() says so
    for (std::size_t c = 0; c < table_.columns.size(); ++c) {
        if (table_.columns[c].type != sql::ColumnType::Text) continue;
        const nvx::ValueView& v = slots_[c];
        if (v.isEmpty() || v.isNull()) continue;
        if (v.isText()) {
            if (v.text().find('\0') == std::string_view::npos) continue;
        } else {
            try {
                toColumnValue(v.toVariant(), sql::ColumnType::Text);
                continue;
            } catch (const ConversionError&) {}
        }
        RowProblem p{*rowNo, std::string(setBy_[c]), shownValue(v), {}};
        p.message = rowText(*rowNo) + "“" + p.column + "”的值“" + p.value + "”" + std::string(kNotStorableAsText);
        return p;
    }
    return std::nullopt;
}

void RecordBinder::finish() {
    if (!writer_) return;
    try {
        writer_->finish();
    } catch (const sql::DatabaseError& e) {
        explainRefusal(e);
        throw;
    }
}

void RecordBinder::explainRefusal(const sql::DatabaseError& e) const {
    const std::int64_t row = writer_->failedRow();
    if (row < 1 || static_cast<std::size_t>(row) > rowNos_.size()) return;
    const std::int32_t rowNo = rowNos_[static_cast<std::size_t>(row - 1)];
    const ImportColumn* column = nullptr;
    for (const ImportColumn& c : table_.columns)
        if (c.name == writer_->failedColumn()) column = &c;
    logDatabaseDetail(source_, e);
    using sql::Failure;
    if (!column ||
        (e.failure() != Failure::BadValue && e.failure() != Failure::NumericOverflow &&
         e.failure() != Failure::TextNotStorable)) {
        // The row is known, the column not: the failure in the system's words, and where.
        DatabaseFailure f = describeFailure(e, kDoingSave);
        std::string reason = f.description.substr(kDoingSave.size() + std::string_view("：").size());
        throw com::AutomationError(f.number, std::string(source_),
                                   std::string(kDoingSave) + "：" + rowText(rowNo) + "的记录" + reason);
    }
    switch (e.failure()) {
    case Failure::BadValue:
    case Failure::NumericOverflow:
        refuse(*column, column->keys[0], rowNo, ConversionProblem::OutOfRange, nullptr);
    case Failure::TextNotStorable:
        throw com::AutomationError(
            err::ErrorsOccurred, std::string(source_),
            rowText(rowNo) + "“" + std::string(column->keys[0]) + "”的文本含有数据库无法保存的字符，不能保存。");
    default: return;
    }
}

}  // namespace hostsys
