#pragma once
// The words of the history for a clerk: a batch's type and state, the question before
// taking a batch back (what goes, and what becomes live again), and what an undo did.
#include <cstdint>
#include <string>
#include <vector>

#include "hostsys/BatchContext.h"
#include "hostsys/BatchHistory.h"

namespace app {

// 基本价格, 期初库存, 盘点 (or the code itself for a type this program does not know).
std::string typeCaption(int importType);
// 已保存, 已保存（N条已被取代）, 已撤销.
std::string stateCaption(const hostsys::BatchSummary& batch);
// "撤销第N批（…）？" with the records removed and those that become live again, batch by batch,
// and (when any) the records later batches skipped for this batch's keys.
std::string undoQuestionText(const hostsys::BatchSummary& batch, const std::vector<hostsys::HoldingBatch>& restored,
                             const std::vector<hostsys::HoldingBatch>& skipping = {});
// "以后的批次曾因本批的记录跳过同键记录，…：第M批（…）X条。" for the batches that skipped records
// for the keys of the batch undone; empty when none did.
std::string skippedLaterText(const std::vector<hostsys::HoldingBatch>& skipping);
// "已撤销第N批：删除X条记录，恢复Y条被取代的记录。"
std::string undoneText(std::int64_t id, const hostsys::UndoResult& result);

}  // namespace app
