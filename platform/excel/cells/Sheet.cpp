#include "excel/cells/Sheet.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace cells {

namespace {

// `d` as a whole number of `scale`ths that reads back as exactly `d`, if it fits the
// payload as a signed 28-bit number.
bool scaledFits(double d, double scale, std::uint32_t& payload) {
    constexpr double kLimit = 1 << 27;
    const double scaled = d * scale;
    if (!(scaled > -kLimit && scaled < kLimit)) return false;  // also NaN
    // rint rounds as nearbyint does in the default rounding mode, without saving and
    // restoring the floating-point environment around it.
    const double whole = std::rint(scaled);
    if ((scale == 1 ? whole : whole / scale) != d || (d == 0 && std::signbit(d))) return false;
    payload = static_cast<std::uint32_t>(static_cast<std::int32_t>(whole)) & ((1u << 28) - 1);
    return true;
}

double fromBits(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace

std::uint32_t Sheet::encode(CellKind kind, std::uint32_t lo, std::uint32_t hi) {
    auto code = [](Code c, std::uint32_t payload) { return (static_cast<std::uint32_t>(c) << kPayloadBits) | payload; };
    auto wide = [&](Code c, std::uint64_t bits) {
        if (wide_.size() > kPayloadMask) throw ReadError(ErrorKind::TooLarge, "the sheet holds too many cells");
        wide_.push_back(bits);
        return code(c, static_cast<std::uint32_t>(wide_.size() - 1));
    };
    switch (kind) {
    case CellKind::Empty: return code(kEmpty, 0);
    case CellKind::Boolean: return code(kBoolean, lo ? 1 : 0);
    case CellKind::Error: return code(kError, lo & kPayloadMask);  // one of a few codes near 2000
    case CellKind::Text:
        if (lo <= kPayloadMask) return code(kText, lo);
        // A reader's mark in the top two bits (where the text is to be found), the index
        // itself small.
        if ((lo & ~kPayloadMask) >> kPayloadBits == (lo >> 30) << 2)
            return code(static_cast<Code>(kTextMarked1 + (lo >> 30) - 1), lo & kPayloadMask);
        return wide(kTextWide, lo);
    case CellKind::Number:
    case CellKind::Date: {
        const std::uint64_t bits = (std::uint64_t{hi} << 32) | lo;
        const double d = fromBits(bits);
        std::uint32_t payload;
        if (kind == CellKind::Date)
            return scaledFits(d, 1, payload) ? code(kDateWhole, payload) : wide(kDateWide, bits);
        if (scaledFits(d, 1, payload)) return code(kNumberWhole, payload);
        if (scaledFits(d, 10, payload)) return code(kNumberTenths, payload);
        if (scaledFits(d, 100, payload)) return code(kNumberHundredths, payload);
        return wide(kNumberWide, bits);
    }
    }
    return code(kEmpty, 0);
}

StoredCell Sheet::decode(std::uint32_t row, std::uint32_t column, std::size_t cell) const {
    const std::uint32_t packed = cells_[cell];
    const std::uint32_t payload = packed & kPayloadMask;
    // The payload of a scaled number is signed.
    const auto whole = static_cast<double>(static_cast<std::int32_t>(payload << 4) >> 4);
    auto number = [&](CellKind kind, double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return StoredCell::make(row, column, kind, static_cast<std::uint32_t>(bits),
                                static_cast<std::uint32_t>(bits >> 32));
    };
    switch (static_cast<Code>(packed >> kPayloadBits)) {
    case kEmpty: break;
    case kText: return StoredCell::make(row, column, CellKind::Text, payload, 0);
    case kBoolean: return StoredCell::make(row, column, CellKind::Boolean, payload, 0);
    case kError: return StoredCell::make(row, column, CellKind::Error, payload, 0);
    case kNumberWhole: return number(CellKind::Number, whole);
    case kNumberTenths: return number(CellKind::Number, whole / 10);
    case kNumberHundredths: return number(CellKind::Number, whole / 100);
    case kDateWhole: return number(CellKind::Date, whole);
    case kNumberWide: return number(CellKind::Number, fromBits(wide_[payload]));
    case kDateWide: return number(CellKind::Date, fromBits(wide_[payload]));
    case kTextMarked1:
    case kTextMarked2:
    case kTextMarked3: {
        const std::uint32_t mark = (packed >> kPayloadBits) - kTextMarked1 + 1;
        return StoredCell::make(row, column, CellKind::Text, payload | (mark << 30), 0);
    }
    case kTextWide: return StoredCell::make(row, column, CellKind::Text, static_cast<std::uint32_t>(wide_[payload]), 0);
    }
    return StoredCell::make(row, column, CellKind::Empty, 0, 0);
}

bool Sheet::add(std::uint32_t row, std::uint32_t column, CellKind kind, std::uint32_t lo, std::uint32_t hi) {
    // A cell beyond the grid is ignored, as the spreadsheet does.
    if (row >= maxRows_ || column >= maxColumns_) return false;
    const std::uint64_t position = (std::uint64_t{row} << 16) | column;
    if (loose_.empty() && (cells_.empty() || position > lastPosition_)) {
        append(row, column, kind, lo, hi);
    } else {
        if (loose_.empty()) loosen();
        loose_.push_back(StoredCell::make(row, column, kind, lo, hi));
    }
    lastPosition_ = position;
    return true;
}

void Sheet::append(std::uint32_t row, std::uint32_t column, CellKind kind, std::uint32_t lo, std::uint32_t hi) {
    if (cells_.size() > 0xFFFFFFFEu) throw ReadError(ErrorKind::TooLarge, "the sheet holds too many cells");
    // The row directory starts at the first row stored: a chunk of the rows at the end of a
    // large sheet, read apart, holds no entry for the rows before it.
    if (cells_.empty()) firstRow_ = row;
    const std::uint32_t r = row - firstRow_;
    const bool sameRow = !cells_.empty() && rowCount() == r + 1;
    if (sameRow && !runs_.empty()) {
        Run& last = runs_.back();
        if (last.column + last.count == column && last.count < 0xFFFF) {
            ++last.count;
            cells_.push_back(encode(kind, lo, hi));
            maxColumn_ = std::max(maxColumn_, column);
            return;
        }
    }
    // While every row is one run and no row is skipped, row r is run r and needs no entry;
    // a second run in a row or a row skipped writes the directory out.
    if (oneRunPerRow_ && r != rowCount()) {
        for (std::size_t i = 0; i < runs_.size(); ++i) rows_.push_back(static_cast<std::uint32_t>(i));
        oneRunPerRow_ = false;
    }
    if (!oneRunPerRow_)
        while (rows_.size() <= r) rows_.push_back(static_cast<std::uint32_t>(runs_.size()));
    runs_.push_back({static_cast<std::uint16_t>(column), 1, static_cast<std::uint32_t>(cells_.size())});
    cells_.push_back(encode(kind, lo, hi));
    maxColumn_ = std::max(maxColumn_, column);
}

// The cells so far as a plain list, to be sorted at the end.
void Sheet::loosen() {
    loose_.reserve(cells_.size() + 1);
    for (StoredCell c : Cells(this)) loose_.push_back(c);
    cells_.clear();
    runs_.clear();
    rows_.clear();
    oneRunPerRow_ = true;
    wide_.clear();
}

void Sheet::setText(std::size_t i, std::uint32_t index) {
    assert(i < size() && "stored cell index out of range");
    if (!loose_.empty()) {
        assert(loose_[i].kind() == CellKind::Text);
        loose_[i].lo = index;
        return;
    }
    assert((cells_[i] >> kPayloadBits) == kText);
    cells_[i] = encode(CellKind::Text, index, 0);
}

void Sheet::finish() {
    if (!loose_.empty()) {
        auto byPosition = [](const StoredCell& a, const StoredCell& b) { return a.position() < b.position(); };
        std::stable_sort(loose_.begin(), loose_.end(), byPosition);
        std::vector<StoredCell> cells;
        cells.swap(loose_);
        // Keep the last of equal positions.
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i + 1 < cells.size() && cells[i + 1].position() == cells[i].position()) continue;
            const StoredCell& c = cells[i];
            append(c.row(), c.column(), c.kind(), c.lo, c.hi);
        }
    }
    // Lookups go by row and then by run: every position once, in ascending order.
    lastRow_ = cells_.empty() ? 0 : firstRow_ + static_cast<std::uint32_t>(rowCount());
    lastColumn_ = cells_.empty() ? 0 : maxColumn_ + 1;
}

