// Conversion of record values to typed columns, the rules both databases share.
#include <gtest/gtest.h>

#include <ostream>

#include "com/Locale.h"
#include "com/OleDate.h"
#include "hostsys/ValueConversion.h"

// How a failed expectation shows a column value.
namespace hostsys::sql {
void PrintTo(const Null&, std::ostream* os) { *os << "NULL"; }
void PrintTo(const Decimal& d, std::ostream* os) { *os << d.text(); }
void PrintTo(const Timestamp& t, std::ostream* os) {
    *os << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":" << t.second;
}
}  // namespace hostsys::sql

namespace hostsys_test {
namespace {

using hostsys::ConversionError;
using hostsys::ConversionProblem;
using hostsys::sql::ColumnType;
namespace sql = hostsys::sql;

// The result of makeOleDate is dereferenced untested, so pass only real calendar dates that it can
// represent.
com::Variant date(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return com::Variant::date(*com::makeOleDate(y, m, d, h, mi, s));
}

// Exactly one member is set, through ok or refused below; the test loop tells from the set one
// whether a conversion should have succeeded.
struct Expect {
    std::optional<sql::Value> value;           // the column value, or
    std::optional<ConversionProblem> problem;  // the refusal
};
Expect ok(sql::Value v) { return {std::move(v), std::nullopt}; }
Expect refused(ConversionProblem p) { return {std::nullopt, p}; }
// The expected decimal from its exact text ("12.5000"): the double and the units.
sql::Value decimal(double v, std::string_view text) {
    // Collects the digits and skips point and sign, so the text needs exactly four decimals for
    // units to count ten-thousandths: "12.5000" gives 125000, and "-0.0001" gives 1, negated below
    // to -1.
    std::int64_t units = 0;
    for (char c : text)
        if (c >= '0' && c <= '9') units = units * 10 + (c - '0');
    sql::Decimal d{v, text.front() == '-' ? -units : units};
    // Checks the table's own entry: a text that differs from what the Decimal prints fails here,
    // apart from the conversion under test.
    EXPECT_EQ(d.text(), text);
    return d;
}

struct Case {
    const char* what;
    com::Variant in;
    ColumnType type;
    Expect expect;
};

TEST(ValueConversionTest, ValuesBecomeColumnValuesOrAreRefused) {
    com::LocaleInfo saved = com::currentLocale();
    com::setCurrentLocale(com::localeByName("en_US"));
    using P = ConversionProblem;
    const Case cases[] = {
        // Empty in every column kind.
        {"empty number", {}, ColumnType::Numeric, ok(sql::Null{})},
        {"null date", com::Variant::null(), ColumnType::Timestamp, ok(sql::Null{})},
        {"zero-length text", "", ColumnType::Text, ok(sql::Null{})},
        {"spaces in a number column", "   ", ColumnType::Numeric, ok(sql::Null{})},
        {"spaces in a text column stay", "  ", ColumnType::Text, ok(std::string("  "))},
        // Numbers: rounded to 4 places, |v| < 1e14.
        {"double", 12.5, ColumnType::Numeric, ok(decimal(12.5, "12.5000"))},
        {"rounding", 0.123456, ColumnType::Numeric, ok(decimal(0.1235, "0.1235"))},
        // Rounded on the exact binary value, as printing it would: 0.00025 lies above the
        // half and 0.00035 below it, though both times 10^4 give an exact .5 in doubles.
        {"binary value above the half", 0.00025, ColumnType::Numeric, ok(decimal(0.0003, "0.0003"))},
        {"binary value below the half", 0.00035, ColumnType::Numeric, ok(decimal(0.0003, "0.0003"))},
        {"negative", -0.00015, ColumnType::Numeric, ok(decimal(-0.0001, "-0.0001"))},
        {"carry into the integer part", 99999999999.99995, ColumnType::Numeric,
         ok(decimal(100000000000.0, "100000000000.0000"))},
        {"beyond 2^52 ten-thousandths", 450359962737.0496, ColumnType::Numeric,
         ok(decimal(450359962737.0496, "450359962737.0496"))},
        {"largest", 99999999999999.0, ColumnType::Numeric, ok(decimal(99999999999999.0, "99999999999999.0000"))},
        {"1e14", 1e14, ColumnType::Numeric, refused(P::OutOfRange)},
        {"negative 1e14", -1e14, ColumnType::Numeric, refused(P::OutOfRange)},
        {"1e300", 1e300, ColumnType::Numeric, refused(P::OutOfRange)},
        {"boolean True", com::Variant::boolean(true), ColumnType::Numeric, ok(decimal(-1, "-1.0000"))},
        {"grouped text", "1,234.5", ColumnType::Numeric, ok(decimal(1234.5, "1234.5000"))},
        {"currency text", "$12", ColumnType::Numeric, ok(decimal(12, "12.0000"))},
        {"letters", "12a", ColumnType::Numeric, refused(P::NotConvertible)},
        {"date in a number column", date(2004, 1, 5), ColumnType::Numeric, refused(P::NotConvertible)},
        {"error value", com::Variant::error(2007), ColumnType::Numeric, refused(P::NotConvertible)},
        // Dates: 1753-01-01 to 9999-12-31.
        {"date", date(2004, 1, 5, 13, 45, 7), ColumnType::Timestamp, ok(sql::Timestamp{2004, 1, 5, 13, 45, 7})},
        {"first day", date(1753, 1, 1), ColumnType::Timestamp, ok(sql::Timestamp{1753, 1, 1, 0, 0, 0})},
        {"day before", date(1752, 12, 31), ColumnType::Timestamp, refused(P::OutOfRange)},
        {"last moment", date(9999, 12, 31, 23, 59, 59), ColumnType::Timestamp,
         ok(sql::Timestamp{9999, 12, 31, 23, 59, 59})},
        {"date text", "2005-6-30", ColumnType::Timestamp, ok(sql::Timestamp{2005, 6, 30, 0, 0, 0})},
        {"locale date text", "6/30/2005", ColumnType::Timestamp, ok(sql::Timestamp{2005, 6, 30, 0, 0, 0})},
        {"text before the range", "1700-01-01", ColumnType::Timestamp, refused(P::OutOfRange)},
        {"no date", "soon", ColumnType::Timestamp, refused(P::NotConvertible)},
        {"serial number", 38000.5, ColumnType::Timestamp, ok(sql::Timestamp{2004, 1, 14, 12, 0, 0})},
        {"huge serial", 1e300, ColumnType::Timestamp, refused(P::OutOfRange)},
        {"boolean date", com::Variant::boolean(true), ColumnType::Timestamp, refused(P::NotConvertible)},
        // Text: as it is, or the value's text form.
        {"text", "B7", ColumnType::Text, ok(std::string("B7"))},
        {"integer zero", std::int16_t{0}, ColumnType::Text, ok(std::string("0"))},
        {"number", 5.0, ColumnType::Text, ok(std::string("5"))},
        {"embedded NUL", std::string("a\0b", 3), ColumnType::Text, refused(P::NotConvertible)},
        {"error value as text", com::Variant::error(2042), ColumnType::Text, refused(P::NotConvertible)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            sql::Value v = hostsys::toColumnValue(c.in, c.type);
            ASSERT_TRUE(c.expect.value) << "accepted";
            EXPECT_EQ(v, *c.expect.value);
        } catch (const ConversionError& e) {
            ASSERT_TRUE(c.expect.problem) << "refused";
            EXPECT_EQ(e.problem, *c.expect.problem);
        }
    }
    com::setCurrentLocale(saved);
}

TEST(ValueConversionTest, NumericTextFollowsTheCurrentLocale) {
    com::LocaleInfo saved = com::currentLocale();
    com::setCurrentLocale(com::localeByName("de_DE"));
    EXPECT_EQ(hostsys::toColumnValue("1.234,5", ColumnType::Numeric), decimal(1234.5, "1234.5000"));
    EXPECT_EQ(hostsys::toColumnValue("30.6.2005", ColumnType::Timestamp), sql::Value(sql::Timestamp{2005, 6, 30}));
    com::setCurrentLocale(saved);
}

}  // namespace
}  // namespace hostsys_test
