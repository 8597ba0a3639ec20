#include "com/Variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "com/AsciiText.h"
#include "com/AutomationError.h"
#include "com/Locale.h"

namespace com {

namespace {
const char* const kSource = "Automation";

[[noreturn]] void raise(std::int32_t number) { throw AutomationError(number, kSource); }

// Plain numeric text as CDbl reads it in any locale: sign, digits, the locale's decimal
// separator, exponent, surrounding spaces. The importers' locale-aware reading is richer.
bool parsePlainNumber(std::string_view text, double& out) {
    std::string s;
    const std::string& dec = currentLocale().decimalSeparator;
    text = trimSpaces(text);
    if (text.empty()) return false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        // The locale's separator becomes the point that strtod expects: with a comma locale "1,5"
        // is read as 1.5, while "1.5" is refused by the next branch. Group separators are not
        // accepted, so "1,000" fails when the separator is a point.
        if (!dec.empty() && text.compare(k, dec.size(), dec) == 0) {
            s += '.';
            // The loop's own ++k steps over the last byte of the separator.
            k += dec.size() - 1;
        } else if (text[k] == '.' && dec != ".") {
            return false;
        } else {
            char c = text[k];
            if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E' || c == '.')) return false;
            s += c;
        }
    }
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // strtod must consume the whole text, so "1e" or "1-2" fails, and a value that overflows to
    // infinity, such as "1e999", is refused too.
    return end == s.c_str() + s.size() && std::isfinite(out);
}
}  // namespace

ObjectPtr Variant::objectOrNull() const {
    if (type() == VarType::Object) return object();
    return nullptr;
}

// Types must match before values are compared and nothing is converted: an I2 of 1 differs from an
// I4 of 1. Two Nulls are equal here, and an R8 holding NaN does not equal itself.
bool operator==(const Variant& a, const Variant& b) {
    if (a.type_ != b.type_) return false;
    switch (a.type_) {
    case VarType::Empty:
    case VarType::Null: return true;
    case VarType::I2: return a.u_.i2 == b.u_.i2;
    case VarType::I4:
    case VarType::Error: return a.u_.i4 == b.u_.i4;
    case VarType::R8:
    case VarType::Date: return a.u_.r8 == b.u_.r8;
    case VarType::Str: return a.u_.str == b.u_.str;
    case VarType::Bool: return a.u_.b == b.u_.b;
    case VarType::Object: return a.u_.obj == b.u_.obj;
    }
    return false;
}

std::string_view typeName(VarType t) {
    switch (t) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::I2: return "Integer";
    case VarType::I4: return "Long";
    case VarType::R8: return "Double";
    case VarType::Date: return "Date";
    case VarType::Str: return "String";
    case VarType::Bool: return "Boolean";
    case VarType::Error: return "Error";
    case VarType::Object: return "Object";
    }
    return "?";
}

std::string numberToText(double d) {
    // Catches negative zero as well, which the format below would print as "-0".
    if (d == 0) return "0";
    char buf[40];
    // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 prints as 0.3; from
    // 1E+15 upward the exponent form appears.
    std::snprintf(buf, sizeof buf, "%.15G", d);
    std::string s = buf;
    const std::string& dec = currentLocale().decimalSeparator;
    if (dec != ".") {
        auto p = s.find('.');
        if (p != std::string::npos) s.replace(p, 1, dec);
    }
    return s;
}

std::string toText(const Variant& v) {
    switch (v.type()) {
    case VarType::Empty: return {};
    case VarType::Null: raise(err::InvalidUseOfNull);
    case VarType::I2: return std::to_string(v.i2());
    case VarType::I4: return std::to_string(v.i4());
    case VarType::R8: return numberToText(v.r8());
    case VarType::Date: return dateToText(v.dateValue());
    case VarType::Str: return v.str();
    case VarType::Bool: return v.boolValue() ? "True" : "False";
    case VarType::Error:
    case VarType::Object: break;
    }
    raise(err::TypeMismatch);
}

double toDouble(const Variant& v) {
    switch (v.type()) {
    case VarType::Empty: return 0;
    case VarType::Null: raise(err::InvalidUseOfNull);
    case VarType::I2: return v.i2();
    case VarType::I4: return v.i4();
    case VarType::R8: return v.r8();
    case VarType::Date: return v.dateValue();
    // True is -1 as a number, so toInt32 also yields -1 for it.
    case VarType::Bool: return v.boolValue() ? -1 : 0;
    case VarType::Str: {
        double d;
        if (parsePlainNumber(v.str(), d)) return d;
        break;
    }
    case VarType::Error:
    case VarType::Object: break;
    }
    raise(err::TypeMismatch);
}

bool toBool(const Variant& v) {
    switch (v.type()) {
    case VarType::Empty: return false;
    case VarType::Null: raise(err::InvalidUseOfNull);
    case VarType::I2: return v.i2() != 0;
    case VarType::I4: return v.i4() != 0;
    case VarType::R8: return v.r8() != 0;
    case VarType::Date: return v.dateValue() != 0;
    case VarType::Bool: return v.boolValue();
    case VarType::Str: {
        // The words are tried first, then numeric text: "0" is false and "2" is true. Empty or
        // other text ends in TypeMismatch.
        std::string_view s = trimSpaces(v.str());
        if (equalsAsciiNoCase(s, "true") || s == "真") return true;
        if (equalsAsciiNoCase(s, "false") || s == "假") return false;
        double d;
        if (parsePlainNumber(s, d)) return d != 0;
        break;
    }
    case VarType::Error:
    case VarType::Object: break;
    }
    raise(err::TypeMismatch);
}

std::int32_t toInt32(const Variant& v) {
    // Integers, the usual index and count, need no rounding.
    if (v.type() == VarType::I4) return v.i4();
    if (v.type() == VarType::I2) return v.i2();
    double d = toDouble(v);
    double r = std::nearbyint(d);  // the default rounding mode rounds half to even
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
        raise(err::Overflow);
    return static_cast<std::int32_t>(r);
}

}  // namespace com
