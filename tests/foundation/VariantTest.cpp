/*
 * Tests com::Variant and the conversions around it: to text, Boolean and Int32, OLE dates, and
 * copying, moving and assignment. Most tests run a table of values through one conversion, and
 * errorOf gives the number of a raised AutomationError for conversions that must fail. The date
 * test changes the current locale, which other code reads too, and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "com/AutomationError.h"
#include "com/Locale.h"
#include "com/OleDate.h"
#include "com/Variant.h"
#include "nvx/Vector.h"

using com::Variant;

namespace {
// Gives 0 when no AutomationError was raised, which matches none of the numbers expected below.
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
    // 3e10 is beyond the largest Int32, 2147483647, so this is an overflow, 6, and not a type
    // mismatch, 13.
    EXPECT_EQ(errorOf([] { com::toInt32(Variant(3e10)); }), 6);
}

TEST(Variant, BooleanConversion) {
    // Texts are read as the words True and False, ignoring spaces around them, or else as numbers,
    // where anything but zero is true: "2" is true and "0" is false.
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
    // Before day 0 the time of day is still added to the size of the number. 29 December 1899 is
    // day -1 and six o'clock is a quarter, so the result is -1.25 and not -0.75.
    EXPECT_DOUBLE_EQ(*t, -1.25);
    auto p = com::splitOleDate(-1.25);
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.hour, 6);
    // 2005 is not a leap year: the date is refused with an empty result and not carried over to 1
    // March.
    EXPECT_FALSE(com::makeOleDate(2005, 2, 29));

    // Checks between here and the restoring call are EXPECTs, since a failing ASSERT would return
    // early and leave the changed locale to later tests.
    com::LocaleInfo saved = com::currentLocale();
    com::LocaleInfo zh = saved;
    zh.dateOrder = com::DateOrder::YMD;
    zh.dateSeparator = "-";
    zh.twelveHourClock = false;
    com::setCurrentLocale(zh);
    EXPECT_EQ(com::toText(Variant::date(37991.0)), "2004-1-5");
    // Half a day prints as 12:00:00, while the whole number above prints the date alone.
    EXPECT_EQ(com::toText(Variant::date(37991.5)), "2004-1-5 12:00:00");
    com::setCurrentLocale(saved);
}

// Every pair of kinds through copy, move and both assignments: the value and kind arrive
// whole, the source of a copy is untouched, a long text and an object keep their storage
// apart from the source's, and the accessors refuse another kind.
TEST(Variant, CopiesMovesAndAssignmentsKeepKindAndValue) {
    auto obj = nvx::Vector::create();
    const std::string longText(40, 'x');  // past the in-place room of a string
    // The values must all differ from one another, because the loop below expects two entries to
    // be equal exactly when they are the same entry.
    const std::vector<Variant> kinds = {Variant(),
                                        Variant::null(),
                                        Variant(std::int16_t{-7}),
                                        Variant(123456),
                                        Variant(2.5),
                                        Variant::date(45000.25),
                                        Variant("短"),
                                        Variant(longText),
                                        Variant::boolean(true),
                                        Variant::error(2042),
                                        Variant(obj),
                                        Variant::nothing()};
    for (const Variant& a : kinds) {
        Variant copy(a);
        EXPECT_EQ(copy, a);
        EXPECT_EQ(copy.type(), a.type());
        // A copy is moved from, so the table entry stays whole for the later passes. The
        // moved-from variant is not read again.
        Variant source(a);
        Variant moved(std::move(source));
        EXPECT_EQ(moved, a);
        for (const Variant& b : kinds) {
            // The target starts out as each kind in turn, so the assignment has to release what it
            // holds, a long text or an object included, before it becomes a.
            Variant target(b);
            target = a;
            EXPECT_EQ(target, a);
            Variant target2(b);
            Variant from(a);
            target2 = std::move(from);
            EXPECT_EQ(target2, a);
            EXPECT_EQ(a == b, &a == &b) << com::typeName(a.type()) << " vs " << com::typeName(b.type());
        }
    }
    Variant text(longText);
    Variant other(text);
    other.assignText("改");
    EXPECT_EQ(text.str(), longText);
    EXPECT_EQ(other.str(), "改");
    Variant n(5);
    // assignText also changes the kind: a number becomes a text equal to one that was built from
    // the same string.
    n.assignText(longText);
    EXPECT_EQ(n, text);
    EXPECT_EQ(obj.use_count(), 2);  // the table's reference and this one: no copy kept one
    EXPECT_THROW((void)Variant(5).str(), std::bad_variant_access);
    EXPECT_THROW((void)Variant("5").i4(), std::bad_variant_access);
    Variant self(longText);
    // Assigning a value to itself must keep the text. An assignment that freed the old storage
    // before copying would lose it here, as 40 characters do not fit in place.
    self = *&self;
    EXPECT_EQ(self.str(), longText);
}
