#pragma once
// A value bound to a statement parameter. Each backend writes it in its own way; the
// caller has already converted it to the column's type.
#include <cstdint>
#include <string>
#include <variant>

namespace hostsys::sql {

// A moment with one-second resolution, in local time (the host stores no time zone).
struct Timestamp {
    int year = 1900, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// "YYYY-MM-DD HH:MM:SS", the form both databases read and SQLite's date functions know.
std::string toIsoText(const Timestamp& t);

struct Null {
    friend bool operator==(const Null&, const Null&) = default;
};

// A decimal number already rounded to the column's scale (4 places): `units` is the
// exact value in ten-thousandths (12.5 is 125000), `value` the nearest double to it, for
// backends that store binary. No text is made on the way to either database.
struct Decimal {
    static constexpr int kScale = 4;
    double value = 0;
    std::int64_t units = 0;
    // The exact decimal form, "12.5000".
    std::string text() const;
    friend bool operator==(const Decimal&, const Decimal&) = default;
};

using Value = std::variant<Null, std::int64_t, Decimal, std::string, Timestamp>;

}  // namespace hostsys::sql
