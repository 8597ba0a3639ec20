/*
 * Checks how text is read as numbers and dates under a named locale, and how a locale name or the
 * process environment selects the conventions. The parsing tests are tables: each row goes through
 * com::localeByName into com::parseNumber or com::parseDate, and a row marked as unreadable must
 * come back as an empty optional. Dates come back as OLE dates, which com::splitOleDate takes
 * apart for comparison. The environment test changes variables of the whole process, so it works
 * through an object that clears them first and restores them when its scope ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "com/Locale.h"
#include "com/OleDate.h"

namespace {

struct NumberCase {
    const char* locale;
    const char* text;
    // Empty when the text must be refused, which is a different outcome from reading it as 0.
    std::optional<double> value;
};

// Group separators are checked, not skipped: en_US takes "1,234,567" but refuses "1234,567" and
// "1,234,5". That is also why de_DE reads "1.234,5" as 1234.5 yet refuses "12.5", where the group
// after "." has one digit. Parentheses mean a negative amount, so "($12.00)" is -12, but they
// cannot be combined with a sign, as "(-5)" shows.
TEST(LocaleNumbers, FollowTheLocaleSeparatorsAndCurrency) {
    const NumberCase cases[] = {
        {"en_US", "1234.5", 1234.5},
        {"en_US", " 1,234.5 ", 1234.5},
        {"en_US", "-$1,234.50", -1234.5},
        {"en_US", "$-12", -12},
        {"en_US", "($12.00)", -12},
        {"en_US", "12 $", 12},
        {"en_US", "+.5", 0.5},
        {"en_US", "5.", 5},
        {"en_US", "1.5E3", 1500},
        {"en_US", "2e-3", 0.002},
        {"en_US", "1,234,567", 1234567},
        {"en_US", "1,2", std::nullopt},  // not a group of three
        {"en_US", "1234,567", std::nullopt},
        {"en_US", "1,234,5", std::nullopt},
        {"en_US", ",123", std::nullopt},
        {"en_US", "1,", std::nullopt},
        {"en_US", "1,234.5,6", std::nullopt},
        {"en_US", "1..2", std::nullopt},
        {"en_US", "", std::nullopt},
        {"en_US", "   ", std::nullopt},
        {"en_US", "-", std::nullopt},
        {"en_US", ".", std::nullopt},
        {"en_US", "1e", std::nullopt},
        {"en_US", "1e999", std::nullopt},
        {"en_US", "12abc", std::nullopt},
        {"en_US", "0x10", std::nullopt},
        {"en_US", "50%", std::nullopt},
        {"en_US", "--5", std::nullopt},
        {"en_US", "(-5)", std::nullopt},
        {"en_US", "$12$", std::nullopt},
        {"en_US", "¥12", std::nullopt},  // not this locale's currency
        {"zh_CN", "￥1,234.50", 1234.5},
        {"zh_CN", "¥-12.5", -12.5},
        {"zh_CN", "-¥12.5", -12.5},
        {"zh_CN", "12.5￥", 12.5},
        {"zh_CN", "1e-3", 0.001},
        {"zh_CN", "$12", std::nullopt},
        {"zh_CN", "待定", std::nullopt},
        {"zh_CN", "L2004A", std::nullopt},
        {"de_DE", "1.234,5", 1234.5},
        {"de_DE", "-0,5 €", -0.5},
        {"de_DE", "12.5", std::nullopt},  // "." groups here
        {"de_DE", "12,5", 12.5},
        {"fr_FR", "1 234,5", 1234.5},
        {"fr_FR", "1\u202F234,5 €", 1234.5},
        {"fr_FR", "1\u00A0234", 1234},
        {"fr_FR", "1234 €", 1234},
        {"fr_FR", "1.5", std::nullopt},
        {"zh_TW", "NT$1,200", 1200},
    };
    for (const auto& c : cases) {
        auto got = com::parseNumber(c.text, com::localeByName(c.locale));
        EXPECT_EQ(got.has_value(), c.value.has_value()) << c.locale << " [" << c.text << "]";
        // Both optionals must hold a value before they are dereferenced; a disagreement between
        // them has already been reported just above.
        if (got && c.value) {
            // Allows a difference of a few units in the last place, since values such as 0.002
            // have no exact binary form.
            EXPECT_DOUBLE_EQ(*got, *c.value) << c.locale << " [" << c.text << "]";
        }
    }
}

// A text with only a time lands on 1899-12-30, day 0 of OLE dates, so "9:05 PM" expects 1899, 12,
// 30, 21, 5, 0.
struct DateCase {
    const char* locale;
    const char* text;
    // y, m, d, h, mi, s; y = 0: not a date
    int y, m, d, h, mi, s;
};

// The order of the parts decides: "6/30/2005" is 30 June in en_US but refused in zh_CN, where the
// year comes first. Two-digit years go to the nearer century, 05 to 2005 and 99 to 1999. The day
// must exist, so 29 February reads in 2004 and not in 2005, and one date cannot mix separators, as
// in "2005-6/30".
TEST(LocaleDates, FollowTheLocaleOrderAndDesignators) {
    const DateCase cases[] = {
        // Four-digit year first reads the same everywhere.
        {"en_US", "2005-6-30", 2005, 6, 30, 0, 0, 0},
        {"de_DE", "2005/06/30", 2005, 6, 30, 0, 0, 0},
        {"zh_CN", "2005.6.30", 2005, 6, 30, 0, 0, 0},
        {"fr_FR", "2005年6月30日", 2005, 6, 30, 0, 0, 0},
        {"zh_CN", "2005年6月30日", 2005, 6, 30, 0, 0, 0},
        // The locale's order.
        {"en_US", "6/30/2005", 2005, 6, 30, 0, 0, 0},
        {"en_US", "6-30-05", 2005, 6, 30, 0, 0, 0},
        {"en_US", "30/6/2005", 0, 0, 0, 0, 0, 0},  // no 30th month
        {"en_GB", "30/6/2005", 2005, 6, 30, 0, 0, 0},
        {"de_DE", "30.6.2005", 2005, 6, 30, 0, 0, 0},
        {"en_US", "6.30.2005", 0, 0, 0, 0, 0, 0},  // "." is no date separator here
        {"fr_FR", "30-6-99", 1999, 6, 30, 0, 0, 0},
        {"zh_CN", "05/6/30", 2005, 6, 30, 0, 0, 0},
        {"zh_CN", "30/6/2005", 0, 0, 0, 0, 0, 0},  // year last in a year-first locale
        {"zh_CN", "6/30/2005", 0, 0, 0, 0, 0, 0},
        // Month names.
        {"en_US", "Jun 30, 2005", 2005, 6, 30, 0, 0, 0},
        {"en_US", "30-Jun-2005", 2005, 6, 30, 0, 0, 0},
        {"en_GB", "30 june 05", 2005, 6, 30, 0, 0, 0},
        {"zh_CN", "Jun 30, 2005", 0, 0, 0, 0, 0, 0},
        // Times, alone and after a date.
        {"en_US", "9:05 PM", 1899, 12, 30, 21, 5, 0},
        {"en_US", "12:00:01 am", 1899, 12, 30, 0, 0, 1},
        {"en_US", "6/30/2005 9:05:30 AM", 2005, 6, 30, 9, 5, 30},
        {"zh_CN", "下午3:20", 1899, 12, 30, 15, 20, 0},
        {"zh_CN", "2005-06-30 14:30", 2005, 6, 30, 14, 30, 0},
        {"zh_CN", "2005-06-30T14:30:00", 2005, 6, 30, 14, 30, 0},
        {"zh_CN", "24:00", 0, 0, 0, 0, 0, 0},
        {"zh_CN", "13:00 PM", 0, 0, 0, 0, 0, 0},
        {"zh_CN", "12:60", 0, 0, 0, 0, 0, 0},
        // Not dates.
        {"zh_CN", "2005-2-29", 0, 0, 0, 0, 0, 0},
        {"zh_CN", "2004-2-29", 2004, 2, 29, 0, 0, 0},
        {"zh_CN", "0099-1-1", 0, 0, 0, 0, 0, 0},
        {"zh_CN", "2005-6/30", 0, 0, 0, 0, 0, 0},
        {"en_US", "6/30", 0, 0, 0, 0, 0, 0},
        {"zh_CN", "2005", 0, 0, 0, 0, 0, 0},
        {"zh_CN", "soon", 0, 0, 0, 0, 0, 0},
        {"zh_CN", "", 0, 0, 0, 0, 0, 0},
        {"zh_CN", "2005-06-30 soon", 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto got = com::parseDate(c.text, com::localeByName(c.locale));
        EXPECT_EQ(got.has_value(), c.y != 0) << c.locale << " [" << c.text << "]";
        if (got && c.y != 0) {
            com::DateParts p = com::splitOleDate(*got);
            // The extra parentheses stop the preprocessor from splitting the macro's arguments at
            // the commas inside the braces. Comparing whole vectors prints all six fields when one
            // of them differs.
            EXPECT_EQ((std::vector<int>{p.year, p.month, p.day, p.hour, p.minute, p.second}),
                      (std::vector<int>{c.y, c.m, c.d, c.h, c.mi, c.s}))
                << c.locale << " [" << c.text << "]";
        }
    }
}

// A count of zero or less gives an empty string.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Long cell texts in a date column: read in one pass, whatever their spaces; the forms
// with long runs of spaces or separators still read as before.
TEST(LocaleDates, LongTextsAreReadInOnePass) {
    // Long enough that a reader which rescans the rest of the run from each space would take about
    // 10 billion steps. Such a cost shows up as a test that hardly ends, not as a failed
    // expectation.
    const std::string spaces = repeat(" ", 100000);
    // The refused rows put the offending part at the far end, so the whole run is read before the
    // answer is known. The last two rows show that repeated commas between the parts are still
    // accepted, while the same run followed by "PM" without a time is not.
    const struct {
        const char* locale;
        std::string text;
        int y, m, d, h, mi;  // y = 0: not a date
    } cases[] = {
        {"zh_CN", "2005-6-30" + spaces + "soon", 0, 0, 0, 0, 0},
        {"zh_CN", "a" + spaces + "b", 0, 0, 0, 0, 0},
        {"en_US", repeat("the quick brown fox jumps ", 20000), 0, 0, 0, 0, 0},
        {"en_US", repeat("1 ", 50000) + "9:05", 0, 0, 0, 0, 0},
        {"en_US", "Jun 30 2005 " + repeat(", ", 50000) + "x", 0, 0, 0, 0, 0},
        {"en_US", "Jun" + repeat(" ,", 50000) + " 30 2005 PM", 0, 0, 0, 0, 0},
        {"zh_CN", spaces + "2005-6-30" + spaces + "14:30" + spaces, 2005, 6, 30, 14, 30},
        {"en_US", "Jun" + repeat(" ,", 50000) + " 30 2005 9:05 PM", 2005, 6, 30, 21, 5},
        {"en_US", "Jun 30 2005" + repeat(" ,", 50000) + " 9:05", 2005, 6, 30, 9, 5},
    };
    for (const auto& c : cases) {
        auto got = com::parseDate(c.text, com::localeByName(c.locale));
        // Keeps a failure message to 40 characters instead of printing a text of 100000 or more.
        const std::string shown = c.text.substr(0, 40);
        // Being fatal, this leaves the test on the first disagreement; past it, a value is present
        // exactly when the row expects a date, so the next check needs only one side.
        ASSERT_EQ(got.has_value(), c.y != 0) << c.locale << " [" << shown << "...]";
        if (!got) continue;
        com::DateParts p = com::splitOleDate(*got);
        EXPECT_EQ((std::vector<int>{p.year, p.month, p.day, p.hour, p.minute}),
                  (std::vector<int>{c.y, c.m, c.d, c.h, c.mi}))
            << c.locale << " [" << shown << "...]";
    }
}

// The code set after "." and the modifier after "@" do not affect the result, "zh-cn" is accepted
// for "zh_CN", and a bare language gets a default region. Names that match nothing, the empty one
// included, end at en_US.
TEST(LocaleNames, ResolveWithCodeSetsAndFallBackToEnUS) {
    struct Case {
        const char* name;
        const char* resolved;
    } cases[] = {{"zh_CN.UTF-8", "zh_CN"}, {"zh_CN.GB18030", "zh_CN"},
                 {"zh-cn", "zh_CN"},       {"de_DE@euro", "de_DE"},
                 {"zh", "zh_CN"},          {"C", "en_US"},
                 {"POSIX", "en_US"},       {"C.UTF-8", "en_US"},
                 {"xx_YY", "en_US"},       {"", "en_US"},
                 {"en_GB.UTF-8", "en_GB"}};
    for (auto c : cases) EXPECT_EQ(com::localeByName(c.name).name, c.resolved) << c.name;
    // The direct lookup reports an unknown name, where localeByName hides it behind the fallback.
    EXPECT_FALSE(com::builtInLocale("xx_YY"));
}

// Sets environment variables for the lifetime of the object.
class ScopedEnv {
public:
    // Clears all four variables before setting the given ones, so the settings of the machine
    // running the test cannot leak in. Only these four are saved, so pass no other name: it would
    // stay set after the object is gone.
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"}) {
            const char* v = std::getenv(name);
            // The value is copied because the pointer from getenv may not survive the changes to
            // the environment that follow.
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
        for (auto [n, v] : vars) setenv(n, v, 1);
    }
    ~ScopedEnv() {
        for (auto& [n, v] : saved_) {
            if (v)
                setenv(n.c_str(), v->c_str(), 1);
            else
                unsetenv(n.c_str());
        }
    }

private:
    // An empty optional means the variable was not set and must be unset again; one that was set
    // to "" is put back as "".
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Each block has its own ScopedEnv, destroyed at the closing brace, so no block sees the variables
// of the one before.
TEST(LocaleEnvironment, LcAllThenTheCategoryThenLang) {
    {
        // With LANG alone, every category falls through to it, so dates and currency are both
        // Chinese.
        ScopedEnv env{{"LANG", "zh_CN.UTF-8"}};
        com::LocaleInfo l = com::localeFromEnvironment();
        EXPECT_EQ(l.name, "zh_CN");
        EXPECT_EQ(l.dateOrder, com::DateOrder::YMD);
        EXPECT_EQ(l.currencySymbol, "¥");
    }
    {
        // Numbers from de_DE, dates from en_US, LANG beneath both.
        ScopedEnv env{{"LANG", "zh_CN.UTF-8"}, {"LC_NUMERIC", "de_DE.UTF-8"}, {"LC_TIME", "en_US.UTF-8"}};
        // The result is put together from two locales: the decimal comma follows LC_NUMERIC, the
        // date order and the AM text follow LC_TIME, and LANG is not reached for either.
        com::LocaleInfo l = com::localeFromEnvironment();
        EXPECT_EQ(l.decimalSeparator, ",");
        EXPECT_EQ(l.dateOrder, com::DateOrder::MDY);
        EXPECT_EQ(l.amDesignator, "AM");
    }
    {
        // LC_ALL wins over the more specific LC_NUMERIC, so the decimal separator is "." and not
        // the German comma.
        ScopedEnv env{{"LC_ALL", "en_GB"}, {"LC_NUMERIC", "de_DE"}, {"LANG", "zh_CN"}};
        com::LocaleInfo l = com::localeFromEnvironment();
        EXPECT_EQ(l.name, "en_GB");
        EXPECT_EQ(l.decimalSeparator, ".");
        EXPECT_EQ(l.dateOrder, com::DateOrder::DMY);
    }
    {
        ScopedEnv env{{"LC_ALL", ""}, {"LANG", "tlh_XX.UTF-8"}};  // empty counts as not set
        // The name is returned as written, code set included and without checking that it is
        // known; the fallback to en_US happens only when it is resolved to a locale.
        EXPECT_EQ(com::environmentLocaleName(com::LocaleCategory::Time), "tlh_XX.UTF-8");
        EXPECT_EQ(com::localeFromEnvironment().name, "en_US");
    }
}

}  // namespace
