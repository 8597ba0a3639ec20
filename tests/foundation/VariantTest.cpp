#include <gtest/gtest.h>

#include "com/AutomationError.h"
#include "com/Locale.h"
#include "com/OleDate.h"
#include "com/Variant.h"

using com::Variant;

namespace {
std::int32_t errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const com::AutomationError& e) {
        return e.number();
    }
    return 0;
}
}  // namespace

TEST(Variant, TextConversionFollowsAutomationRules) {
    struct Case {
        Variant v;
        const char* text;
    } cases[] = {
        {Variant(), ""},
        {Variant(std::int16_t{-7}), "-7"},
        {Variant(std::int32_t{120}), "120"},
        {Variant(12.5), "12.5"},
        {Variant(0.1 + 0.2), "0.3"},  // 15 significant digits
        {Variant(1e20), "1E+20"},
        {Variant(-0.0), "0"},
        {Variant(""), ""},
        {Variant(" a "), " a "},
        {Variant::boolean(true), "True"},
        {Variant::boolean(false), "False"},
    };
    for (const auto& c : cases) EXPECT_EQ(com::toText(c.v), c.text) << com::typeName(c.v.type());
}

TEST(Variant, ImpossibleConversionsRaiseTheirNumbers) {
    EXPECT_EQ(errorOf([] { com::toText(Variant::null()); }), 94);
    EXPECT_EQ(errorOf([] { com::toText(Variant::error(2042)); }), 13);
    EXPECT_EQ(errorOf([] { com::toText(Variant::nothing()); }), 13);
    EXPECT_EQ(errorOf([] { com::toBool(Variant::null()); }), 94);
    EXPECT_EQ(errorOf([] { com::toBool(Variant("yes")); }), 13);
    EXPECT_EQ(errorOf([] { com::toInt32(Variant(3e10)); }), 6);
}

TEST(Variant, BooleanConversion) {
    struct Case {
        Variant v;
        bool expected;
    } cases[] = {
        {Variant(), false},
        {Variant(std::int32_t{0}), false},
        {Variant(std::int16_t{-1}), true},
        {Variant(0.5), true},
        {Variant("True"), true},
        {Variant(" false "), false},
        {Variant("2"), true},
        {Variant("0"), false},
        {Variant::boolean(true), true},
    };
    for (const auto& c : cases) EXPECT_EQ(com::toBool(c.v), c.expected) << com::toText(c.v);
}

TEST(Variant, DatesRoundTripAndPrintInTheLocaleOrder) {
    auto d = com::makeOleDate(2004, 1, 5);
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(*d, 37991.0);
    auto t = com::makeOleDate(1899, 12, 29, 6, 0, 0);
    EXPECT_DOUBLE_EQ(*t, -1.25);
    auto p = com::splitOleDate(-1.25);
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.hour, 6);
    EXPECT_FALSE(com::makeOleDate(2005, 2, 29));

    com::LocaleInfo saved = com::currentLocale();
    com::LocaleInfo zh = saved;
    zh.dateOrder = com::DateOrder::YMD;
    zh.dateSeparator = "-";
    zh.twelveHourClock = false;
    com::setCurrentLocale(zh);
    EXPECT_EQ(com::toText(Variant::date(37991.0)), "2004-1-5");
    EXPECT_EQ(com::toText(Variant::date(37991.5)), "2004-1-5 12:00:00");
    com::setCurrentLocale(saved);
}
