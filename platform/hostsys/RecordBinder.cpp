#include "hostsys/RecordBinder.h"

#include <algorithm>

#include "com/AutomationError.h"
#include "com/ControlEscapes.h"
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

// The length of the UTF-8 character `s` starts with; 0 when it starts with none.
std::size_t utf8Length(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((b(i) & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and what lies past U+10FFFF.
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F) || (c == 0xF0 && b(1) < 0x90) ||
        (c == 0xF4 && b(1) > 0x8F))
        return 0;
    return n;
}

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
    // Controls as the history shows them (a NUL as \0), and a byte that is not part of
    // a UTF-8 character as \xNN, so that a message keeps to one line of readable text.
    std::string out;
    const std::string_view shown = text.substr(0, cut);
    for (std::size_t i = 0; i < shown.size();) {
        const auto c = static_cast<unsigned char>(shown[i]);
        const std::size_t n = utf8Length(shown.substr(i));
        if (c == 0) {
            out += "\\0";
        } else if (n == 0) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
            ++i;
            continue;
        } else {
            out += com::controlsEscaped(shown.substr(i, n), false);
        }
        i += n == 0 ? 1 : n;
    }
    if (cut < text.size()) out += "……";
    return out;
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

void RecordBinder::refuse(const ImportColumn& column, std::string_view key, std::int32_t rowNo,
                          ConversionProblem problem, const nvx::ValueView* value, bool byDatabase) const {
    const std::string where = rowText(rowNo) + "“" + std::string(key) + "”";
    // The value itself where it is at hand: a refusal the database tells later has only
    // the row and column.
    const std::string shown = value ? shownValue(*value) : std::string();
    const std::string quoted = value ? "“" + shown + "”" : std::string();
    // A value inside our own range the database still refused: its column was made
    // narrower there, and our range would mislead.
    const std::string range = [&] {
        if (byDatabase) return std::string("（主机数据库中该列容纳不下）");
        return column.type == sql::ColumnType::Timestamp ? "（" + std::string(kDateRangeText) + "）"
                                                         : std::string("（绝对值须小于10的14次方）");
    }();
    std::int32_t number;
    std::string text;
    switch (column.type) {
    case sql::ColumnType::Timestamp:
        number = err::CantConvertValue;
        text = problem == ConversionProblem::OutOfRange
            ? where + "的日期" + quoted + "超出范围" + range + "，不能保存。"
            : where + "的值" + quoted + "不是日期，不能保存。";
        break;
    case sql::ColumnType::Numeric:
        number = err::DataOverflow;
        text = problem == ConversionProblem::OutOfRange
            ? where + "的数值" + quoted + "超出范围" + range + "，不能保存。"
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
    // write() fills these three by the fixed indexes 0 to 2 and puts table column c at c + 3, so
    // the order here must not change alone.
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

void RecordBinder::start(sql::RowWriter& writer, std::int64_t batchId, WrittenRecord written) {
    writer_ = &writer;
    batchId_ = batchId;
    written_ = std::move(written);
}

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

void RecordBinder::explainRefusal(const sql::DatabaseError& e) {
    const std::int64_t row = writer_->failedRow();
    if (row < 1 || static_cast<std::size_t>(row) > rowNos_.size()) return;
    const std::int32_t rowNo = rowNos_[static_cast<std::size_t>(row - 1)];
    std::size_t at = table_.columns.size();
    for (std::size_t c = 0; c < table_.columns.size(); ++c)
        if (table_.columns[c].name == writer_->failedColumn()) at = c;
    logDatabaseDetail(source_, e);
    using sql::Failure;
    if (at == table_.columns.size() ||
        (e.failure() != Failure::BadValue && e.failure() != Failure::NumericOverflow &&
         e.failure() != Failure::TextNotStorable)) {
        // The row is known, the column not: the failure in the system's words, and where.
        DatabaseFailure f = describeFailure(e, kDoingSave);
        std::string reason = f.description.substr(kDoingSave.size() + std::string_view("：").size());
        throw com::AutomationError(f.number, std::string(source_),
                                   std::string(kDoingSave) + "：" + rowText(rowNo) + "的记录" + reason);
    }
    const ImportColumn& column = table_.columns[at];
    // The record is walked again for the value the database refused, so that the
    // message names it as a refusal found before the write does.
    std::string_view key = column.keys[0];
    std::optional<nvx::ValueView> value;
    if (written_) {
        const com::Variant item = written_(row);  // the caller's records hold what the views show
        gather(item, static_cast<std::int32_t>(row));
        if (!setBy_[at].empty()) key = setBy_[at];
        if (!slots_[at].isEmpty()) value = slots_[at];
    }
    switch (e.failure()) {
    case Failure::BadValue:
    case Failure::NumericOverflow:
        refuse(column, key, rowNo, ConversionProblem::OutOfRange, value ? &*value : nullptr, true);
    case Failure::TextNotStorable:
        throw com::AutomationError(
            err::ErrorsOccurred, std::string(source_),
            rowText(rowNo) + "“" + std::string(key) + "”的文本" + (value ? "“" + shownValue(*value) + "”" : "") +
                "含有数据库无法保存的字符，不能保存。");
    default: return;
    }
}

}  // namespace hostsys
