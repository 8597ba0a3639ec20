#pragma once
// The component's problem lines, read back by the host: header lines of the check
// ("工作薄第1行第3列不是“辅助属性编号”") and row lines of the reading
// ("第3行第9列应该为日期值，如果继续导入,该行将被舍弃。"). The texts are the component's;
// the host only finds the row and column they name and what the line says happened.
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Problem {
    int row = 0;                // 1 for header lines
    std::optional<int> column;  // none for a line that names no column
    std::string message;        // the line as the component wrote it, without CR LF
    bool rowDropped = false;    // "该行将被舍弃"
    bool fieldDropped = false;  // "该字段将被舍弃"
};

// One entry per non-empty line, in order. Lines of another shape keep row 0.
std::vector<Problem> parseProblems(const std::string& text);

struct DiscardCounts {
    int rows = 0;    // distinct rows dropped
    int fields = 0;  // fields dropped from kept rows
};
DiscardCounts countDiscards(const std::vector<Problem>& problems);

}  // namespace app
