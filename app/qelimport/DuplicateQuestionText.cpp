#include "DuplicateQuestionText.h"

#include "VisibleText.h"

namespace app {

namespace {

// Batches named one by one; the rest are counted.
constexpr std::size_t kBatchesNamed = 3;

constexpr const char* kAnswers =
    "覆盖：已有记录由本次导入取代（撤销本次导入即可恢复）；\r\n跳过：重复的记录不导入；\r\n取消：不导入任何记录。";
constexpr const char* kHowToUndo =
    "撤销一批导入：运行 qelimport history，在导入历史中选中该批后点击“撤销”；或运行 qelimport undo 批号。";

std::string batchText(const hostsys::HoldingBatch& b) {
    std::string out = "第" + std::to_string(b.id) + "批（";
    out += b.fileName.empty() ? std::string("未记录文件名") : "文件“" + controlsEscaped(b.fileName) + "”";
    if (!b.importedAt.empty()) out += "，" + b.importedAt + "导入";
    out += "，其中" + std::to_string(b.records) + "条）";
    return out;
}

}  // namespace

std::string duplicateQuestionText(const hostsys::DuplicateFinding& f) {
    std::string q = "本次导入有" + std::to_string(f.duplicates) + "条记录与数据库中已有的" +
        std::to_string(f.existing) + "条记录重复（按" + f.keyCaption + "）：";
    for (std::size_t i = 0; i < f.firstKeys.size(); ++i) {
        if (i) q += "；";
        for (std::size_t p = 0; p < f.firstKeys[i].size(); ++p) q += (p ? "/" : "") + visibleKeyPart(f.firstKeys[i][p]);
    }
    if (f.moreKeys) q += "；……";
    q += "。\r\n";
    if (f.batches.size() == 1) {
        q += "已有的记录来自" + batchText(f.batches[0]) + "。\r\n";
    } else if (!f.batches.empty()) {
        q += "已有的记录来自" + std::to_string(f.batches.size()) + "批：";
        for (std::size_t i = 0; i < f.batches.size() && i < kBatchesNamed; ++i)
            q += (i ? "、" : "") + batchText(f.batches[i]);
        if (f.batches.size() > kBatchesNamed) q += "等";
        q += "。\r\n";
    }
    return q + "\r\n" + kAnswers + "\r\n\r\n" + kHowToUndo;
}

}  // namespace app
