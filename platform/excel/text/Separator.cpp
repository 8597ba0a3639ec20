#include "excel/text/Separator.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <vector>

namespace text {

namespace {

constexpr std::array<char, 3> kCandidates = {',', '\t', ';'};
// Lines looked at, and the most text they may span: enough for a header and data rows.
constexpr std::size_t kLines = 20;
constexpr std::size_t kBytes = std::size_t{64} << 10;

using Counts = std::array<std::size_t, kCandidates.size()>;

std::size_t candidateIndex(char c) {
    for (std::size_t k = 0; k < kCandidates.size(); ++k)
        if (kCandidates[k] == c) return k;
    return kCandidates.size();
}

// Each of the first lines' count of every candidate outside quotes. A quote opens a quoted
// field only where a field may start (at a line's start or after a candidate), as the
// reader has it; inside, "" is a quote and a line break does not end the line.
std::vector<Counts> countPerLine(std::string_view s) {
    std::vector<Counts> lines;
    Counts counts{};
    bool fieldStart = true, quoted = false, any = false;
    const std::size_t n = std::min(s.size(), kBytes);
    for (std::size_t i = 0; i < n && lines.size() < kLines; ++i) {
        char c = s[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < n && s[i + 1] == '"')
                    ++i;
                else
                    quoted = false;
            }
            continue;
        }
        if (c == '"' && fieldStart) {
            quoted = true;
            fieldStart = false;
            any = true;
            continue;
        }
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < n && s[i + 1] == '\n') ++i;
            if (any) lines.push_back(counts);
            counts = {};
            fieldStart = true;
            any = false;
            continue;
        }
        any = true;
        std::size_t k = candidateIndex(c);
        fieldStart = k < kCandidates.size();
        if (fieldStart) ++counts[k];
    }
    // The last line counts too when the text ends within the sample (a file without a final line break).
    if (any && lines.size() < kLines && n == s.size() && !quoted) lines.push_back(counts);
    return lines;
}

}  // namespace

char sniffSeparator(std::string_view s) {
    const std::vector<Counts> lines = countPerLine(s);
    // The separator is on the most lines; among those that are, on the most lines the same
    // number of times, then the most times; the order of kCandidates breaks a tie.
    char best = kCandidates[0];
    std::array<std::size_t, 3> bestScore{};
    for (std::size_t k = 0; k < kCandidates.size(); ++k) {
        std::map<std::size_t, std::size_t> linesWith;  // count -> lines with that count
        std::size_t on = 0;
        for (const Counts& line : lines)
            if (line[k] > 0) ++linesWith[line[k]], ++on;
        std::size_t alike = 0, count = 0;
        for (auto [c, l] : linesWith)
            if (l > alike || (l == alike && c > count)) alike = l, count = c;
        const std::array<std::size_t, 3> score = {on, alike, count};
        if (score > bestScore) {
            best = kCandidates[k];
            bestScore = score;
        }
    }
    return best;
}

}  // namespace text
