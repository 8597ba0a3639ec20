/*
 * Checks the predicates that classify a cell value: blank, equal to a text, equal to the empty
 * text, numeric, or a date. Their answers depend on the kind of the Variant and, where text is
 * read or produced, on the current locale, which is shared state. Each test therefore selects a
 * locale before such a check, and the fixture puts the former one back. Error values are part of
 * the tables, since some predicates throw on them and others just answer false.
 */
#include <gtest/gtest.h>

#include "com/AutomationError.h"
#include "com/Locale.h"
#include "com/OleDate.h"
#include "importers/ValueTests.h"

using com::Variant;
using namespace qelimport;

namespace {

// GoogleTest makes a new fixture for each test, so the locale is saved before the body can change
// it. TearDown also runs after a fatal assertion, which keeps one test's locale out of the next.
struct LocaleFixture : ::testing::Test {
    com::LocaleInfo saved = com::currentLocale();
    void Use(const char* name) { com::setCurrentLocale(com::localeByName(name)); }
    void TearDown() override { com::setCurrentLocale(saved); }
};
using ValueTests = LocaleFixture;

// Built before main runs, without any locale being chosen; the value is a day number and turns
// into text only when a test asks for it.
const Variant kDate = Variant::date(*com::makeOleDate(2005, 6, 30));
const Variant kErr = Variant::error(2042);  // #N/A

// The value is turned into text and trimmed before it is judged. Zero and False have a visible
// text and so are not blank, while Empty gives "" and is. Error values and Null have no text form,
// so they throw instead of counting as blank.
TEST_F(ValueTests, BlankAndTrimLookAtTheTextForm) {
    Use("zh_CN");
    struct Case {
        Variant v;
        bool blank;
    } cases[] = {{Variant(), true},
                 {Variant(""), true},
                 {Variant("   "), true},
                 {Variant(" x "), false},
                 {Variant(0.0), false},
                 {Variant(std::int16_t{0}), false},
                 {kDate, false},
                 {Variant::boolean(false), false},
                 {Variant("\u3000"), false}};  // only the ordinary space is trimmed
    for (const auto& c : cases) EXPECT_EQ(IsBlank(c.v), c.blank) << com::typeName(c.v.type());
    EXPECT_THROW(IsBlank(kErr), com::AutomationError);
    EXPECT_THROW(IsBlank(Variant::null()), com::AutomationError);

    EXPECT_TRUE(TrimmedEquals(Variant("  商品编号 "), "商品编号"));
    EXPECT_FALSE(TrimmedEquals(Variant("商品 编号"), "商品编号"));
    EXPECT_FALSE(TrimmedEquals(Variant("SKU"), "sku"));  // ordinal, case-sensitive
    EXPECT_TRUE(TrimmedEquals(Variant(12.5), "12.5"));
    // This text is the zh_CN short date, so the check depends on the locale chosen at the top of
    // the test.
    EXPECT_TRUE(TrimmedEquals(kDate, "2005/6/30"));
    EXPECT_FALSE(TrimmedEquals(Variant(), "备注"));
    EXPECT_THROW(TrimmedEquals(kErr, "备注"), com::AutomationError);
}

// Nothing is trimmed or converted here: " " differs from the empty text although IsBlank accepts
// spaces, and 0 and False differ from it too.
TEST_F(ValueTests, OnlyEmptyAndZeroLengthTextEqualTheEmptyText) {
    EXPECT_TRUE(EqualsEmptyText(Variant()));
    EXPECT_TRUE(EqualsEmptyText(Variant("")));
    EXPECT_FALSE(EqualsEmptyText(Variant(" ")));
    EXPECT_FALSE(EqualsEmptyText(Variant(0.0)));
    EXPECT_FALSE(EqualsEmptyText(kDate));
    EXPECT_FALSE(EqualsEmptyText(Variant::boolean(false)));
    // Written out instead of using EXPECT_THROW because the error number matters as well as the
    // type.
    try {
        EqualsEmptyText(kErr);
        ADD_FAILURE() << "an error value cannot be compared";
    } catch (const com::AutomationError& e) {
        EXPECT_EQ(e.number(), 13);
    }
}

// Empty counts as numeric but the empty text does not. A Boolean is numeric, while a real date is
// not, and an error value is neither and does not throw. For text the locale decides: "6/30/2005"
// is a date in en_US and nothing in zh_CN.
TEST_F(ValueTests, NumericAndDateFollowTheKindAndTheLocale) {
    struct Case {
        const char* locale;
        Variant v;
        bool numeric, date;
    } cases[] = {
        {"zh_CN", Variant(), true, false},
        {"zh_CN", Variant(""), false, false},
        {"zh_CN", Variant("  "), false, false},
        {"zh_CN", Variant(std::int32_t{5}), true, false},
        {"zh_CN", Variant(-2.5), true, false},
        {"zh_CN", Variant::boolean(true), true, false},
        {"zh_CN", kDate, false, true},
        {"zh_CN", kErr, false, false},
        {"zh_CN", Variant(" 12.5 "), true, false},
        {"zh_CN", Variant("￥1,200.00"), true, false},
        {"zh_CN", Variant("ten"), false, false},
        {"zh_CN", Variant("2005-6-30"), false, true},
        {"zh_CN", Variant(" 2005/6/30 "), false, true},
        {"zh_CN", Variant("6/30/2005"), false, false},
        {"zh_CN", Variant("soon"), false, false},
        {"en_US", Variant("6/30/2005"), false, true},
        {"en_US", Variant("$1,200.00"), true, false},
        {"en_US", Variant("￥1,200.00"), false, false},
        {"de_DE", Variant("12,5"), true, false},
        {"de_DE", Variant("12.5"), false, false},
        {"de_DE", Variant("30.6.2005"), false, true},
    };
    for (const auto& c : cases) {
        Use(c.locale);
        // The text itself is added only for text values, so that rows of the same kind can be told
        // apart in a failure message.
        std::string what = std::string(c.locale) + " " + std::string(com::typeName(c.v.type())) +
            (c.v.isText() ? " [" + c.v.str() + "]" : "");
        EXPECT_EQ(IsNumeric(c.v), c.numeric) << what;
        EXPECT_EQ(IsDate(c.v), c.date) << what;
    }
}

}  // namespace
