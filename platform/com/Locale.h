#pragma once
// The conventions of the current locale that automation conversions follow
// (number text, date text). The process installs them once at start-up.
#include <string>

namespace com {

enum class DateOrder { MDY, DMY, YMD };

struct LocaleInfo {
    std::string name = "en_US";
    std::string decimalSeparator = ".";
    std::string groupSeparator = ",";
    std::string currencySymbol = "$";
    DateOrder dateOrder = DateOrder::MDY;
    std::string dateSeparator = "/";
    std::string amDesignator = "AM";
    std::string pmDesignator = "PM";
    bool twelveHourClock = true;
};

const LocaleInfo& currentLocale();
void setCurrentLocale(LocaleInfo info);

// Text form of an OLE date as CStr writes it in the current locale: the short date,
// then the time when there is one; a time alone when the day part is 0.
std::string dateToText(double oleDate);

}  // namespace com
