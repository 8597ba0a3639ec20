#pragma once
// The import batches of a host database: the list, one batch with its records, and
// taking a saved batch back.
//
// Undo runs in one transaction: the batch's records are deleted, the records it
// superseded become live again, and the batch is marked undone (its row stays, so the
// history keeps it). A batch already undone, an unknown batch and a batch some of whose
// records a later batch superseded are refused with a clear message and nothing changes;
// the later batch has to be undone first.
//
// All raise com::AutomationError with the number and text of HostErrors.h for database
// failures, and err::Fail with the texts below for refusals.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "com/Variant.h"
#include "hostsys/BatchContext.h"

namespace hostsys {

inline constexpr std::string_view kHistorySource = "QelImport.BatchHistory";

struct BatchSummary {
    std::int64_t id = 0;
    std::string importedAt;  // "YYYY-MM-DD HH:MM:SS"
    int importType = 0;
    std::string fileName, fileSha256, sheet, user, state, onExisting;
    std::int64_t rowsRead = 0, rowsSaved = 0, rowsDiscarded = 0, records = 0;
    std::int64_t superseded = 0;  // its records that later batches superseded
    std::int64_t replaced = 0;    // earlier records it superseded
    std::int64_t skipped = 0;
    std::string extension;  // a stock count's extension entries as stored (JSON); empty when none
};

std::vector<BatchSummary> listBatches(std::string_view context);

struct BatchRecords {
    BatchSummary batch;
    std::vector<std::string> columns;  // record_no, row_no, the typed columns, superseded_by
    std::vector<std::vector<com::Variant>> rows;
};
BatchRecords showBatch(std::string_view context, std::int64_t id);

// What undoing a batch would make live again: the earlier batches whose records it
// superseded, newest first, each with how many. Reads only; undoBatch still decides.
std::vector<HoldingBatch> restoredByUndo(std::string_view context, std::int64_t id);

// The later batches that left records out under skip because this batch's live records
// held their keys, newest first, each with how many it left out for them (undone ones
// not among them). An undo of this batch leaves those records in no batch. Reads only.
std::vector<HoldingBatch> skippedForBatch(std::string_view context, std::int64_t id);

struct UndoResult {
    std::int64_t removed = 0;   // records of the batch deleted
    std::int64_t restored = 0;  // earlier records live again
};
UndoResult undoBatch(std::string_view context, std::int64_t id);

// A batch's imported_at as read back ("YYYY-MM-DD HH:MM:SS"): a date from PostgreSQL, the
// stored text from SQLite.
std::string batchTimeText(const com::Variant& importedAt);

std::string unknownBatchText(std::int64_t id);
std::string alreadyUndoneText(std::int64_t id);
std::string supersededByLaterText(std::int64_t id, std::int64_t later);

}  // namespace hostsys