bool Sheet::find(std::uint32_t row, std::uint32_t column, StoredCell& out) const {
    if (row == 0 || column == 0 || column > maxColumns_) return false;
    const std::uint32_t at = row - 1, c = column - 1;
    if (at < firstRow_ || at - firstRow_ >= rowCount()) return false;
    const std::uint32_t r = at - firstRow_;
    std::size_t from = firstRun(r), to = r + 1 < rowCount() ? firstRun(r + 1) : runs_.size();
    // Most rows are one run; a row of many is searched.
    while (to - from > 4) {
        std::size_t mid = from + (to - from) / 2;
        if (runs_[mid].column <= c)
            from = mid;
        else
            to = mid;
    }
    for (std::size_t k = from; k < to; ++k) {
        const Run& run = runs_[k];
        if (c < run.column) return false;
        if (c < run.column + run.count) {
            out = decode(at, c, run.first + (c - run.column));
            return true;
        }
    }
    return false;
}

StoredCell Sheet::Cells::operator[](std::size_t i) const {
    const Sheet& s = *sheet_;
    assert(i < s.cells_.size());
    // The run holding cell i, then the row holding that run.
    std::size_t lo = 0, hi = s.runs_.size();
    while (hi - lo > 1) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (s.runs_[mid].first <= i)
            lo = mid;
        else
            hi = mid;
    }
    std::size_t rlo = s.oneRunPerRow_ ? lo : 0, rhi = s.oneRunPerRow_ ? lo + 1 : s.rows_.size();
    while (rhi - rlo > 1) {
        std::size_t mid = rlo + (rhi - rlo) / 2;
        if (s.rows_[mid] <= lo)
            rlo = mid;
        else
            rhi = mid;
    }
    const Run& run = s.runs_[lo];
    return s.decode(s.firstRow_ + static_cast<std::uint32_t>(rlo), run.column + static_cast<std::uint32_t>(i - run.first), i);
}

CellValue Sheet::cell(std::uint32_t row, std::uint32_t column) const {
    CellValue v;
    StoredCell c;
    if (!find(row, column, c)) return v;
    v.kind = c.kind();
    switch (v.kind) {
    case CellKind::Number:
    case CellKind::Date: v.number = c.number(); break;
    case CellKind::Text: v.text = pool_->at(c.lo); break;
    case CellKind::Boolean: v.boolean = c.lo != 0; break;
    case CellKind::Error: v.error = static_cast<int>(c.lo); break;
    case CellKind::Empty: break;
    }
    return v;
}

std::string cutSheetName(std::string_view name) {
    // A character is a lead byte and its continuation bytes.
    std::size_t chars = 0, at = 0;
    for (; at < name.size(); ++at)
        if ((static_cast<unsigned char>(name[at]) & 0xC0) != 0x80 && chars++ == kSheetNameChars) break;
    return std::string(name.substr(0, at));
}

}  // namespace cells
