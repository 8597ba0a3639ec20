#include "ProblemLines.h"

#include <set>
#include <string_view>

#include "importers/ImportSupport.h"

namespace app {

namespace {

using qelimport::kFieldDropped;
using qelimport::kRowDropped;

// Reads decimal digits at `at`; moves past them.
std::optional<int> number(std::string_view s, std::size_t& at) {
    std::size_t start = at;
    long long v = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9' && at - start < 9) v = v * 10 + (s[at++] - '0');
    if (at == start) return std::nullopt;
    return static_cast<int>(v);
}

bool take(std::string_view s, std::size_t& at, std::string_view what) {
    if (s.substr(at, what.size()) != what) return false;
    at += what.size();
    return true;
}

Problem parseLine(std::string_view line) {
    Problem p;
    p.message = std::string(line);
    p.rowDropped = line.find(kRowDropped) != std::string_view::npos;
    p.fieldDropped = line.find(kFieldDropped) != std::string_view::npos;
    std::size_t at = 0;
    take(line, at, "工作薄");
    if (!take(line, at, "第")) return p;
    auto row = number(line, at);
    if (!row || !take(line, at, "行")) return p;
    p.row = *row;
    std::size_t mark = at;
    if (take(line, at, "第"))
        if (auto col = number(line, at); col && take(line, at, "列")) p.column = *col;
    if (!p.column) at = mark;
    return p;
}

}  // namespace

std::vector<Problem> parseProblems(const std::string& text) {
    std::vector<Problem> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) out.push_back(parseLine(line));
        start = end + 1;
    }
    return out;
}

DiscardCounts countDiscards(const std::vector<Problem>& problems) {
    DiscardCounts c;
    std::set<int> rows;
    for (const Problem& p : problems) {
        if (p.rowDropped) rows.insert(p.row);
        if (p.fieldDropped) ++c.fields;
    }
    c.rows = static_cast<int>(rows.size());
    return c;
}

}  // namespace app
