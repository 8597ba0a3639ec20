#pragma once
// The host's side of one save call beside writing the rows: the duplicate policy, the
// batch row's description of the import and its counts, and the outcome the host client
// reads afterwards. The save service calls it at these points of its transaction:
//
//   askFirst()      before the transaction: under Ask, the question about the duplicates
//                   a read finds;
//   decide()        before anything is written, under the write lock: looks the new
//                   records' natural keys up again, applies the policy (the answer given
//                   before while it still fits, else the question once more), and returns
//                   the records to write; raises the refusal, or throws SaveCancelled;
//   addBatchColumns() the columns it adds to the batch row;
//   afterBatchRow() marks superseded what the new batch replaces;
//   tally()         counts rows and repeated keys; called once the rows are handed on,
//                   while the database may still be taking them (finish calls it too);
//   finish()        writes the counts into the batch row and the records kept and
//                   superseded into the counts of live keys (LiveKeyCounts.h);
//                   committed() after the commit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "com/Variant.h"
#include "hostsys/BatchContext.h"
#include "hostsys/DuplicateCheck.h"
#include "hostsys/ImportTables.h"
#include "hostsys/LiveKeyCounts.h"
#include "hostsys/sql/Database.h"
#include "nvx/Vector.h"

namespace hostsys {

// The batch row's columns as written: each name with its value.
using BatchRow = std::vector<std::pair<std::string_view, sql::Value>>;

// The user chose 取消 at the question: nothing is saved and the service returns False.
struct SaveCancelled {};

// The refusal's text: "数据库中已有N条记录与本次导入的记录重复（…），未保存任何记录。…"
std::string duplicatesText(const ImportTable& table, std::int32_t existing, const std::vector<std::string>& firstKeys);
// The question of the Ask policy, for buttons 覆盖 / 跳过 / 取消, or for Yes/No/Cancel.
std::string duplicatesQuestion(const ImportTable& table, std::int32_t existing, std::int32_t duplicates,
                               const std::vector<std::string>& firstKeys, bool yesNoButtons);

class BatchRecorder {
public:
    BatchRecorder(const ImportTable& table, std::string_view source, const nvx::Vector::Items& items,
                  std::string extension);

    // Under Ask, before the write lock is taken: finds the duplicates in a read and asks
    // (throws SaveCancelled at 取消), so that nobody else waits while the question does.
    void askFirst(sql::Database& db);
    std::vector<std::size_t> decide(sql::Database& db);
    // Adds its columns of the batch row, each name with its value.
    void addBatchColumns(BatchRow& row) const;
    void afterBatchRow(sql::Database& db, std::int64_t batchId);
    void tally();
    // After tally(), on the same thread: under add beside live records on SQLite, reads
    // the counts of the batch's keys on a connection of its own, so that finish() need
    // only change them.
    void readCountsAhead(std::string_view context);
    void finish(sql::Database& db, std::int64_t batchId);
    void committed();
    // A dry run (BatchInfo::dryRun): the transaction is rolled back instead of committed.
    bool dryRun() const { return info_.dryRun; }
    void rolledBack();
    // The rows left out before the policy: counted as discarded, named in the summary.
    void leaveOut(std::vector<RowProblem> problems);
    // The save was refused for one row (RecordBinder::refusal()): nothing saved.
    void refused(const SaveRefusal& refusal);

    // Lines added to the service's "共保存N条记录。" when the policy left records out or
    // replaced some.
    std::string summaryLines() const;
    const SaveOutcome& outcome() const { return out_; }

private:
    // What the question under Ask is about: the counts, the first keys held and their batches.
    DuplicateFinding findingFor(sql::Database& db, const std::vector<std::string>& firstKeys) const;
    // keys_ per item, the repeats among them and distinct_.
    void takeKeys();
    // found_, liveKeys_ and the counts of duplicates, as the database has them now.
    void lookUp(sql::Database& db);
    std::vector<std::string> firstLiveKeys() const;
    // The records kept and superseded, into the counts of live keys.
    void countLiveKeys(sql::Database& db);
    bool isLive(std::string_view key) const;  // held by a live record (in liveKeys_)
    // The question about the duplicates looked up last; its answer, Replace or Skip.
    DuplicatePolicy ask(sql::Database& db);

    // Every item's key in one buffer: a sheet's keys are many and short, and held as
    // strings of their own each took a heap block and a set node beside the records.
    class KeyList {
    public:
        void reserve(std::size_t n) { ends_.reserve(n); }
        void push(std::string_view key) {
            // The room for the texts, once a first few tell how long the keys are: a
            // buffer grown by doubling would hold up to twice what the keys need.
            if (ends_.size() == kSample && ends_.capacity() > kSample)
                bytes_.reserve(bytes_.size() / kSample * ends_.capacity() * 9 / 8 + key.size());
            bytes_ += key;
            ends_.push_back(bytes_.size());
        }
        std::size_t size() const { return ends_.size(); }
        std::size_t bytes() const { return bytes_.size(); }
        std::string_view operator[](std::size_t i) const {
            const std::size_t begin = i ? ends_[i - 1] : 0;
            return std::string_view(bytes_).substr(begin, ends_[i] - begin);
        }

    private:
        static constexpr std::size_t kSample = 256;
        std::string bytes_;
        std::vector<std::size_t> ends_;
    };

    const ImportTable& table_;
    std::string source_;
    const nvx::Vector::Items& items_;
    BatchInfo info_;
    CountScope scope_;
    KeyList keys_;                            // per item
    // Without keys_: the distinct keys (of distinct_), made while the rows go in, for a
    // sheet of up to kMadeKeysAtMost of them.
    KeyList made_;
    std::vector<std::uint32_t> madeAt_;  // per entry of distinct_: its key's place in made_
    static constexpr std::size_t kMadeKeysAtMost = 262144;
    LiveRecords found_;                       // the live records holding the new keys
    std::vector<std::string_view> liveKeys_;  // distinct keys that live records hold (in found_), in order
    // The user's answer and what it was about.
    struct Answer {
        DuplicatePolicy policy;
        std::vector<std::string> liveKeys;
        std::int32_t existing;
    };
    std::optional<Answer> answer_;
    // Per distinct key of the records, in the keys' order (for a large first import: the
    // sheet's): how many records hold it (high 32 bits) and the item of the first (low 32
    // bits).
    std::vector<std::uint64_t> distinct_;
    std::int64_t scopeBatch_ = 0;             // the count scope's number (LiveKeyCounts.h)
    std::vector<std::int64_t> ahead_;          // readCountsAhead's counts, per entry of distinct_
    static constexpr std::size_t kCountsChunk = 16384;
    bool countAsAdded_ = false;               // add beside live records: counted by countLiveKeys
    std::vector<std::size_t> kept_;
    // The batches whose records the skipped ones were left out for: "id:records,..."
    std::string skippedAgainst_;
    bool keysTaken_ = false;
    bool tallied_ = false;
    SaveOutcome out_;
};

}  // namespace hostsys
