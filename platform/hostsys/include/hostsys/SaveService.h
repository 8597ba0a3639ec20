#pragma once
// The host's save services, one class behind three ProgIDs:
//
//   "OrvQelImport.SaveBasePriceTable"  SaveBasePrice(context, records, message)
//   "OrvQelImport.SaveInitialData"     SaveInitial(context, records, message)
//   "OrvQelImport.SaveCheckData"       SaveCheckData(context, records, message, extension, gsp)
//
// A call writes the records (a Vector of Dictionary records) to the database the context
// string names, in one transaction: a batch row, then one row per record. Values are
// converted by column (ValueConversion.h) as the rows are written; the first value a
// column cannot take rolls the whole call back and raises
//   0x80040E07 for a date column, 0x80040E57 for a number column, 0x80040E21 for a text
//   column, each naming the worksheet row ("第N行") and the key,
// so an import is saved whole or not at all. On success the result is True and the
// message argument holds "共保存N条记录。" CR LF, followed by a line each for records
// skipped or replaced under the duplicate policy (BatchRecorder.h), which is applied
// before anything is written. A row holding a value a text column cannot store (an error
// value, a NUL in a text) is left out whole and named in the message ("第N行“商品名称”的
// 值“#N/A”不能作为文本保存，该行未保存。"), and in the outcome (BatchContext.h). The records
// and extension arguments are left as they are. Under the host's dry run
// (BatchInfo::dryRun) the call runs the same transaction, meets the same refusals, and
// rolls it back.
#include <cstdint>
#include <string_view>

#include "com/Object.h"
#include "hostsys/ImportTables.h"

namespace hostsys {

class SaveService final : public com::Object {
public:
    enum class Kind { BasePrice, OpeningStock, StockCount };

    static constexpr std::string_view kBasePriceProgId = "OrvQelImport.SaveBasePriceTable";
    static constexpr std::string_view kOpeningStockProgId = "OrvQelImport.SaveInitialData";
    static constexpr std::string_view kStockCountProgId = "OrvQelImport.SaveCheckData";

    explicit SaveService(Kind kind) : kind_(kind) {}

    // Saves and returns the number of records saved. extension and gsp are used by
    // the stock-count service only (nullptr for the others).
    std::int32_t save(std::string_view context, const com::Variant& records, const com::Variant* extension,
                      const com::Variant* gsp);

    // "共保存N条记录。" CR LF
    static std::string summary(std::int32_t count);
    // A dry run's first line instead: "试运行：可保存N条记录，已撤回，未保存任何记录。" CR LF
    static std::string dryRunSummary(std::int32_t count);

    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override;

protected:
    std::span<const com::Member> members() const override;

private:
    const ImportTable& table() const;
    Kind kind_;
    std::string lastSummary_;  // the policy's lines after "共保存N条记录。"
    bool dryRun_ = false;      // the last save was a trial, rolled back
};

}  // namespace hostsys
