#include "hostsys/BatchRecorder.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

#include "com/AsciiText.h"
#include "com/AutomationError.h"
#include "hostsys/BatchSchema.h"
#include "hostsys/HostDialogs.h"
#include "hostsys/HostErrors.h"
#include "hostsys/sql/ConnectionPool.h"
#include "nvx/Dictionary.h"

namespace hostsys {

namespace {

constexpr std::size_t kKeysNamed = 3;
constexpr int kStyleQuestionYesNoCancel = 32 + 3;
constexpr std::string_view kTitle = "系统提示";

std::optional<std::int32_t> rowNoOf(const com::Variant& item) {
    com::ObjectPtr record = item.objectOrNull();
    if (!record) return std::nullopt;
    try {
        if (auto d = std::dynamic_pointer_cast<nvx::Dictionary>(record)) {
            const std::optional<com::Variant> v = d->find(kRowNoKey);
            if (!v || v->isEmpty() || v->isNull()) return std::nullopt;
            return com::toInt32(*v);
        }
        com::Variant v = com::getProperty(record, "Value", {com::Arg(std::string(kRowNoKey))});
        if (v.isEmpty() || v.isNull()) return std::nullopt;
        return com::toInt32(v);
    } catch (const com::AutomationError&) {
        return std::nullopt;
    }
}

std::string namedKeys(const std::vector<std::string>& keys) {
    std::string out;
    for (std::size_t i = 0; i < keys.size() && i < kKeysNamed; ++i) {
        if (i) out += "；";
        out += displayKey(keys[i]);
    }
    if (keys.size() > kKeysNamed) out += "；……";
    return out;
}

sql::Value optionalInt(const std::optional<std::int32_t>& v) {
    if (!v) return sql::Null{};
    return static_cast<std::int64_t>(*v);
}

sql::Value textOrNull(const std::string& s) {
    if (s.empty()) return sql::Null{};
    return s;
}

}  // namespace

std::string duplicatesText(const ImportTable& t, std::int32_t existing, const std::vector<std::string>& firstKeys) {
    return "数据库中已有" + std::to_string(existing) + "条记录与本次导入的记录重复（按" + naturalKeyCaption(t) +
        "），未保存任何记录。重复的键：" + namedKeys(firstKeys) + "。";
}

std::string duplicatesQuestion(const ImportTable& t, std::int32_t existing, std::int32_t duplicates,
                               const std::vector<std::string>& firstKeys, bool yesNoButtons) {
    std::string q = "本次导入有" + std::to_string(duplicates) + "条记录与数据库中已有的" + std::to_string(existing) +
        "条记录重复（按" + naturalKeyCaption(t) + "）：" + namedKeys(firstKeys) + "。\r\n\r\n";
    if (yesNoButtons)
        return q +
            "“是”：覆盖，已有记录由本次导入取代（撤销本次导入即可恢复）；\r\n“否”：跳过，重复的记录不导入；"
            "\r\n“取消”：不导入任何记录。";
    return q +
        "覆盖：已有记录由本次导入取代（撤销本次导入即可恢复）；\r\n跳过：重复的记录不导入；\r\n取消：不导入任何记录。";
}

BatchRecorder::BatchRecorder(const ImportTable& table, std::string_view source, const nvx::Vector::Items& items,
                             std::string extension)
    : table_(table), source_(source), items_(items), info_(currentBatchInfo()), scope_{std::move(extension)} {
    out_.policy = info_.onExisting;
    out_.recordsHanded = static_cast<std::int32_t>(items.size());
    out_.rowsDiscarded = info_.rowsDiscarded.value_or(0);
    out_.fieldsDiscarded = info_.fieldsDiscarded.value_or(0);
    recordSaveOutcome(out_);  // attempted, nothing saved (yet)
}

namespace {

// The repeats among n keys, keyOf(i) giving the i-th: the keys ordered by their hash and
// then by their place in the sheet, so that equal keys lie together with their first
// occurrence ahead; keys of equal hash are compared in full. Leaves in `distinct` one
// entry per distinct key: how often it occurs (high 32 bits) and the item of its first
// occurrence (low 32 bits), in the order of their hashes.
template <class KeyOf>
std::int32_t countRepeats(std::size_t n, const KeyOf& keyOf, std::vector<std::uint64_t>& distinct) {
    // Each entry: 32 bits of the key's hash above the item's index; a sheet holds far
    // fewer than 2^32 items.
    std::vector<std::uint64_t>& order = distinct;
    order.resize(n);
    const std::hash<std::string_view> hash;
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint64_t>(hash(keyOf(i)) & 0xffffffffu) << 32 | i;
    std::sort(order.begin(), order.end());
    constexpr std::uint64_t kOnce = std::uint64_t{1} << 32;
    auto item = [](std::uint64_t e) { return static_cast<std::size_t>(e & 0xffffffffu); };
    std::int32_t repeats = 0;
    std::size_t out = 0;  // the distinct keys are written over the entries already read
    for (std::size_t run = 0; run < n;) {
        std::size_t end = run + 1;
        while (end < n && order[end] >> 32 == order[run] >> 32) ++end;
        const std::size_t firstOfRun = out;
        order[out++] = kOnce | item(order[run]);
        for (std::size_t j = run + 1; j < end; ++j) {
            const std::size_t at = item(order[j]);
            std::size_t k = firstOfRun;
            while (k < out && keyOf(item(order[k])) != keyOf(at)) ++k;
            if (k < out) {
                order[k] += kOnce;
                ++repeats;
            } else {
                order[out++] = kOnce | at;
            }
        }
        run = end;
    }
    order.resize(out);
    return repeats;
}

}  // namespace

void BatchRecorder::takeKeys() {
    keys_.reserve(items_.size());
    for (const com::Variant& item : items_) keys_.push(naturalKeyOf(table_, item));
    out_.repeatsInSheet = countRepeats(
        keys_.size(), [&](std::size_t i) { return keys_[i]; }, distinct_);
    // In the keys' order: the lookups and the counts of live keys go through the
    // database's indexes in that order.
    std::sort(distinct_.begin(), distinct_.end(), [&](std::uint64_t a, std::uint64_t b) {
        return keys_[static_cast<std::uint32_t>(a)] < keys_[static_cast<std::uint32_t>(b)];
    });
    keysTaken_ = true;
}

void BatchRecorder::lookUp(sql::Database& db) {
    const CountScope* scope = table_.importType == 3 ? &scope_ : nullptr;
    // Keys in index order: each statement's keys then lie together in the index. Into a
    // table without live records (a first import) no key can be a duplicate: the keys
    // are needed only for the repeats within the sheet and the counts of live keys,
    // taken by tally() while the database takes the rows.
    liveKeys_.clear();
    found_ = {};
    if (hasLiveRecords(db, table_)) {
        if (!keysTaken_) takeKeys();
        std::vector<std::string_view> sorted;
        sorted.reserve(distinct_.size());
        for (std::uint64_t e : distinct_) sorted.push_back(keys_[static_cast<std::uint32_t>(e)]);
        // Only a replace marks the records it finds; the other policies count them.
        const bool eachRecord =
            info_.onExisting == DuplicatePolicy::Replace || info_.onExisting == DuplicatePolicy::Ask;
        found_ = findLiveRecords(db, table_, sorted, scope, eachRecord);
    }
    // Each key once, in order: looked up by binary search (a hash set of as many keys
    // would hold megabytes more beside the batch's own).
    liveKeys_.reserve(found_.keys.size() + found_.held.size());
    liveKeys_.assign(found_.keys.begin(), found_.keys.end());
    liveKeys_.insert(liveKeys_.end(), found_.held.begin(), found_.held.end());
    std::sort(liveKeys_.begin(), liveKeys_.end());
    liveKeys_.erase(std::unique(liveKeys_.begin(), liveKeys_.end()), liveKeys_.end());
    out_.existing = static_cast<std::int32_t>(found_.records);
    out_.duplicates = 0;
    if (!liveKeys_.empty())
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (isLive(keys_[i])) ++out_.duplicates;
}

bool BatchRecorder::isLive(std::string_view key) const {
    return std::binary_search(liveKeys_.begin(), liveKeys_.end(), key);
}

std::vector<std::string> BatchRecorder::firstLiveKeys() const {
    // The first live keys in the sheet's order (of their first records), so the user
    // recognises them.
    std::vector<std::uint32_t> items;
    for (std::uint64_t e : distinct_)
        if (isLive(keys_[static_cast<std::uint32_t>(e)])) items.push_back(static_cast<std::uint32_t>(e));
    const std::size_t named = std::min(items.size(), kKeysNamed + 1);
    std::partial_sort(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(named), items.end());
    std::vector<std::string> first;
    for (std::size_t i = 0; i < named; ++i) first.emplace_back(keys_[items[i]]);
    return first;
}

DuplicatePolicy BatchRecorder::ask(sql::Database& db) {
    std::optional<DuplicatePolicy> chosen;
    if (info_.ask) {
        chosen = info_.ask(findingFor(db, firstLiveKeys()));
    } else {
        const std::string question = duplicatesQuestion(table_, out_.existing, out_.duplicates, firstLiveKeys(), true);
        const int answer = showMessageBox(question, kStyleQuestionYesNoCancel, std::string(kTitle));
        if (answer == kAnswerYes) chosen = DuplicatePolicy::Replace;
        if (answer == kAnswerNo) chosen = DuplicatePolicy::Skip;
    }
    if (chosen != DuplicatePolicy::Replace && chosen != DuplicatePolicy::Skip) {
        out_.refused = true;
        recordSaveOutcome(out_);
        throw SaveCancelled{};
    }
    answer_ = Answer{*chosen, std::vector<std::string>(liveKeys_.begin(), liveKeys_.end()), out_.existing};
    return *chosen;
}

void BatchRecorder::askFirst(sql::Database& db) {
    if (info_.onExisting != DuplicatePolicy::Ask) return;
    try {
        lookUp(db);
    } catch (const sql::DatabaseError&) {
        // No tables yet, say: then nothing is live to ask about, and should the database
        // fail, it fails again where the save meets it.
        return;
    }
    if (!liveKeys_.empty()) ask(db);
}

std::vector<std::size_t> BatchRecorder::decide(sql::Database& db) {
    // Two clients saving the same keys at once would each find nothing and both save.
    // SQLite lets only one of them write (the other's snapshot is stale and its save
    // fails); a server needs a lock, held to the end of this transaction, per table.
    lockTableForBatches(db, table_.importType);
    // add saves beside what is there, but the duplicates are still counted for the report:
    // by the counts of live keys as the batch's records go into them (countLiveKeys),
    // not by a lookup of its own beforehand.
    if (info_.onExisting == DuplicatePolicy::Add) {
        liveKeys_.clear();
        found_ = {};
        countAsAdded_ = hasLiveRecords(db, table_);
    } else {
        lookUp(db);
    }
    const bool anyLive = !liveKeys_.empty();
    DuplicatePolicy policy = info_.onExisting;
    if (anyLive && policy == DuplicatePolicy::Ask) {
        // The answer given before the lock holds while the same records are live; another
        // clerk's save since then makes a new question.
        const bool same = answer_ && answer_->existing == out_.existing &&
            std::equal(answer_->liveKeys.begin(), answer_->liveKeys.end(), liveKeys_.begin(), liveKeys_.end());
        policy = same ? answer_->policy : ask(db);
    }
    if (policy == DuplicatePolicy::Ask) policy = DuplicatePolicy::Refuse;  // nothing to ask about
    out_.policy = policy;
    if (anyLive && policy == DuplicatePolicy::Refuse) {
        out_.refused = true;
        recordSaveOutcome(out_);
        throw com::AutomationError(err::IntegrityViolation, source_,
                                   duplicatesText(table_, out_.existing, firstLiveKeys()));
    }

    kept_.clear();
    kept_.reserve(items_.size());
    std::vector<std::string_view> skippedKeys;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (policy == DuplicatePolicy::Skip && anyLive && isLive(keys_[i])) {
            ++out_.skipped;
            skippedKeys.push_back(keys_[i]);
            continue;
        }
        kept_.push_back(i);
    }
    skippedAgainst_.clear();
    if (!skippedKeys.empty() && !kept_.empty()) {
        // Which batches' records the skipped ones were left out for, so that an undo of
        // such a batch can say that these records are in no batch at all. (A skip that
        // keeps nothing writes no batch row to keep it in.)
        std::sort(skippedKeys.begin(), skippedKeys.end());
        std::vector<std::string_view> keys;
        std::vector<std::int64_t> counts;
        for (std::string_view k : skippedKeys) {
            if (keys.empty() || keys.back() != k) {
                keys.push_back(k);
                counts.push_back(0);
            }
            ++counts.back();
        }
        const CountScope* scope = table_.importType == 3 ? &scope_ : nullptr;
        for (const auto& [batch, records] : skippedByBatch(db, table_, keys, counts, scope))
            skippedAgainst_ += (skippedAgainst_.empty() ? "" : ",") + std::to_string(batch) + ":" + std::to_string(records);
    }
    return kept_;
}

