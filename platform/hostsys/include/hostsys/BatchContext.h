#pragma once
// What the host client knows about the import being saved, and what the last save did.
//
// The save services are called by the component with the context string, the records
// and a message text only. Which file and sheet the records came from, how many rows the
// sheet had and what to do with records that are already in the database are the host
// client's knowledge: it installs a provider that the save service asks at the moment of
// saving. Without a provider a save records no file and refuses duplicates.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hostsys/DuplicatePolicy.h"

namespace hostsys {

// An earlier batch whose live records hold keys of the records being saved.
struct HoldingBatch {
    std::int64_t id = 0;
    std::string fileName;    // as recorded: empty when the batch recorded none
    std::string importedAt;  // "YYYY-MM-DD HH:MM:SS"
    std::int32_t records = 0;  // its live records that hold the keys
};

// What the question before saving over records already there is about; the host words it.
struct DuplicateFinding {
    int importType = 0;
    std::string keyCaption;          // the natural key's columns: "商品编号+辅助属性编号+仓库编号+批号"
    std::int32_t duplicates = 0;     // new records whose key a live record holds
    std::int32_t existing = 0;       // the live records that hold them
    // The first keys held, in the sheet's order, each by its parts as stored (an empty
    // part: none stored); moreKeys when there are others.
    std::vector<std::vector<std::string>> firstKeys;
    bool moreKeys = false;
    std::vector<HoldingBatch> batches;  // every earlier batch holding them, newest first
};

struct BatchInfo {
    std::string fileName;    // base name only: a path may name the user's home
    std::string fileSha256;  // of the file's content, lower-case hex; empty when unread
    std::string sheet;
    std::optional<std::int32_t> rowsDiscarded;    // rows the sheet had that gave no record
    std::optional<std::int32_t> fieldsDiscarded;  // cells left out of records that were kept
    DuplicatePolicy onExisting = DuplicatePolicy::Refuse;
    // A trial: the save runs whole, meeting every refusal, and is rolled back.
    bool dryRun = false;
    // Under Ask: the host's own question (its answer Replace, Skip, or nullopt for
    // cancel). Without one the question is a Yes/No/Cancel box of the host's message box
    // (HostDialogs.h).
    std::function<std::optional<DuplicatePolicy>(const DuplicateFinding& finding)> ask;
};

using BatchInfoProvider = std::function<BatchInfo()>;
// Installs the provider (an empty function removes it); returns the previous one.
BatchInfoProvider setBatchInfoProvider(BatchInfoProvider provider);
// The provider's answer, or the defaults without one.
BatchInfo currentBatchInfo();

// A row the save left out because the host cannot store one of its values.
struct RowProblem {
    std::int32_t row = 0;  // the worksheet row
    std::string column;    // the record's key (the sheet's header text)
    std::string value;     // the value as shown in the message
    std::string message;   // "第N行“商品名称”的值“#N/A”不能作为文本保存，该行未保存。"
};

// A save refused whole for one row: a value its column cannot take (a date or a number
// out of the database's range, a value that is no date or number). Nothing is saved; the
// error raised names the row, and so does the host client's report.
struct SaveRefusal {
    std::int32_t number = 0;  // of the error raised: 0x80040E07, 0x80040E57 or 0x80040E21
    std::string source;
    RowProblem row;  // its message is the error's description
};

// What the last save call of this process did, for the host client's summary and report.
struct SaveOutcome {
    bool saved = false;    // committed
    bool refused = false;  // duplicates under refuse, or the user cancelled; nothing saved
    bool dryRun = false;   // a trial that ran whole and was rolled back
    std::int64_t batchId = 0;
    std::int32_t recordsHanded = 0;  // records the component passed
    std::int32_t recordsSaved = 0;
    std::int32_t rowsRead = 0;
    std::int32_t rowsSaved = 0;
    std::int32_t rowsDiscarded = 0;
    std::int32_t fieldsDiscarded = 0;
    std::int32_t duplicates = 0;                       // records whose key already had a live record
    std::int32_t existing = 0;                         // live records of earlier batches with those keys
    std::int32_t skipped = 0;                          // left out under skip
    std::int32_t superseded = 0;                       // earlier records marked superseded under replace
    std::int32_t repeatsInSheet = 0;                   // records repeating a key of an earlier record of the same batch
    DuplicatePolicy policy = DuplicatePolicy::Refuse;  // as applied (an answer to the question included)
    std::vector<RowProblem> rowProblems;               // rows left out (counted in rowsDiscarded)
    std::optional<SaveRefusal> refusal;                // the row that stopped the save, if one did
};

void recordSaveOutcome(const SaveOutcome& outcome);
// nullopt until a save has been attempted in this process.
std::optional<SaveOutcome> lastSaveOutcome();
void clearSaveOutcome();

// The name of the user running this process, from the system's user database.
std::string osUserName();
// SHA-256 of a regular file's content as lower-case hex; empty when the file cannot be read,
// is not a regular file (a FIFO, a device, a folder), or *stop was set before the end.
std::string fileSha256(const std::string& path, const std::atomic<bool>* stop = nullptr);

}  // namespace hostsys
