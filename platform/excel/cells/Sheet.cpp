#include "excel/cells/Sheet.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "excel/cells/LargeBlock.h"

namespace cells {

void* allocateCellBlock(std::size_t bytes, bool ownBlock) {
    if (ownBlock && bytes >= kLargeBlock) return mapLargeBlock(bytes);
    return ::operator new(bytes);
}

void freeCellBlock(void* p, std::size_t bytes, bool ownBlock) {
    if (ownBlock && bytes >= kLargeBlock)
        unmapLargeBlock(p, bytes);
    else
        ::operator delete(p);
}

void Sheet::reserve(std::size_t n) {
    if (cells_.capacity() == 0) {
        CellArray sized{CellAllocator<StoredCell>(true)};
        sized.reserve(n);
        cells_ = std::move(sized);
    } else {
        cells_.reserve(n);
    }
}

void Sheet::finish() {
    // Writers emit cells in order nearly always: one pass checks that and finds the extent.
    bool strictlyIncreasing = true;
    std::uint32_t maxRow = 0, maxColumn = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        std::uint64_t p = cells_[i].position();
        if (i > 0 && p <= cells_[i - 1].position()) strictlyIncreasing = false;
        maxRow = std::max(maxRow, cells_[i].row());
        maxColumn = std::max(maxColumn, cells_[i].column());
    }
    if (!strictlyIncreasing) {
        auto byPosition = [](const StoredCell& a, const StoredCell& b) { return a.position() < b.position(); };
        std::stable_sort(cells_.begin(), cells_.end(), byPosition);
        // Keep the last of equal positions.
        std::size_t out = 0;
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            if (i + 1 < cells_.size() && cells_[i + 1].position() == cells_[i].position()) continue;
            cells_[out++] = cells_[i];
        }
        cells_.resize(out);
    }
    // The array keeps its capacity: the unused part was never touched, so it holds
    // address space but no memory, and shrinking would copy the whole array.
    // Lookups are binary searches: they need every position once, in ascending order.
    assert(std::adjacent_find(cells_.begin(), cells_.end(), [](const StoredCell& a, const StoredCell& b) {
               return a.position() >= b.position();
           }) == cells_.end());
    lastRow_ = cells_.empty() ? 0 : maxRow + 1;
    lastColumn_ = cells_.empty() ? 0 : maxColumn + 1;
}

const StoredCell* Sheet::find(std::uint32_t row, std::uint32_t column) const {
    if (row == 0 || column == 0 || row > maxRows_ || column > maxColumns_ || cells_.empty()) return nullptr;
    std::uint64_t pos = (std::uint64_t{row - 1} << 16) | (column - 1);
    std::size_t i;
    // Scans go cell by cell along a row: try the successor of the last hit, and the
    // last hit itself, first.
    if (hint_ + 1 < cells_.size() && cells_[hint_ + 1].position() == pos) {
        i = hint_ + 1;
    } else if (hint_ < cells_.size() && cells_[hint_].position() == pos) {
        i = hint_;
    } else if (hint_ < cells_.size() && cells_[hint_].position() < pos &&
               (hint_ + 1 == cells_.size() || cells_[hint_ + 1].position() > pos)) {
        return nullptr;  // a gap just after the last hit
    } else {
        auto it = std::lower_bound(cells_.begin(), cells_.end(), pos,
                                   [](const StoredCell& c, std::uint64_t p) { return c.position() < p; });
        if (it == cells_.end() || it->position() != pos) {
            // Remember where a miss fell so the next probe of the scan starts there.
            hint_ = it == cells_.begin() ? 0 : static_cast<std::size_t>(it - cells_.begin()) - 1;
            return nullptr;
        }
        i = static_cast<std::size_t>(it - cells_.begin());
    }
    hint_ = i;
    return &cells_[i];
}

CellValue Sheet::cell(std::uint32_t row, std::uint32_t column) const {
    CellValue v;
    const StoredCell* c = find(row, column);
    if (!c) return v;
    v.kind = c->kind();
    switch (v.kind) {
    case CellKind::Number:
    case CellKind::Date: v.number = c->number(); break;
    case CellKind::Text: v.text = pool_->at(c->lo); break;
    case CellKind::Boolean: v.boolean = c->lo != 0; break;
    case CellKind::Error: v.error = static_cast<int>(c->lo); break;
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
