#include "com/Locale.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "com/AsciiText.h"
#include "com/OleDate.h"

// What the readers accept, by locale (surrounding spaces are always allowed).
//
// Numbers: optional sign "+"/"-" (before or after the currency sign) or accounting
// parentheses; digits, group separators only in the integer part and only between
// groups of three digits; one decimal separator (a leading or trailing one too: ".5",
// "5."); an optional exponent (e/E, optional sign, digits); an optional currency sign
// before or after the number, a space between them allowed.
//
//   locale  decimal  group               currency    accepted, for example
//   en_US   .        ,                   $           1,234.5   -$1,234.50   ($12.00)   1.5E3
//   en_GB   .        ,                   £           £1,234.50   -0.5
//   zh_CN   .        ,                   ¥ ￥        ￥1,234.50   ¥-12.5   1e-3
//   zh_TW   .        ,                   $ NT$       NT$1,200
//   ja_JP   .        ,                   ￥ ¥        ￥1,200
//   de_DE   ,        .                   €           1.234,5 €   -0,5
//   fr_FR   ,        U+202F U+00A0 " "   €           1 234,5 €
//   rejected everywhere: "", "1,2" where "," groups, "12.5" where "." groups, "1..2",
//   "12abc", "0x10", "50%", "1e999" (out of range), two signs, two currency signs.
//
// Dates (a time may follow after a space, or after "T" following a year-first date):
//   everywhere   2005-6-30  2005/6/30  2005.6.30 (four-digit year first)   2005年6月30日
//   en_US        6/30/2005  6-30-05                       Jun 30, 2005  30-Jun-2005
//   en_GB        30/6/2005  30-6-05                       30 June 2005  June 30 2005
//   de_DE        30.6.2005  30/6/05  30-6-2005
//   fr_FR        30/6/2005  30-6-05
//   zh_CN zh_TW ja_JP   05/6/30 (two-digit year first as well)
//   two-digit years: 00-29 are 2000-2029, 30-99 are 1930-1999.
//   rejected: a date without a year (6/30), a day that does not exist (2005-2-29), a
//   year outside 100..9999, mixed separators (2005-6/30), a four-digit year last in a
//   year-first locale (30/6/2005 in zh_CN), a lone number.
// Times: H:mm, H:mm:ss, H:mm:ss.fff; 0-23 hours, or 1-12 with the locale's AM/PM
//   designator or "AM"/"PM" (any case), before or after the time: 9:05 PM, 下午3:20.
//
// A locale name the table does not know gives the en_US conventions.

