#pragma once
// Locale conventions from ICU's data, for any locale name ICU knows, so that the value
// tests follow the user's locale even where the C library has not generated it. The
// host client installs them at start-up; names ICU does not know fall back to the
// built-in table of com (and from there to en_US).
#include <optional>
#include <string_view>

#include "com/Locale.h"

namespace nls {

// The conventions of a locale ("zh_CN.UTF-8", "de_DE@euro", "fr-FR"); nullopt when ICU
// has no data for its language (it would answer with its root locale).
std::optional<com::LocaleInfo> localeFromIcu(std::string_view name);

// The conventions of a name: ICU's when it knows the name, else the built-in table's.
com::LocaleInfo resolveLocale(std::string_view name);

// Reads LC_ALL, LC_NUMERIC / LC_TIME and LANG, builds the conventions (numbers from the
// numeric locale, dates from the time locale), installs them with com::setCurrentLocale
// and returns them.
com::LocaleInfo installEnvironmentLocale();

}  // namespace nls
