#include "HistoryCommands.h"

#include <ostream>

#include "HistoryTexts.h"
#include "JsonWriter.h"
#include "SheetReader.h"
#include "VisibleText.h"
#include "batch/BatchDriver.h"
#include "com/AutomationError.h"
#include "hostsys/BatchHistory.h"

namespace app {

namespace {

constexpr const char* kTypeNames[] = {"", "price", "opening", "count"};
const char* typeName(int t) { return t >= 1 && t <= 3 ? kTypeNames[t] : "?"; }

int refused(const com::AutomationError& e, std::ostream& err) {
    err << "qelimport: " << e.description() << std::endl;
    return batch::kExitFailed;
}

}  // namespace

int historyCommand(const Options& o, const std::string& context, std::ostream& out, std::ostream& err) {
    std::vector<hostsys::BatchSummary> batches;
    try {
        batches = hostsys::listBatches(context);
    } catch (const com::AutomationError& e) {
        return refused(e, err);
    }
    if (o.json) {
        JsonWriter j;
        j.beginArray();
        for (const auto& b : batches) {
            j.beginObject();
            j.key("id").value(static_cast<long long>(b.id));
            j.key("time").value(b.importedAt);
            j.key("type").value(b.importType);
            j.key("type_name").value(typeName(b.importType));
            j.key("file").value(b.fileName);
            j.key("sha256").value(b.fileSha256);
            j.key("sheet").value(b.sheet);
            j.key("user").value(b.user);
            j.key("rows_read").value(static_cast<long long>(b.rowsRead));
            j.key("rows_saved").value(static_cast<long long>(b.rowsSaved));
            j.key("rows_discarded").value(static_cast<long long>(b.rowsDiscarded));
            j.key("records").value(static_cast<long long>(b.records));
            j.key("superseded").value(static_cast<long long>(b.superseded));
            j.key("replaced").value(static_cast<long long>(b.replaced));
            j.key("skipped").value(static_cast<long long>(b.skipped));
            j.key("on_existing").value(b.onExisting);
            j.key("state").value(b.state);
            // As stored: the JSON text of the entries, by which a stock count is known.
            j.key("extension");
            if (b.extension.empty())
                j.null();
            else
                j.value(b.extension);
            j.endObject();
        }
        j.endArray();
        out << j.text() << "\n";
        return 0;
    }
    // One line per batch, whatever a file, sheet or user name holds.
    out << "id\ttime\ttype\tfile\tsheet\tuser\tread\tsaved\tdiscarded\tsuperseded\tstate\n";
    for (const auto& b : batches)
        out << b.id << '\t' << b.importedAt << '\t' << typeName(b.importType) << '\t' << controlsEscaped(b.fileName)
            << '\t' << controlsEscaped(b.sheet) << '\t' << controlsEscaped(b.user) << '\t' << b.rowsRead << '\t'
            << b.rowsSaved << '\t' << b.rowsDiscarded << '\t' << b.superseded << '\t' << b.state << '\n';
    return 0;
}

int showCommand(const Options& o, const std::string& context, std::ostream& out, std::ostream& err) {
    hostsys::BatchRecords r;
    try {
        r = hostsys::showBatch(context, o.batchId);
    } catch (const com::AutomationError& e) {
        return refused(e, err);
    }
    const auto& b = r.batch;
    out << "批次 " << b.id << "  " << b.importedAt << "  " << typeName(b.importType) << "  "
        << controlsEscaped(b.fileName) << "  " << controlsEscaped(b.sheet) << "  " << controlsEscaped(b.user) << "  "
        << b.state << "\n";
    out << "读取" << b.rowsRead << "行，保存" << b.rowsSaved << "行（" << b.records << "条记录），舍弃"
        << b.rowsDiscarded << "行；取代已有记录" << b.replaced << "条，跳过" << b.skipped
        << "条；本批记录被后来的批次取代" << b.superseded << "条。\n";
    if (!b.extension.empty()) out << "扩展：" << controlsEscaped(b.extension) << "\n";
    for (std::size_t c = 0; c < r.columns.size(); ++c) out << (c ? "\t" : "") << r.columns[c];
    out << "\n";
    // A cell's line break or tab would split its record or shift its columns, and an
    // escape sequence from a workbook would reach the terminal: shown escaped, as in history.
    for (const auto& row : r.rows) {
        for (std::size_t c = 0; c < row.size(); ++c)
            out << (c ? "\t" : "") << (row[c].isNull() ? "" : controlsEscaped(cellText(row[c])));
        out << "\n";
    }
    return 0;
}

int undoCommand(const Options& o, const std::string& context, std::ostream& out, std::ostream& err) {
    hostsys::UndoResult r;
    std::vector<hostsys::HoldingBatch> skipping;
    try {
        r = hostsys::undoBatch(context, o.batchId);
        // Read after the undo: what later batches left out stays as it was recorded.
        skipping = hostsys::skippedForBatch(context, o.batchId);
    } catch (const com::AutomationError& e) {
        return refused(e, err);
    }
    out << undoneText(o.batchId, r) << std::endl;
    if (!skipping.empty()) out << skippedLaterText(skipping) << std::endl;
    return 0;
}

}  // namespace app