namespace com {

namespace {

LocaleInfo& slot() {
    static LocaleInfo info = localeFromEnvironment();
    return info;
}

// --- built-in table -------------------------------------------------------------

const std::array<std::string, 12> kEnglishMonths = {"January",   "February", "March",    "April",
                                                    "May",       "June",     "July",     "August",
                                                    "September", "October",  "November", "December"};
const std::array<std::string, 12> kEnglishMonthAbbr = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

LocaleInfo makeEnUS() {
    LocaleInfo l;  // the defaults are en_US
    l.monthNames = kEnglishMonths;
    l.monthAbbreviations = kEnglishMonthAbbr;
    return l;
}

LocaleInfo makeEnGB() {
    LocaleInfo l = makeEnUS();
    l.name = "en_GB";
    l.currencySymbol = "£";
    l.dateOrder = DateOrder::DMY;
    l.amDesignator = "am";
    l.pmDesignator = "pm";
    l.twelveHourClock = false;
    return l;
}

LocaleInfo makeChinese(std::string name) {
    LocaleInfo l;
    l.name = std::move(name);
    l.dateOrder = DateOrder::YMD;
    l.dateSeparator = "/";
    l.amDesignator = "上午";
    l.pmDesignator = "下午";
    l.twelveHourClock = false;
    return l;
}

LocaleInfo makeZhCN() {
    LocaleInfo l = makeChinese("zh_CN");
    l.currencySymbol = "¥";
    l.otherCurrencySymbols = {"￥"};
    return l;
}

LocaleInfo makeZhTW() {
    LocaleInfo l = makeChinese("zh_TW");
    l.currencySymbol = "$";
    l.otherCurrencySymbols = {"NT$"};
    l.twelveHourClock = true;
    return l;
}

LocaleInfo makeJaJP() {
    LocaleInfo l = makeChinese("ja_JP");
    l.currencySymbol = "￥";
    l.otherCurrencySymbols = {"¥"};
    l.amDesignator = "午前";
    l.pmDesignator = "午後";
    return l;
}

LocaleInfo makeDeDE() {
    LocaleInfo l;
    l.name = "de_DE";
    l.decimalSeparator = ",";
    l.groupSeparator = ".";
    l.currencySymbol = "€";
    l.dateOrder = DateOrder::DMY;
    l.dateSeparator = ".";
    l.twelveHourClock = false;
    return l;
}

LocaleInfo makeFrFR() {
    LocaleInfo l;
    l.name = "fr_FR";
    l.decimalSeparator = ",";
    l.groupSeparator = "\u202F";
    l.currencySymbol = "€";
    l.dateOrder = DateOrder::DMY;
    l.dateSeparator = "/";
    l.twelveHourClock = false;
    return l;
}

struct TableEntry {
    const char* name;
    LocaleInfo (*make)();
};
constexpr TableEntry kTable[] = {
    {"en_US", makeEnUS}, {"en_GB", makeEnGB}, {"zh_CN", makeZhCN}, {"zh_TW", makeZhTW},
    {"ja_JP", makeJaJP}, {"de_DE", makeDeDE}, {"fr_FR", makeFrFR},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWith(std::string_view s, std::string_view p) { return !p.empty() && s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
    return !p.empty() && s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// --- numbers --------------------------------------------------------------------

bool isSpaceLike(std::string_view sep) { return sep == " " || sep == "\u00A0" || sep == "\u202F"; }

// Length of the group separator at the start of s, or 0.
std::size_t groupSeparatorAt(std::string_view s, const LocaleInfo& loc) {
    const std::string& g = loc.groupSeparator;
    if (g.empty()) return 0;
    if (isSpaceLike(g)) {
        for (std::string_view alt : {std::string_view(" "), std::string_view("\u00A0"), std::string_view("\u202F")})
            if (startsWith(s, alt)) return alt.size();
        return 0;
    }
    return startsWith(s, g) ? g.size() : 0;
}

// Length of a currency sign at the start (or end) of s, or 0. Longer signs first, so
// that "NT$" is not read as "$" with "NT" left over.
std::size_t currencyAt(std::string_view s, const LocaleInfo& loc, bool atEnd) {
    std::size_t best = 0;
    auto consider = [&](std::string_view sym) {
        if (sym.size() > best && (atEnd ? endsWith(s, sym) : startsWith(s, sym))) best = sym.size();
    };
    consider(loc.currencySymbol);
    for (const std::string& sym : loc.otherCurrencySymbols) consider(sym);
    return best;
}

// A small buffer for the plain ASCII form handed to from_chars; numbers longer than
// it go to the heap.
class AsciiBuffer {
public:
    void push(char c) {
        if (heap_.empty() && size_ < sizeof local_) {
            local_[size_++] = c;
            return;
        }
        if (heap_.empty()) heap_.assign(local_, size_);
        heap_.push_back(c);
    }
    const char* data() const { return heap_.empty() ? local_ : heap_.data(); }
    std::size_t size() const { return heap_.empty() ? size_ : heap_.size(); }

private:
    char local_[96];
    std::size_t size_ = 0;
    std::string heap_;
};

// The number body: digits, groups, decimal separator, exponent. Returns the length
// consumed (0 when there is no number at the start) and fills the ASCII form.
std::size_t scanNumberBody(std::string_view s, const LocaleInfo& loc, AsciiBuffer& out) {
    std::size_t i = 0;
    std::size_t intDigits = 0;  // digits in the current integer group
    bool grouped = false;
    std::size_t mantissaDigits = 0;
    while (i < s.size()) {
        if (isDigit(s[i])) {
            out.push(s[i]);
            ++i;
            ++intDigits;
            ++mantissaDigits;
            continue;
        }
        std::size_t g = groupSeparatorAt(s.substr(i), loc);
        if (g == 0) break;
        // A separator needs a group of 1-3 digits before it (exactly 3 after the first)
        // and exactly three digits after it.
        std::size_t j = i + g, k = j;
        while (k < s.size() && isDigit(s[k])) ++k;
        if (k == j) break;  // not a separator: "1 234 €" leaves " €" for the currency
        if (intDigits == 0 || intDigits > 3 || (grouped && intDigits != 3)) return 0;
        if (k - j < 3) return 0;
        grouped = true;
        intDigits = 0;
        i = j;
    }
    if (grouped && intDigits != 3) return 0;
    const std::string& dec = loc.decimalSeparator;
    if (!dec.empty() && startsWith(s.substr(i), dec)) {
        out.push('.');
        i += dec.size();
        while (i < s.size() && isDigit(s[i])) {
            out.push(s[i]);
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        bool sign = j < s.size() && (s[j] == '+' || s[j] == '-');
        std::size_t k = sign ? j + 1 : j;
        std::size_t digits = 0;
        while (k + digits < s.size() && isDigit(s[k + digits])) ++digits;
        if (digits == 0) return 0;  // "1e" is not a number
        out.push('e');
        if (sign && s[j] == '-') out.push('-');
        for (std::size_t d = 0; d < digits; ++d) out.push(s[k + d]);
        i = k + digits;
    }
    return i;
}

// --- dates ----------------------------------------------------------------------

struct Ymd {
    int year, month, day;
};

struct Hms {
    int hour, minute;
    double second;
};

// Digits only, 1 to maxLen of them.
std::optional<int> readNumber(std::string_view s, std::size_t maxLen) {
    if (s.empty() || s.size() > maxLen) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (!isDigit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

int expandYear(int y, std::size_t digits) {
    if (digits == 2) return y < 30 ? 2000 + y : 1900 + y;
    return y;
}

bool validDate(const Ymd& d) { return makeOleDate(d.year, d.month, d.day).has_value(); }

// 2005年6月30日
std::optional<Ymd> parseChineseDate(std::string_view s) {
    static const std::string_view kYear = "年", kMonth = "月", kDay = "日";
    auto y = s.find(kYear);
    if (y == std::string_view::npos) return std::nullopt;
    auto m = s.find(kMonth, y);
    if (m == std::string_view::npos || !endsWith(s, kDay)) return std::nullopt;
    auto yy = readNumber(s.substr(0, y), 4);
    auto mm = readNumber(s.substr(y + kYear.size(), m - y - kYear.size()), 2);
    auto dd = readNumber(s.substr(m + kMonth.size(), s.size() - kDay.size() - m - kMonth.size()), 2);
    if (!yy || !mm || !dd || y != 4) return std::nullopt;
    return Ymd{*yy, *mm, *dd};
}

// Three groups of digits with one separator between them.
std::optional<Ymd> parseNumericDate(std::string_view s, const LocaleInfo& loc) {
    std::size_t a = 0;
    while (a < s.size() && isDigit(s[a])) ++a;
    if (a == 0 || a == s.size()) return std::nullopt;
    char sep = s[a];
    std::size_t b = s.find(sep, a + 1);
    if (b == std::string_view::npos) return std::nullopt;
    std::string_view p1 = s.substr(0, a), p2 = s.substr(a + 1, b - a - 1), p3 = s.substr(b + 1);
    bool localeSep = loc.dateSeparator.size() == 1 && loc.dateSeparator[0] == sep;
    bool commonSep = sep == '/' || sep == '-';
    if (p1.size() == 4) {  // year first reads the same everywhere
        if (!(commonSep || localeSep || sep == '.')) return std::nullopt;
        auto y = readNumber(p1, 4), m = readNumber(p2, 2), d = readNumber(p3, 2);
        if (!y || !m || !d) return std::nullopt;
        return Ymd{*y, *m, *d};
    }
    if (!(commonSep || localeSep)) return std::nullopt;
    std::string_view ys, ms, ds;
    switch (loc.dateOrder) {
    case DateOrder::MDY:
        ms = p1;
        ds = p2;
        ys = p3;
        break;
    case DateOrder::DMY:
        ds = p1;
        ms = p2;
        ys = p3;
        break;
    case DateOrder::YMD:
        ys = p1;
        ms = p2;
        ds = p3;
        break;
    }
    if (ys.size() != 2 && ys.size() != 4) return std::nullopt;
    auto y = readNumber(ys, 4), m = readNumber(ms, 2), d = readNumber(ds, 2);
    if (!y || !m || !d) return std::nullopt;
    return Ymd{expandYear(*y, ys.size()), *m, *d};
}

// What splits a date into its words. No accepted date has more than three words: a
// numeric date is three groups of digits, a Chinese one a single word, a named-month one
// three words.
bool isDateWordBreak(char c) { return c == ' ' || c == ',' || c == '-' || c == '/' || c == '.'; }

int monthByName(std::string_view word, const LocaleInfo& loc) {
    for (int i = 0; i < 12; ++i) {
        const std::string& full = loc.monthNames[static_cast<std::size_t>(i)];
        const std::string& abbr = loc.monthAbbreviations[static_cast<std::size_t>(i)];
        if ((!full.empty() && equalsAsciiNoCase(word, full)) || (!abbr.empty() && equalsAsciiNoCase(word, abbr))) return i + 1;
    }
    return 0;
}

// 30-Jun-2005, 30 June 2005, Jun 30, 2005, June 30 2005.
std::optional<Ymd> parseNamedMonthDate(std::string_view s, const LocaleInfo& loc) {
    if (loc.monthNames[0].empty() && loc.monthAbbreviations[0].empty()) return std::nullopt;
    std::string_view parts[3];
    std::size_t count = 0, i = 0;
    auto isSep = isDateWordBreak;
    while (i < s.size()) {
        while (i < s.size() && isSep(s[i])) ++i;
        std::size_t j = i;
        while (j < s.size() && !isSep(s[j])) ++j;
        if (j > i) {
            if (count == 3) return std::nullopt;
            parts[count++] = s.substr(i, j - i);
        }
        i = j;
    }
    if (count != 3) return std::nullopt;
    int month = 0;
    std::string_view nums[2];
    std::size_t n = 0;
    for (std::string_view p : parts) {
        int m = monthByName(p, loc);
        if (m != 0 && month == 0) {
            month = m;
        } else if (readNumber(p, 4)) {
            if (n == 2) return std::nullopt;
            nums[n++] = p;
        } else {
            return std::nullopt;
        }
    }
    if (month == 0 || n != 2) return std::nullopt;
    // The four-digit number is the year; with two short numbers the last one is.
    std::size_t yi = nums[0].size() > 2 ? 0 : 1;
    std::string_view ys = nums[yi], ds = nums[1 - yi];
    if ((ys.size() != 2 && ys.size() != 4) || ds.size() > 2) return std::nullopt;
    return Ymd{expandYear(*readNumber(ys, 4), ys.size()), month, *readNumber(ds, 2)};
}

std::optional<Ymd> parseDatePart(std::string_view s, const LocaleInfo& loc) {
    if (s.empty()) return std::nullopt;
    std::optional<Ymd> d = parseNumericDate(s, loc);
    if (!d) d = parseChineseDate(s);
    if (!d) d = parseNamedMonthDate(s, loc);
    if (d && !validDate(*d)) return std::nullopt;
    return d;
}

std::optional<Hms> parseTimePart(std::string_view s, const LocaleInfo& loc) {
    s = trimSpaces(s);
    // The designator, before or after the time.
    int half = 0;  // 1 AM, 2 PM
    auto strip = [&](std::string_view des, int which) {
        if (half != 0 || des.empty()) return;
        if (s.size() > des.size() && equalsAsciiNoCase(s.substr(0, des.size()), des) &&
            (isDigit(s[des.size()]) || s[des.size()] == ' ')) {
            s = trimSpaces(s.substr(des.size()));
            half = which;
        } else if (s.size() > des.size() && equalsAsciiNoCase(s.substr(s.size() - des.size()), des)) {
            std::string_view rest = s.substr(0, s.size() - des.size());
            if (!rest.empty() && (isDigit(rest.back()) || rest.back() == ' ')) {
                s = trimSpaces(rest);
                half = which;
            }
        }
    };
    strip(loc.amDesignator, 1);
    strip(loc.pmDesignator, 2);
    strip("AM", 1);
    strip("PM", 2);
    std::size_t c1 = s.find(':');
    if (c1 == std::string_view::npos) return std::nullopt;
    auto h = readNumber(s.substr(0, c1), 2);
    std::string_view rest = s.substr(c1 + 1);
    std::size_t c2 = rest.find(':');
    auto m = readNumber(rest.substr(0, c2 == std::string_view::npos ? rest.size() : c2), 2);
    if (!h || !m || *m > 59) return std::nullopt;
    double sec = 0;
    if (c2 != std::string_view::npos) {
        std::string_view ss = rest.substr(c2 + 1);
        std::size_t dot = ss.find_first_of(".,");
        auto whole = readNumber(ss.substr(0, dot == std::string_view::npos ? ss.size() : dot), 2);
        if (!whole || *whole > 59) return std::nullopt;
        sec = *whole;
        if (dot != std::string_view::npos) {
            std::string_view frac = ss.substr(dot + 1);
            if (frac.empty() || frac.size() > 9 || !readNumber(frac, 9)) return std::nullopt;
            sec += *readNumber(frac, 9) / std::pow(10.0, static_cast<double>(frac.size()));
            if (sec >= 60) return std::nullopt;
        }
    }
    int hour = *h;
    if (half != 0) {
        if (hour < 1 || hour > 12) return std::nullopt;
        hour = hour % 12 + (half == 2 ? 12 : 0);
    } else if (hour > 23) {
        return std::nullopt;
    }
    return Hms{hour, *m, sec};
}

// Whether a time can start s: a time starts with its hour or with a designator.
bool mayStartTime(std::string_view s, const LocaleInfo& loc) {
    if (!s.empty() && isDigit(s.front())) return true;
    for (std::string_view des : {std::string_view(loc.amDesignator), std::string_view(loc.pmDesignator),
                                 std::string_view("AM"), std::string_view("PM")})
        if (!des.empty() && s.size() > des.size() && equalsAsciiNoCase(s.substr(0, des.size()), des)) return true;
    return false;
}

std::optional<double> combine(const std::optional<Ymd>& d, const std::optional<Hms>& t) {
    Ymd day = d ? *d : Ymd{1899, 12, 30};
    Hms time = t ? *t : Hms{0, 0, 0};
    return makeOleDate(day.year, day.month, day.day, time.hour, time.minute, time.second);
}

std::string canonicalName(std::string_view name) {
    std::size_t cut = name.find_first_of(".@");
    if (cut != std::string_view::npos) name = name.substr(0, cut);
    std::string out;
    bool country = false;
    for (char c : name) {
        if (c == '-' || c == '_') {
            country = true;
            out += '_';
        } else {
            out += country ? asciiUpper(c) : asciiLower(c);
        }
    }
    return out;
}

}  // namespace

const LocaleInfo& currentLocale() { return slot(); }
void setCurrentLocale(LocaleInfo info) { slot() = std::move(info); }

std::string dateToText(double oleDate) {
    const LocaleInfo& loc = currentLocale();
    DateParts p = splitOleDate(oleDate);
    char buf[64];
    std::string out;
    bool hasDay = std::floor(oleDate) != 0.0;
    bool hasTime = p.hour != 0 || p.minute != 0 || p.second != 0;
    if (hasDay || !hasTime) {
        const std::string& s = loc.dateSeparator;
        switch (loc.dateOrder) {
        case DateOrder::YMD:
            std::snprintf(buf, sizeof buf, "%d%s%d%s%d", p.year, s.c_str(), p.month, s.c_str(), p.day);
            break;
        case DateOrder::DMY:
            std::snprintf(buf, sizeof buf, "%d%s%d%s%d", p.day, s.c_str(), p.month, s.c_str(), p.year);
            break;
        case DateOrder::MDY:
            std::snprintf(buf, sizeof buf, "%d%s%d%s%d", p.month, s.c_str(), p.day, s.c_str(), p.year);
            break;
        }
        out = buf;
    }
    if (hasTime) {
        if (!out.empty()) out += ' ';
        if (loc.twelveHourClock) {
            int h = p.hour % 12 == 0 ? 12 : p.hour % 12;
            std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h, p.minute, p.second,
                          (p.hour < 12 ? loc.amDesignator : loc.pmDesignator).c_str());
        } else {
            std::snprintf(buf, sizeof buf, "%d:%02d:%02d", p.hour, p.minute, p.second);
        }
        out += buf;
    }
    return out;
}

std::optional<LocaleInfo> builtInLocale(std::string_view name) {
    std::string canon = canonicalName(name);
    if (canon == "c" || canon == "posix") return makeEnUS();
    for (const TableEntry& e : kTable)
        if (canon == e.name) return e.make();
    if (canon.find('_') == std::string::npos && !canon.empty()) {
        // A bare language: its first country in the table.
        for (const TableEntry& e : kTable)
            if (std::string_view(e.name).substr(0, canon.size() + 1) == canon + "_") return e.make();
    }
    return std::nullopt;
}

LocaleInfo localeByName(std::string_view name) {
    if (auto l = builtInLocale(name)) return *l;
    return makeEnUS();
}

std::string environmentLocaleName(LocaleCategory category) {
    for (const char* var : {"LC_ALL", category == LocaleCategory::Numeric ? "LC_NUMERIC" : "LC_TIME", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return {};
}

LocaleInfo combineLocales(const LocaleInfo& numbers, const LocaleInfo& dates) {
    LocaleInfo out = dates;
    out.name = numbers.name;
    out.decimalSeparator = numbers.decimalSeparator;
    out.groupSeparator = numbers.groupSeparator;
    out.currencySymbol = numbers.currencySymbol;
    out.otherCurrencySymbols = numbers.otherCurrencySymbols;
    return out;
}

LocaleInfo localeFromEnvironment() {
    return combineLocales(localeByName(environmentLocaleName(LocaleCategory::Numeric)),
                          localeByName(environmentLocaleName(LocaleCategory::Time)));
}

std::optional<double> parseNumber(std::string_view text, const LocaleInfo& loc) {
    std::string_view s = trimSpaces(text);
    bool negative = false;
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
        negative = true;
        s = trimSpaces(s.substr(1, s.size() - 2));
    }
    bool signSeen = false, currencySeen = false;
    auto takeSign = [&] {
        if (!signSeen && !s.empty() && (s.front() == '+' || s.front() == '-')) {
            if (negative) return false;  // "(-5)" is not a number
            negative = s.front() == '-';
            signSeen = true;
            s.remove_prefix(1);
        }
        return true;
    };
    if (!takeSign()) return std::nullopt;
    if (std::size_t c = currencyAt(s, loc, false)) {
        currencySeen = true;
        s = trimSpaces(s.substr(c));
        if (!takeSign()) return std::nullopt;
    }
    AsciiBuffer ascii;
    if (negative) ascii.push('-');
    std::size_t used = scanNumberBody(s, loc, ascii);
    if (used == 0) return std::nullopt;
    s = trimSpaces(s.substr(used));
    if (!s.empty()) {
        std::size_t c = currencySeen ? 0 : currencyAt(s, loc, true);
        if (c != s.size()) return std::nullopt;
    }
    double value = 0;
    auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> parseDate(std::string_view text, const LocaleInfo& loc) {
    std::string_view s = trimSpaces(text);
    if (s.empty()) return std::nullopt;
    if (auto d = parseDatePart(s, loc)) return combine(d, std::nullopt);
    if (auto t = parseTimePart(s, loc)) return combine(std::nullopt, t);
    // A date and a time, the date being the left side and a run of spaces the border. Both
    // sides are read without their spaces, so each run is tried once; a date has at most
    // three words, so the borders end where a fourth word starts; and only a border that a
    // time can follow (a digit or a designator) is tried. A long text is read in one pass.
    std::size_t words = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != ' ') {
            if (!isDateWordBreak(s[i]) && (i == 0 || isDateWordBreak(s[i - 1])) && ++words > 3) break;
            ++i;
            continue;
        }
        std::size_t p = i;
        while (s[i] == ' ') ++i;  // s ends in no space
        std::string_view right = s.substr(i);
        if (!mayStartTime(right, loc)) continue;
        auto d = parseDatePart(trimSpaces(s.substr(0, p)), loc);
        if (!d) continue;
        if (auto t = parseTimePart(right, loc)) return combine(d, t);
    }
    // ISO: 2005-06-30T12:30:00
    std::size_t t = s.find('T');
    if (t == 10 && s[4] == '-') {
        auto d = parseDatePart(s.substr(0, t), loc);
        auto tm = parseTimePart(s.substr(t + 1), loc);
        if (d && tm) return combine(d, tm);
    }
    return std::nullopt;
}

}  // namespace com
