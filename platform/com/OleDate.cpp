#include "com/OleDate.h"

#include <cmath>
#include <cstdio>

namespace com {

namespace {
// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the previous year, which puts the leap day at the
    // end of the year.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of a year starting on March 1, which gives 0; January 1 gives 306.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections remove leap days before dividing: the last day of an era, 146096, gives
    // 145999 / 365 = 399, not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr std::int64_t kEpochOffset = 25569;  // 1970-01-01 as an OLE date
}  // namespace

DateParts splitOleDate(double oleDate) {
    DateParts p;
    // NaN, infinities and huge values return default DateParts; the limit also keeps the integer
    // casts below in range.
    if (!std::isfinite(oleDate) || std::fabs(oleDate) > 3.0e6) return p;
    double dayPart = std::trunc(oleDate);
    // The fraction loses its sign: -1.25 gives day -1 and 0.25, which is 06:00.
    double frac = std::fabs(oleDate - dayPart);
    auto secs = static_cast<std::int64_t>(std::llround(frac * 86400.0));
    auto days = static_cast<std::int64_t>(dayPart);
    if (secs >= 86400) {
        secs -= 86400;
        days += oleDate < 0 ? -1 : 1;
    }
    civilFromDays(days - kEpochOffset, p.year, p.month, p.day);
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>(secs / 60 % 60);
    p.second = static_cast<int>(secs % 60);
    return p;
}

std::optional<double> makeOleDate(int year, int month, int day, int hour, int minute, double second) {
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 1900 is not a leap year but 2000 is, so 1900-02-29 yields nullopt.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int maxDay = mdays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > maxDay) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second >= 60) return std::nullopt;
    double days = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                                      kEpochOffset);
    double frac = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before the epoch the time still counts forward: -1.25 is 1899-12-29 06:00.
    return days >= 0 ? days + frac : days - frac;
}

std::string isoDateText(double oleDate) {
    const DateParts p = splitOleDate(oleDate);
    char buf[48];
    if (p.hour || p.minute || p.second)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                      p.second);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buf;
}

}  // namespace com
