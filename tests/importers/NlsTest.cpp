/*
 * Checks locales built from ICU's data. nls::localeFromIcu yields a com::LocaleInfo, which is then
 * handed to com::parseNumber and com::parseDate, so the tests cover the fields and also whether
 * the parsers can work with them. nls::resolveLocale adds the fallback for unknown names, and
 * nls::installEnvironmentLocale replaces the shared current locale with what the environment
 * names. The last test changes both that locale and the environment, and restores them before it
 * ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "com/Locale.h"
#include "com/OleDate.h"
#include "nls/IcuLocale.h"

namespace {

// Each row checks the separators and order first and then reads a number and a date written in
// that style, so a field that looks right but does not suit the parsers still fails.
TEST(IcuLocale, ConventionsComeFromIcusData) {
    struct Case {
        const char* name;
        const char* decimal;
        com::DateOrder order;
        const char* dateSeparator;
        const char* number;  // reads in that locale
        double value;
        const char* date;  // reads as 2005-06-30
    } cases[] = {
        {"zh_CN.UTF-8", ".", com::DateOrder::YMD, "/", "￥1,234.50", 1234.5, "2005/6/30"},
        {"en_US", ".", com::DateOrder::MDY, "/", "$1,234.50", 1234.5, "6/30/2005"},
        {"de_DE@euro", ",", com::DateOrder::DMY, ".", "1.234,50 €", 1234.5, "30.06.2005"},
        {"fr_FR", ",", com::DateOrder::DMY, "/", "1 234,50 €", 1234.5, "30/06/2005"},
        {"ja_JP", ".", com::DateOrder::YMD, "/", "￥1,234", 1234, "2005/06/30"},
        {"ru_RU", ",", com::DateOrder::DMY, ".", "1 234,5", 1234.5, "30.06.2005"},
        {"es-ES", ",", com::DateOrder::DMY, "/", "1.234,5", 1234.5, "30/6/05"},
    };
    for (const auto& c : cases) {
        auto info = nls::localeFromIcu(c.name);
        // Fatal, because the lines below dereference the result.
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->decimalSeparator, c.decimal) << c.name;
        EXPECT_EQ(info->dateOrder, c.order) << c.name;
        EXPECT_EQ(info->dateSeparator, c.dateSeparator) << c.name;
        auto n = com::parseNumber(c.number, *info);
        ASSERT_TRUE(n) << c.name << " [" << c.number << "]";
        EXPECT_DOUBLE_EQ(*n, c.value) << c.name;
        auto d = com::parseDate(c.date, *info);
        ASSERT_TRUE(d) << c.name << " [" << c.date << "]";
        // Exact comparison works since a date without a time is a whole number of days, here
        // 38533.
        EXPECT_EQ(*d, *com::makeOleDate(2005, 6, 30)) << c.name;
    }
    auto zh = nls::localeFromIcu("zh_CN");
    EXPECT_EQ(zh->amDesignator, "上午");
    EXPECT_EQ(zh->pmDesignator, "下午");
    EXPECT_FALSE(zh->twelveHourClock);
    EXPECT_TRUE(nls::localeFromIcu("en_US")->twelveHourClock);
    // Only checks that the German month name is recognised, not which day comes out.
    EXPECT_TRUE(com::parseDate("30 Juni 2005", *nls::localeFromIcu("de_DE")));
}

// The two calls differ on purpose: localeFromIcu reports that the name is unknown, while
// resolveLocale always hands back something usable, here en_US with its month-first dates.
TEST(IcuLocale, NamesIcuDoesNotKnowFallBackToEnUS) {
    for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_YY", ""}) {
        EXPECT_FALSE(nls::localeFromIcu(name)) << name;
        com::LocaleInfo l = nls::resolveLocale(name);
        EXPECT_EQ(l.name, "en_US") << name;
        EXPECT_EQ(l.dateOrder, com::DateOrder::MDY) << name;
    }
}

TEST(IcuLocale, InstallsWhatTheEnvironmentNames) {
    com::LocaleInfo saved = com::currentLocale();
    const char* keep[] = {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"};
    // Holds only the variables that were set, copied as strings before they are unset.
    std::vector<std::pair<std::string, std::string>> old;
    for (const char* k : keep) {
        if (const char* v = std::getenv(k)) old.emplace_back(k, v);
        unsetenv(k);
    }
    setenv("LANG", "zh_CN.UTF-8", 1);
    setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
    // LC_TIME is unset at this point, so dates fall back to LANG and only the numbers follow
    // LC_NUMERIC. The name of the combined locale is that of the numeric one, de_DE.
    com::LocaleInfo l = nls::installEnvironmentLocale();
    EXPECT_EQ(com::currentLocale().decimalSeparator, ",");
    EXPECT_EQ(com::currentLocale().dateOrder, com::DateOrder::YMD);
    EXPECT_EQ(l.name, "de_DE");
    // Unsetting all four first removes the test's own values; those that were set before are then
    // put back, and the others stay unset. The checks above are non-fatal, so a mismatch still
    // reaches this clean-up.
    for (const char* k : keep) unsetenv(k);
    for (auto& [k, v] : old) setenv(k.c_str(), v.c_str(), 1);
    com::setCurrentLocale(saved);
}

}  // namespace
