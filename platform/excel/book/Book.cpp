#include "excel/book/Book.h"

#include <charconv>
#include <cmath>

#include "com/AsciiText.h"
#include "com/OleDate.h"

namespace book {

Book::Book(Format format) : format_(format), pool_(std::make_unique<cells::StringPool>()) {}

std::unique_ptr<Book> Book::fromXls(std::unique_ptr<const xls::BiffWorkbook> workbook) {
    auto b = std::make_unique<Book>(Format::Xls);
    for (std::size_t i = 0; i < workbook->sheetCount(); ++i) b->sheets_.push_back(&workbook->sheet(i));
    b->xls_ = std::move(workbook);
    return b;
}

long Book::findSheet(const std::string& name) const {
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        if (com::equalsAsciiNoCase(sheets_[i]->name(), name)) return static_cast<long>(i);
    return -1;
}

cells::Sheet& Book::addSheet(std::string name) {
    own_.push_back(std::make_unique<cells::Sheet>(std::move(name), pool_.get(), maxRows(), maxColumns()));
    sheets_.push_back(own_.back().get());
    return *own_.back();
}

int errorCodeOfText(std::string_view t) {
    static const struct {
        std::string_view text;
        int code;
    } kErrors[] = {{"#NULL!", 2000}, {"#DIV/0!", 2007}, {"#VALUE!", 2015},       {"#REF!", 2023},   {"#NAME?", 2029},
                   {"#NUM!", 2036},  {"#N/A", 2042},    {"#GETTING_DATA", 2043}, {"#SPILL!", 2045}, {"#CALC!", 2050}};
    for (const auto& e : kErrors)
        if (com::equalsAsciiNoCase(t, e.text)) return e.code;
    return 0;
}

namespace {
// Reads exactly n characters as a number and moves at past them; on failure at stays put. "6-" is
// thus not accepted as a two-digit month.
bool digits(std::string_view s, std::size_t& at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    auto r = std::from_chars(s.data() + at, s.data() + at + n, out);
    if (r.ec != std::errc() || r.ptr != s.data() + at + n) return false;
    at += n;
    return true;
}
bool timeOfDay(std::string_view s, std::size_t& at, double& fraction) {
    int h, m, sec = 0;
    if (!digits(s, at, 2, h) || at >= s.size() || s[at++] != ':' || !digits(s, at, 2, m)) return false;
    double frac = 0;
    if (at < s.size() && s[at] == ':') {
        ++at;
        if (!digits(s, at, 2, sec)) return false;
        if (at < s.size() && s[at] == '.') {
            std::size_t from = at;
            ++at;
            while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
            // The parse starts at the point itself, so ".25" gives 0.25; a lone point leaves frac
            // at 0.
            std::from_chars(s.data() + from, s.data() + at, frac);
        }
    }
    if (h > 24 || m > 59 || sec > 59) return false;
    // 08:15:00 is 29700 / 86400 = 0.34375 of a day.
    fraction = (h * 3600.0 + m * 60.0 + sec + frac) / 86400.0;
    // A zone suffix (Z, +08:00) is dropped: the spreadsheet keeps wall-clock time.
    return true;
}
}  // namespace

bool isoToOleDate(std::string_view s, double& ole) {
    std::size_t at = 0;
    double fraction = 0;
    if (s.size() >= 5 && s[2] == ':') {
        if (!timeOfDay(s, at, fraction)) return false;
        ole = fraction;
        return true;
    }
    int y, mo, d;
    if (!digits(s, at, 4, y) || at >= s.size() || s[at++] != '-' || !digits(s, at, 2, mo) || at >= s.size() ||
        s[at++] != '-' || !digits(s, at, 2, d))
        return false;
    if (at < s.size() && (s[at] == 'T' || s[at] == ' ')) {
        ++at;
        if (!timeOfDay(s, at, fraction)) return false;
    }
    auto day = com::makeOleDate(y, mo, d);
    if (!day) return false;
    ole = *day + fraction;
    return true;
}

}  // namespace book
