#include "HistoryTexts.h"

#include "VisibleText.h"

namespace app {

namespace {

std::string fileText(const std::string& name) {
    return name.empty() ? std::string("未记录文件名") : "文件“" + controlsEscaped(name) + "”";
}

}  // namespace

std::string typeCaption(int importType) {
    switch (importType) {
    case 1: return "基本价格";
    case 2: return "期初库存";
    case 3: return "盘点";
    default: return std::to_string(importType);
    }
}

std::string stateCaption(const hostsys::BatchSummary& b) {
    if (b.state == "undone") return "已撤销";
    if (b.superseded > 0) return "已保存（" + std::to_string(b.superseded) + "条已被取代）";
    return "已保存";
}

namespace {

// "第N批（文件“…”，…导入）X条；第M批（…）Y条"
std::string batchCounts(const std::vector<hostsys::HoldingBatch>& batches) {
    std::string out;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        const auto& r = batches[i];
        out += (i ? "；" : "") + std::string("第") + std::to_string(r.id) + "批（" + fileText(r.fileName);
        if (!r.importedAt.empty()) out += "，" + r.importedAt + "导入";
        out += "）" + std::to_string(r.records) + "条";
    }
    return out;
}

}  // namespace

std::string undoQuestionText(const hostsys::BatchSummary& b, const std::vector<hostsys::HoldingBatch>& restored,
                             const std::vector<hostsys::HoldingBatch>& skipping) {
    std::string q = "撤销第" + std::to_string(b.id) + "批（" + typeCaption(b.importType) + "，" + fileText(b.fileName);
    if (!b.importedAt.empty()) q += "，" + b.importedAt + "导入";
    q += "）？\r\n\r\n将删除本批的" + std::to_string(b.records) + "条记录。\r\n";
    if (restored.empty()) {
        q += "没有被本批取代的记录，撤销后不会恢复任何记录。";
    } else {
        std::int64_t total = 0;
        for (const auto& r : restored) total += r.records;
        q += "本批取代的" + std::to_string(total) + "条记录将恢复为有效：" + batchCounts(restored) + "。";
    }
    if (!skipping.empty()) q += "\r\n" + skippedLaterText(skipping);
    return q;
}

std::string skippedLaterText(const std::vector<hostsys::HoldingBatch>& skipping) {
    if (skipping.empty()) return {};
    return "以后的批次曾因本批的记录跳过同键记录，这些记录没有保存，撤销本批后也不会补存：" + batchCounts(skipping) + "。";
}

std::string undoneText(std::int64_t id, const hostsys::UndoResult& r) {
    return "已撤销第" + std::to_string(id) + "批：删除" + std::to_string(r.removed) + "条记录，恢复" +
        std::to_string(r.restored) + "条被取代的记录。";
}

}  // namespace app
