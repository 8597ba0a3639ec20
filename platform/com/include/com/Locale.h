#pragma once
// The conventions of the current locale that automation conversions and the importers'
// value tests follow (number text, date text). Unless the process installs its own at
// start-up, they come from the locale named by LC_ALL, LC_NUMERIC / LC_TIME or LANG,
// looked up by name in a built-in table (en_US when the name is unknown).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // Other currency signs a number may carry (the full-width yuan sign beside "¥").
    std::vector<std::string> otherCurrencySymbols;
    // Month names a written-out date may use; empty entries when the locale has none
    // that the date reading knows.
    std::array<std::string, 12> monthNames{};
    std::array<std::string, 12> monthAbbreviations{};
};

const LocaleInfo& currentLocale();
void setCurrentLocale(LocaleInfo info);

// Text form of an OLE date as CStr writes it in the current locale: the short date,
// then the time when there is one; a time alone when the day part is 0.
std::string dateToText(double oleDate);

// --- Locales by name --------------------------------------------------------------

// The conventions of a locale from the built-in table. The name may carry a code set
// and a modifier ("zh_CN.UTF-8", "de_DE@euro") and use '-' for '_'; a bare language
// ("zh", "de") picks its main country. nullopt when the table does not know it.
std::optional<LocaleInfo> builtInLocale(std::string_view name);
// The same, falling back to en_US for a name the table does not know.
LocaleInfo localeByName(std::string_view name);

enum class LocaleCategory { Numeric, Time };
// The locale name the environment gives a category, as the C library would choose it:
// LC_ALL, then LC_NUMERIC or LC_TIME, then LANG; the first that is set and not empty.
// Empty when none is.
std::string environmentLocaleName(LocaleCategory category);
// Number conventions (separators, currency) from one locale, date and time conventions
// from the other; the name is that of the number locale.
LocaleInfo combineLocales(const LocaleInfo& numbers, const LocaleInfo& dates);
// The conventions the environment names, from the built-in table.
LocaleInfo localeFromEnvironment();

// --- Reading numbers and dates ----------------------------------------------------

// Reads a text that holds one number and nothing else, apart from surrounding spaces:
// an optional sign (or accounting parentheses), digits with optional group separators
// in groups of three, one decimal separator, an optional exponent, and an optional
// currency sign before or after the number. nullopt when the text is anything else or
// the number is out of the range of a double.
std::optional<double> parseNumber(std::string_view text, const LocaleInfo& locale);

// Reads a text that holds a date, a time, or a date followed by a time, as an OLE date
// (a time alone gives day 0). nullopt for anything else, for a date that does not exist,
// and for a year outside 100..9999.
std::optional<double> parseDate(std::string_view text, const LocaleInfo& locale);

}  // namespace com
