#include "excel/cells/DateFormat.h"

#include <string>

#include "com/AsciiText.h"

namespace cells {

bool isBuiltinDateFormat(std::uint16_t id) {
    return (id >= 14 && id <= 22)   // m/d/yy .. m/d/yy h:mm
        || (id >= 27 && id <= 36)   // East Asian dates and times (yyyy年m月 ...)
        || (id >= 45 && id <= 47)   // mm:ss, [h]:mm:ss, mm:ss.0
        || (id >= 50 && id <= 58);  // more East Asian dates
}

namespace {
bool isElapsed(std::string_view inside) {
    if (inside.empty()) return false;
    char first = static_cast<char>(inside[0] | 0x20);
    if (first != 'h' && first != 'm' && first != 's') return false;
    for (char c : inside)
        if (static_cast<char>(c | 0x20) != first) return false;
    return true;
}
}  // namespace

bool isDateFormatString(std::string_view f) {
    std::string lowered = com::asciiLowered(f);
    if (lowered == "general" || lowered == "@") return false;

    int dateCodes = 0, digitCodes = 0;
    // Zeros after "ss." are fractions of a second, not digit placeholders.
    bool afterSeconds = false, inFraction = false;
    for (std::size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        char l = static_cast<char>(c | 0x20);
        bool seconds = false, fraction = false;
        switch (c) {
        case '"': {  // quoted text
            std::size_t end = f.find('"', i + 1);
            i = end == std::string_view::npos ? f.size() : end;
            break;
        }
        case '\\':
        case '_':
        case '*':  // escaped, spacing and fill characters
            ++i;
            break;
        case '[': {
            std::size_t end = f.find(']', i + 1);
            std::string_view inside = f.substr(i + 1, (end == std::string_view::npos ? f.size() : end) - i - 1);
            if (isElapsed(inside)) {
                ++dateCodes;
                seconds = (inside[0] | 0x20) == 's';
            }
            i = end == std::string_view::npos ? f.size() : end;
            break;
        }
        case '.':
            fraction = afterSeconds;
            seconds = afterSeconds;
            break;
        case '0':
            if (inFraction)
                fraction = true;
            else
                ++digitCodes;
            break;
        case '#':
        case '?': ++digitCodes; break;
        default:
            if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') ++dateCodes;
            seconds = l == 's';
            break;
        }
        afterSeconds = seconds;
        inFraction = fraction;
    }
    return dateCodes > 0 && dateCodes > digitCodes;
}

}  // namespace cells
