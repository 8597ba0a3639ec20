#include "Sheet.h"

#include <algorithm>
#include <cstring>

namespace xls {

void Sheet::add(std::uint16_t row, std::uint16_t column, CellKind kind, std::uint32_t lo, std::uint32_t hi) {
    // The format has 256 columns; a record beyond them is ignored, as the spreadsheet does.
    if (column > 0xFF) return;
    cells_.push_back({(std::uint32_t{row} << 16) | (std::uint32_t{column} << 8) | static_cast<std::uint32_t>(kind),
                      lo, hi});
}

void Sheet::addNumber(std::uint16_t row, std::uint16_t column, CellKind kind, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    add(row, column, kind, static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32));
}

void Sheet::finish() {
    auto byPosition = [](const StoredCell& a, const StoredCell& b) { return a.position() < b.position(); };
    if (!std::is_sorted(cells_.begin(), cells_.end(), byPosition))
        std::stable_sort(cells_.begin(), cells_.end(), byPosition);
    // Keep the last of equal positions.
    std::size_t out = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (i + 1 < cells_.size() && cells_[i + 1].position() == cells_[i].position()) continue;
        cells_[out++] = cells_[i];
    }
    cells_.resize(out);
    cells_.shrink_to_fit();
    lastRow_ = lastColumn_ = 0;
    for (const StoredCell& c : cells_) {
        lastRow_ = std::max(lastRow_, (c.key >> 16) + 1);
        lastColumn_ = std::max(lastColumn_, ((c.key >> 8) & 0xFF) + 1);
    }
}

CellValue Sheet::cell(std::uint32_t row, std::uint32_t column) const {
    CellValue v;
    if (row == 0 || column == 0 || row > 65536 || column > 256 || cells_.empty()) return v;
    std::uint32_t pos = ((row - 1) << 8) | (column - 1);
    std::size_t i;
    // Scans go cell by cell along a row: try the last hit and its successor first.
    if (hint_ < cells_.size() && cells_[hint_].position() == pos) {
        i = hint_;
    } else if (hint_ + 1 < cells_.size() && cells_[hint_ + 1].position() == pos) {
        i = hint_ + 1;
    } else if (hint_ < cells_.size() && cells_[hint_].position() < pos &&
               (hint_ + 1 == cells_.size() || cells_[hint_ + 1].position() > pos)) {
        return v;  // a gap just after the last hit
    } else {
        auto it = std::lower_bound(cells_.begin(), cells_.end(), pos,
                                   [](const StoredCell& c, std::uint32_t p) { return c.position() < p; });
        if (it == cells_.end() || it->position() != pos) {
            // Remember where a miss fell so the next probe of the scan starts there.
            hint_ = it == cells_.begin() ? 0 : static_cast<std::size_t>(it - cells_.begin()) - 1;
            return v;
        }
        i = static_cast<std::size_t>(it - cells_.begin());
    }
    hint_ = i;
    const StoredCell& c = cells_[i];
    v.kind = c.kind();
    switch (v.kind) {
    case CellKind::Number:
    case CellKind::Date: {
        std::uint64_t bits = (std::uint64_t{c.hi} << 32) | c.lo;
        std::memcpy(&v.number, &bits, sizeof bits);
        break;
    }
    case CellKind::Text: v.text = pool_->at(c.lo); break;
    case CellKind::Boolean: v.boolean = c.lo != 0; break;
    case CellKind::Error: v.error = static_cast<int>(c.lo); break;
    case CellKind::Empty: break;
    }
    return v;
}

}  // namespace xls
