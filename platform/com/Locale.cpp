#include "Locale.h"

#include <cmath>
#include <cstdio>

#include "OleDate.h"

namespace com {

namespace {
LocaleInfo& slot() {
    static LocaleInfo info;
    return info;
}
}  // namespace

const LocaleInfo& currentLocale() { return slot(); }
void setCurrentLocale(LocaleInfo info) { slot() = std::move(info); }

std::string dateToText(double oleDate) {
    const LocaleInfo& loc = currentLocale();
    DateParts p = splitOleDate(oleDate);
    char buf[64];
    std::string out;
    bool hasDay = std::floor(oleDate) != 0.0;
    bool hasTime = p.hour != 0 || p.minute != 0 || p.second != 0;
    if (hasDay || !hasTime) {
        const std::string& s = loc.dateSeparator;
        switch (loc.dateOrder) {
        case DateOrder::YMD:
            std::snprintf(buf, sizeof buf, "%d%s%d%s%d", p.year, s.c_str(), p.month, s.c_str(), p.day);
            break;
        case DateOrder::DMY:
            std::snprintf(buf, sizeof buf, "%d%s%d%s%d", p.day, s.c_str(), p.month, s.c_str(), p.year);
            break;
        case DateOrder::MDY:
            std::snprintf(buf, sizeof buf, "%d%s%d%s%d", p.month, s.c_str(), p.day, s.c_str(), p.year);
            break;
        }
        out = buf;
    }
    if (hasTime) {
        if (!out.empty()) out += ' ';
        if (loc.twelveHourClock) {
            int h = p.hour % 12 == 0 ? 12 : p.hour % 12;
            std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h, p.minute, p.second,
                          (p.hour < 12 ? loc.amDesignator : loc.pmDesignator).c_str());
        } else {
            std::snprintf(buf, sizeof buf, "%d:%02d:%02d", p.hour, p.minute, p.second);
        }
        out += buf;
    }
    return out;
}

}  // namespace com