DuplicateFinding BatchRecorder::findingFor(sql::Database& db, const std::vector<std::string>& firstKeys) const {
    DuplicateFinding f;
    f.importType = table_.importType;
    f.keyCaption = naturalKeyCaption(table_);
    f.duplicates = out_.duplicates;
    f.existing = out_.existing;
    for (std::size_t i = 0; i < firstKeys.size() && i < kKeysNamed; ++i) {
        std::vector<std::string>& parts = f.firstKeys.emplace_back();
        for (std::size_t start = 0;;) {
            const std::size_t end = firstKeys[i].find('\x1f', start);
            parts.push_back(firstKeys[i].substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    f.moreKeys = firstKeys.size() > kKeysNamed;
    f.batches = holdingBatches(db, table_, liveKeys_, table_.importType == 3 ? &scope_ : nullptr);
    return f;
}

void BatchRecorder::addBatchColumns(BatchRow& row) const {
    row.emplace_back("file_name", textOrNull(info_.fileName));
    row.emplace_back("file_sha256", textOrNull(info_.fileSha256));
    row.emplace_back("sheet_name", textOrNull(info_.sheet));
    row.emplace_back("os_user", textOrNull(osUserName()));
    row.emplace_back("on_existing", std::string(policyName(out_.policy)));
    row.emplace_back("state", std::string(kStateSaved));
    row.emplace_back("skipped_against", textOrNull(skippedAgainst_));
}

void BatchRecorder::afterBatchRow(sql::Database& db, std::int64_t batchId) {
    out_.batchId = batchId;
    const CountScope* scope = table_.importType == 3 ? &scope_ : nullptr;
    // The batch row is there: a count's first batch of its scope numbers the scope.
    scopeBatch_ = countScopeBatch(db, scope ? &scope->extension : nullptr).value_or(batchId);
    if (out_.policy != DuplicatePolicy::Replace || liveKeys_.empty()) return;
    out_.superseded = static_cast<std::int32_t>(supersede(db, table_, found_, liveKeys_, scope, batchId));
}

void BatchRecorder::tally() {
    if (tallied_) return;
    // Into a table without live records the keys were not needed before: only their
    // repeats and each distinct key's records are counted, each key made again where two
    // keys' hashes meet. For the counts of live keys, which take them best in order, a
    // sheet of up to kMadeKeysAtMost distinct keys has them made here and put in order; a
    // larger one has them made again there, a chunk at a time in the sheet's order, so
    // that a million rows are not held twice over, in their records and in their keys.
    // add beside live records takes them all, as a lookup would.
    if (!keysTaken_ && countAsAdded_) takeKeys();
    if (!keysTaken_) {
        out_.repeatsInSheet = countRepeats(
            items_.size(), [&](std::size_t i) { return naturalKeyOf(table_, items_[i]); }, distinct_);
        if (distinct_.size() <= kMadeKeysAtMost) {
            made_.reserve(distinct_.size());
            for (std::uint64_t e : distinct_) made_.push(naturalKeyOf(table_, items_[static_cast<std::uint32_t>(e)]));
            madeAt_.resize(distinct_.size());
            for (std::uint32_t i = 0; i < madeAt_.size(); ++i) madeAt_[i] = i;
            std::sort(madeAt_.begin(), madeAt_.end(), [&](std::uint32_t a, std::uint32_t b) { return made_[a] < made_[b]; });
            std::vector<std::uint64_t> sorted;
            sorted.reserve(madeAt_.size());
            for (std::uint32_t i : madeAt_) sorted.push_back(distinct_[i]);
            distinct_ = std::move(sorted);
        } else {
            std::sort(distinct_.begin(), distinct_.end(), [](std::uint64_t a, std::uint64_t b) {
                return static_cast<std::uint32_t>(a) < static_cast<std::uint32_t>(b);
            });
        }
    }
    // The distinct row numbers of all records and of those kept: a row may hold several
    // records (the price table's price types). The records come in the order of their
    // rows, so each count is how often the row changes, made in one walk; only where a
    // row goes back (records handed over in another order) are the rows gathered and
    // sorted instead.
    std::int32_t allRows = 0, keptRows = 0;
    std::optional<std::int32_t> lastAll, lastKept;
    bool inOrder = true;
    std::size_t next = 0;  // into kept_, which is in item order
    for (std::size_t i = 0; i < items_.size() && inOrder; ++i) {
        const bool isKept = next < kept_.size() && kept_[next] == i;
        if (isKept) ++next;
        const std::optional<std::int32_t> r = rowNoOf(items_[i]);
        if (!r) continue;
        if ((lastAll && *r < *lastAll) || (isKept && lastKept && *r < *lastKept)) inOrder = false;
        if (!lastAll || *r != *lastAll) ++allRows;
        lastAll = r;
        if (isKept) {
            if (!lastKept || *r != *lastKept) ++keptRows;
            lastKept = r;
        }
    }
    if (!inOrder) {
        std::vector<std::int32_t> all, kept;
        all.reserve(items_.size());
        kept.reserve(kept_.size());
        next = 0;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const bool isKept = next < kept_.size() && kept_[next] == i;
            if (isKept) ++next;
            if (auto r = rowNoOf(items_[i])) {
                all.push_back(*r);
                if (isKept) kept.push_back(*r);
            }
        }
        auto distinct = [](std::vector<std::int32_t>& v) {
            std::sort(v.begin(), v.end());
            return static_cast<std::int32_t>(std::unique(v.begin(), v.end()) - v.begin());
        };
        allRows = distinct(all);
        keptRows = distinct(kept);
    }
    out_.recordsSaved = static_cast<std::int32_t>(kept_.size());
    out_.rowsSaved = keptRows;
    out_.rowsRead = allRows + out_.rowsDiscarded;
    tallied_ = true;
}

void BatchRecorder::countLiveKeys(sql::Database& db) {
    // What a replace superseded, per key: the keys of the records marked, in order.
    std::vector<std::string_view> superseded;
    if (out_.superseded) {
        superseded.assign(found_.keys.begin(), found_.keys.end());
        std::sort(superseded.begin(), superseded.end());
    }
    auto supersededOf = [&](std::string_view key) {
        const auto [from, to] = std::equal_range(superseded.begin(), superseded.end(), key);
        return static_cast<std::int64_t>(to - from);
    };
    const bool skipping = out_.policy == DuplicatePolicy::Skip && !liveKeys_.empty();
    // Each distinct key with its records kept, less those it superseded, a chunk at a time,
    // in the keys' order (keys made again: within each chunk).
    constexpr std::size_t kChunk = kCountsChunk;
    std::vector<std::string> again;  // keys made again
    std::vector<KeyDelta> deltas;
    std::vector<std::int64_t> before;
    std::vector<std::string_view> alike;
    std::int64_t existing = 0;
    for (std::size_t at = 0; at < distinct_.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, distinct_.size() - at);
        deltas.clear();
        again.clear();
        again.reserve(n);
        for (std::size_t i = at; i < at + n; ++i) {
            const auto item = static_cast<std::uint32_t>(distinct_[i]);
            std::string_view key;
            if (keysTaken_) {
                key = keys_[item];
            } else if (i < madeAt_.size()) {
                key = made_[madeAt_[i]];
            } else {
                again.push_back(naturalKeyOf(table_, items_[item]));
                key = again.back();
            }
            if (skipping && isLive(key)) continue;  // none of its records kept
            const std::int64_t delta = static_cast<std::int64_t>(distinct_[i] >> 32) - supersededOf(key);
            if (delta) deltas.emplace_back(key, delta);
        }
        if (!again.empty()) std::sort(deltas.begin(), deltas.end());
        if (!countAsAdded_) {
            addLiveKeys(db, table_, scopeBatch_, deltas);
            continue;
        }
        // add: each key's records before, asked as the counts change; where keys share
        // their lookup (long keys alike in their first characters), the count is of them
        // all, and those keys' records are counted in the earlier batches instead.
        std::vector<std::int64_t> known;
        if (ahead_.size() == distinct_.size())
            known.assign(ahead_.begin() + static_cast<std::ptrdiff_t>(at),
                         ahead_.begin() + static_cast<std::ptrdiff_t>(at + n));
        addLiveKeys(db, table_, scopeBatch_, deltas, &before, known.empty() ? nullptr : &known);
        for (std::size_t i = 0; i < deltas.size(); ++i) {
            const std::string_view key = deltas[i].first;
            if (!keyIsItsOwnLookup(key)) {
                alike.push_back(key);
            } else if (before[i] > 0) {
                existing += before[i];
                liveKeys_.push_back(key);
            }
        }
    }
    made_ = {};
    madeAt_ = {};
    if (!countAsAdded_) return;
    if (!alike.empty()) {
        const CountScope* scope = table_.importType == 3 ? &scope_ : nullptr;
        const LiveRecords earlier = findLiveRecords(db, table_, alike, scope, false, out_.batchId);
        existing += earlier.records;
        liveKeys_.insert(liveKeys_.end(), earlier.held.begin(), earlier.held.end());
    }
    std::sort(liveKeys_.begin(), liveKeys_.end());
    out_.existing = static_cast<std::int32_t>(existing);
    out_.duplicates = 0;
    if (!liveKeys_.empty())
        for (std::uint64_t e : distinct_)
            if (isLive(keys_[static_cast<std::uint32_t>(e)])) out_.duplicates += static_cast<std::int32_t>(e >> 32);
}

void BatchRecorder::readCountsAhead(std::string_view context) {
    // add beside live records, on SQLite: the counts the batch's keys have, read on a
    // connection of this thread while the save's own takes the rows. It reads what was
    // committed: what the save found at its start, for it holds the write lock and changes
    // the counts only after this. Where it cannot read them (the counts made by this very
    // transaction, say), the save reads them itself.
    ahead_.clear();
    if (!countAsAdded_ || !keysTaken_) return;
    try {
        sql::DatabasePtr reader = sql::connect(context);
        if (reader->dialect() != sql::Dialect::Sqlite) return;
        // Only beside the write-ahead log, where a reader never waits for the writer (in a
        // rollback journal it would, as soon as the save's pages spill to the file).
        const sql::ResultSet mode = reader->prepare("PRAGMA journal_mode")->query({});
        if (mode.rows.empty() || mode.rows[0].empty() || !com::equalsAsciiNoCase(com::toText(mode.rows[0][0]), "wal"))
            return;
        std::vector<std::int64_t> counts;
        counts.reserve(distinct_.size());
        std::vector<KeyDelta> deltas;
        for (std::size_t at = 0; at < distinct_.size(); at += kCountsChunk) {
            const std::size_t n = std::min(kCountsChunk, distinct_.size() - at);
            deltas.clear();
            for (std::size_t i = at; i < at + n; ++i)
                deltas.emplace_back(keys_[static_cast<std::uint32_t>(distinct_[i])],
                                    static_cast<std::int64_t>(distinct_[i] >> 32));
            const std::vector<std::int64_t> c = readLiveKeys(*reader, table_, scopeBatch_, deltas);
            counts.insert(counts.end(), c.begin(), c.end());
        }
        ahead_ = std::move(counts);
    } catch (const sql::DatabaseError&) {
        ahead_.clear();
    }
}

void BatchRecorder::finish(sql::Database& db, std::int64_t batchId) {
    tally();
    countLiveKeys(db);
    std::vector<sql::Value> params{static_cast<std::int64_t>(out_.recordsSaved),
                                   static_cast<std::int64_t>(out_.rowsRead),
                                   static_cast<std::int64_t>(out_.rowsSaved),
                                   info_.rowsDiscarded || !out_.rowProblems.empty()
                                       ? sql::Value(static_cast<std::int64_t>(out_.rowsDiscarded))
                                       : sql::Value(sql::Null{}),
                                   optionalInt(info_.fieldsDiscarded),
                                   static_cast<std::int64_t>(out_.skipped),
                                   static_cast<std::int64_t>(out_.superseded),
                                   static_cast<std::int64_t>(out_.repeatsInSheet),
                                   batchId};
    db.prepare("UPDATE " + std::string(kBatchTable) +
               " SET record_count = ?, rows_read = ?, rows_saved = ?, rows_discarded = ?, fields_discarded = ?,"
               " records_skipped = ?, records_superseded = ?, repeats_in_sheet = ? WHERE id = ?")
        ->execute(params);
}

void BatchRecorder::leaveOut(std::vector<RowProblem> problems) {
    out_.rowsDiscarded += static_cast<std::int32_t>(problems.size());
    out_.rowProblems = std::move(problems);
}

void BatchRecorder::refused(const SaveRefusal& refusal) {
    out_.refusal = refusal;
    recordSaveOutcome(out_);
}

void BatchRecorder::rolledBack() {
    out_.dryRun = true;
    recordSaveOutcome(out_);
}

void BatchRecorder::committed() {
    out_.saved = true;
    recordSaveOutcome(out_);
}

std::string BatchRecorder::summaryLines() const {
    std::string s;
    for (const RowProblem& p : out_.rowProblems) s += p.message + "\r\n";
    if (out_.skipped) s += "跳过" + std::to_string(out_.skipped) + "条数据库中已有的记录。\r\n";
    if (out_.superseded) s += "数据库中已有的" + std::to_string(out_.superseded) + "条记录由本次导入取代。\r\n";
    return s;
}

}  // namespace hostsys
