#include "hostsys/sql/Value.h"

namespace hostsys::sql {

namespace {
// Writes v as exactly `width` decimal digits (values are already in range).
char* digits(char* out, int v, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return out + width;
}
}  // namespace

// Every date column value passes here, so it is written by hand, not by printf.
std::string toIsoText(const Timestamp& t) {
    char buf[19];
    char* p = digits(buf, t.year, 4);
    *p++ = '-';
    p = digits(p, t.month, 2);
    *p++ = '-';
    p = digits(p, t.day, 2);
    *p++ = ' ';
    p = digits(p, t.hour, 2);
    *p++ = ':';
    p = digits(p, t.minute, 2);
    *p++ = ':';
    p = digits(p, t.second, 2);
    return std::string(buf, static_cast<std::size_t>(p - buf));
}

std::string Decimal::text() const {
    // |units| < 10^18 (the columns hold |value| < 10^14), so negation cannot overflow.
    std::uint64_t u = units < 0 ? static_cast<std::uint64_t>(-units) : static_cast<std::uint64_t>(units);
    char buf[32];
    char* end = buf + sizeof buf;
    char* p = end;
    for (int i = 0; i < kScale; ++i) {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    }
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (units < 0) *--p = '-';
    return std::string(p, static_cast<std::size_t>(end - p));
}

}  // namespace hostsys::sql
