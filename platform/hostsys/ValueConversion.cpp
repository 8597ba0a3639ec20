#include "hostsys/ValueConversion.h"

#include <charconv>
#include <cmath>

#include "com/AutomationError.h"
#include "com/Locale.h"
#include "com/OleDate.h"

namespace hostsys {

namespace {

[[noreturn]] void fail(ConversionProblem p) { throw ConversionError{p}; }

bool isBlank(std::string_view s) {
    for (char c : s)
        if (c != ' ') return false;
    return true;
}

sql::Value numericValue(const com::Variant& v) {
    double d = 0;
    switch (v.type()) {
    case com::VarType::I2: d = v.i2(); break;
    case com::VarType::I4: d = v.i4(); break;
    case com::VarType::R8: d = v.r8(); break;
    case com::VarType::Bool: d = v.boolValue() ? -1 : 0; break;
    case com::VarType::Str: {
        if (isBlank(v.str())) return sql::Null{};
        auto parsed = com::parseNumber(v.str(), com::currentLocale());
        if (!parsed) fail(ConversionProblem::NotConvertible);
        d = *parsed;
        break;
    }
    default: fail(ConversionProblem::NotConvertible);
    }
    if (!std::isfinite(d)) fail(ConversionProblem::OutOfRange);
    sql::Decimal dec = toDecimal(d);
    if (!(std::fabs(dec.value) < kNumericLimit)) fail(ConversionProblem::OutOfRange);
    return dec;
}

sql::Value dateValue(const com::Variant& v) {
    double ole = 0;
    switch (v.type()) {
    case com::VarType::Date: ole = v.dateValue(); break;
    case com::VarType::I2: ole = v.i2(); break;
    case com::VarType::I4: ole = v.i4(); break;
    case com::VarType::R8: ole = v.r8(); break;
    case com::VarType::Str: {
        if (isBlank(v.str())) return sql::Null{};
        auto parsed = com::parseDate(v.str(), com::currentLocale());
        if (!parsed) fail(ConversionProblem::NotConvertible);
        ole = *parsed;
        break;
    }
    default: fail(ConversionProblem::NotConvertible);
    }
    // Serial dates far outside the calendar would overflow the day count below.
    if (!std::isfinite(ole) || std::fabs(ole) > 3.0e6) fail(ConversionProblem::OutOfRange);
    com::DateParts p = com::splitOleDate(ole);
    if (p.year < kFirstYear || p.year > kLastYear) fail(ConversionProblem::OutOfRange);
    return sql::Timestamp{p.year, p.month, p.day, p.hour, p.minute, p.second};
}

sql::Value textValue(const com::Variant& v) {
    switch (v.type()) {
    case com::VarType::Str:
        // libpq passes text without a length: a NUL would cut it short there and not in
        // SQLite. Refuse it rather than store different texts in the two databases.
        if (v.str().find('\0') != std::string::npos) fail(ConversionProblem::NotConvertible);
        return v.str();
    case com::VarType::I2:
    case com::VarType::I4:
    case com::VarType::R8:
    case com::VarType::Date:
    case com::VarType::Bool: return com::toText(v);
    default: fail(ConversionProblem::NotConvertible);
    }
}

}  // namespace

sql::Decimal toDecimal(double value) {
    // The value rounded half to even on its exact binary value, as a decimal printer
    // rounds it, without printing: p = value * 10^4 rounded once, e the exact rest
    // (fma), so that a product that lands on .5 is decided by the rest's sign. Beyond
    // 2^52 ten-thousandths a double has no fraction left to round; there the printer
    // gives the digits.
    if (!std::isfinite(value)) fail(ConversionProblem::OutOfRange);
    constexpr double kUnit = 10000.0;
    const double p = value * kUnit;
    sql::Decimal dec;
    if (std::fabs(p) < 4503599627370496.0) {  // 2^52
        const double e = std::fma(value, kUnit, -p);
        double k = std::floor(p);
        const double frac = p - k;
        if (frac > 0.5 || (frac == 0.5 && (e > 0 || (e == 0 && std::fmod(k, 2.0) != 0)))) k += 1;
        dec.units = static_cast<std::int64_t>(k);
        dec.value = k / kUnit;  // the double nearest to units / 10^4, as reading its text gives
        return dec;
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, kNumericScale);
    if (ec != std::errc() || end - buf > 24) fail(ConversionProblem::OutOfRange);
    std::from_chars(buf, end, dec.value);
    std::int64_t units = 0;
    for (const char* c = buf; c != end; ++c)
        if (*c >= '0' && *c <= '9') units = units * 10 + (*c - '0');
    dec.units = buf[0] == '-' ? -units : units;
    return dec;
}

sql::Value toColumnValue(const com::Variant& value, sql::ColumnType type) {
    if (value.isEmpty() || value.isNull()) return sql::Null{};
    if (value.isText() && value.str().empty()) return sql::Null{};
    switch (type) {
    case sql::ColumnType::Numeric: return numericValue(value);
    case sql::ColumnType::Timestamp: return dateValue(value);
    case sql::ColumnType::Text: return textValue(value);
    case sql::ColumnType::Integer:
    case sql::ColumnType::BigInteger: {
        try {
            return static_cast<std::int64_t>(com::toInt32(value));
        } catch (const com::AutomationError&) {
            fail(ConversionProblem::NotConvertible);
        }
    }
    }
    fail(ConversionProblem::NotConvertible);
}

}  // namespace hostsys
