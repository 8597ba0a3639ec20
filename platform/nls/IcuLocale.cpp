/*
 * Turns a locale name into a com::LocaleInfo by querying ICU. The name is cut to its base and
 * turned away if ICU lists no such language; then number symbols, date conventions and month names
 * are filled in one after another. Date order and separator are worked out from ICU's short date
 * pattern. A failure to load the number symbols gives up the whole result, while one in the date
 * names only leaves those fields as they were. A name that yields nothing goes to com's table, and
 * the environment's numeric and time locales are resolved separately before being combined and
 * installed.
 */
#include "nls/IcuLocale.h"

#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

namespace nls {

namespace {

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// "zh_CN.UTF-8@x" -> "zh_CN"; '-' -> '_'.
std::string baseName(std::string_view name) {
    // With neither sign in the name, cut is npos and substr keeps all of it.
    std::size_t cut = name.find_first_of(".@");
    std::string out(name.substr(0, cut));
    for (char& c : out)
        if (c == '-') c = '_';
    return out;
}

// Picks the time format whenever timeStyle is not kNone; dateStyle counts only otherwise.
std::string skeletonPattern(icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle,
                            const icu::Locale& loc) {
    std::unique_ptr<icu::DateFormat> f(timeStyle == icu::DateFormat::kNone
                                           ? icu::DateFormat::createDateInstance(dateStyle, loc)
                                           : icu::DateFormat::createTimeInstance(timeStyle, loc));
    // Only a SimpleDateFormat can give its pattern. A null format fails the cast too, and both
    // cases return an empty string.
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(f.get());
    if (!simple) return {};
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return utf8(pattern);
}

// The order of the year, month and day fields and the first separator between them,
// from a short date pattern such as "y/M/d", "M/d/yy" or "dd.MM.yy". Quoted text is
// skipped.
void readDatePattern(const std::string& pattern, com::LocaleInfo& info) {
    // Each position is the rank of a field's first appearance, -1 if absent. "dd.MM.yy" gives posD
    // 0, posM 1, posY 2 and separator '.', hence DMY.
    int posY = -1, posM = -1, posD = -1, index = 0;
    bool quoted = false;
    char separator = 0;
    char last = 0;
    for (char c : pattern) {
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == 'y' || c == 'M' || c == 'd' || c == 'L') {
            // A run such as "dd" is one field, so only its first letter is looked at.
            if (c != last) {
                int& slot = c == 'y' ? posY : (c == 'd' ? posD : posM);
                if (slot < 0) slot = index++;
            }
        } else if (index > 0 && separator == 0 && c != ' ' && static_cast<unsigned char>(c) < 0x80) {
            // Non-ASCII bytes are passed over, because a single char cannot hold a multi-byte
            // UTF-8 sign.
            separator = c;
        }
        last = c;
    }
    // An empty pattern leaves all three at -1 and ends as MDY, with the separator untouched.
    if (posY == 0)
        info.dateOrder = com::DateOrder::YMD;
    else if (posD >= 0 && posM >= 0 && posD < posM)
        info.dateOrder = com::DateOrder::DMY;
    else
        info.dateOrder = com::DateOrder::MDY;
    if (separator != 0) info.dateSeparator = std::string(1, separator);
}

// Names beyond the twelfth are dropped, since out has no room for them; with fewer, the remaining
// entries keep their values.
void copyNames(const icu::UnicodeString* names, int32_t count, std::array<std::string, 12>& out) {
    for (int32_t i = 0; i < count && i < 12; ++i) {
        std::string s = utf8(names[i]);
        if (!s.empty() && s.back() == '.') s.pop_back();  // "Jan." is written "Jan" after a split on dots
        out[static_cast<std::size_t>(i)] = s;
    }
}

// Compares the language alone, so a known language with an unlisted country still passes.
bool knownLanguage(const icu::Locale& loc) {
    int32_t count = 0;
    const icu::Locale* available = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count; ++i)
        if (std::string_view(available[i].getLanguage()) == loc.getLanguage()) return true;
    return false;
}

}  // namespace

std::optional<com::LocaleInfo> localeFromIcu(std::string_view name) {
    std::string base = baseName(name);
    if (base.empty() || base == "C" || base == "POSIX") return std::nullopt;
    icu::Locale loc = icu::Locale::createCanonical(base.c_str());
    if (loc.isBogus()) return std::nullopt;

    if (!knownLanguage(loc)) return std::nullopt;  // ICU would answer with its root data

    // ICU calls do nothing when handed a failed status, so it must start as success.
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(loc, status);
    if (U_FAILURE(status)) return std::nullopt;

    com::LocaleInfo info;
    // Rebuilt from language and country only: "zh_Hant_TW" becomes "zh_TW".
    info.name = loc.getLanguage();
    if (*loc.getCountry()) info.name += std::string("_") + loc.getCountry();
    info.decimalSeparator = utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    info.groupSeparator = utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    info.currencySymbol = utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
    info.otherCurrencySymbols.clear();
    std::string intl = utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kIntlCurrencySymbol));
    // The international code, such as EUR beside "€", is added only when it differs from the main
    // symbol.
    if (!intl.empty() && intl != info.currencySymbol) info.otherCurrencySymbols.push_back(intl);
    // The yen and yuan sign is typed in its full-width form just as often.
    if (info.currencySymbol == "¥") info.otherCurrencySymbols.push_back("￥");
    if (info.currencySymbol == "￥") info.otherCurrencySymbols.push_back("¥");

    readDatePattern(skeletonPattern(icu::DateFormat::kShort, icu::DateFormat::kNone, loc), info);
    std::string time = skeletonPattern(icu::DateFormat::kNone, icu::DateFormat::kShort, loc);
    info.twelveHourClock = time.find('a') != std::string::npos || time.find('h') != std::string::npos;

    status = U_ZERO_ERROR;
    icu::DateFormatSymbols dates(loc, status);
    if (U_SUCCESS(status)) {
        // Each call below sets count anew. The arrays returned belong to dates, so their texts are
        // copied out while it lives.
        int32_t count = 0;
        const icu::UnicodeString* ampm = dates.getAmPmStrings(count);
        if (count >= 2) {
            info.amDesignator = utf8(ampm[0]);
            info.pmDesignator = utf8(ampm[1]);
        }
        const icu::UnicodeString* months =
            dates.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
        copyNames(months, count, info.monthNames);
        months = dates.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
        copyNames(months, count, info.monthAbbreviations);
    }
    return info;
}

com::LocaleInfo resolveLocale(std::string_view name) {
    if (auto info = localeFromIcu(name)) return *info;
    return com::localeByName(name);
}

com::LocaleInfo installEnvironmentLocale() {
    com::LocaleInfo info = com::combineLocales(resolveLocale(com::environmentLocaleName(com::LocaleCategory::Numeric)),
                                               resolveLocale(com::environmentLocaleName(com::LocaleCategory::Time)));
    com::setCurrentLocale(info);
    return info;
}

}  // namespace nls
