#pragma once
// OLE dates: days since 1899-12-30 as a double; the fraction is the time of day
// (for dates before the epoch the fraction still counts forward from midnight).
#include <cstdint>
#include <optional>
#include <string>

namespace com {

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

// Split, rounded to the nearest second.
DateParts splitOleDate(double oleDate);
// Build from parts; nullopt when the parts name no real date or lie outside 100..9999.
std::optional<double> makeOleDate(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
// "YYYY-MM-DD", with " hh:mm:ss" when the date has a time of day: the same in every locale.
std::string isoDateText(double oleDate);

}  // namespace com
