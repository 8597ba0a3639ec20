#pragma once
// One worksheet's cells, decoded once into a sorted array keyed by (row, column).
// A lookup is a binary search, short-cut for the next cell of a row-by-row scan.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "excel/cells/CellValue.h"
#include "excel/cells/StringPool.h"

namespace cells {

struct StoredCell {
    std::uint64_t key;                                   // row << 24 | column << 8 | kind (0-based row and column)
    std::uint32_t lo, hi;                                // double bits, or string index / boolean / error in lo
    std::uint64_t position() const { return key >> 8; }  // row << 16 | column
    std::uint32_t row() const { return static_cast<std::uint32_t>(key >> 24); }
    std::uint32_t column() const { return static_cast<std::uint32_t>(key >> 8) & 0xFFFF; }
    CellKind kind() const { return static_cast<CellKind>(key & 0xFF); }
    double number() const {
        std::uint64_t bits = (std::uint64_t{hi} << 32) | lo;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
};
static_assert(sizeof(StoredCell) == 16);

// A sheet's cells are written end to end once and then only read. An array sized
// before it is filled (Sheet::reserve) takes, when large, a block of its own
// (mapLargeBlock); one that grows as it is filled stays with operator new, whose
// blocks need not be written to their end. Not inline, as operator new is not.
void* allocateCellBlock(std::size_t bytes, bool ownBlock);
void freeCellBlock(void* p, std::size_t bytes, bool ownBlock);
template <typename T>
struct CellAllocator {
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;
    bool ownBlocks = false;
    CellAllocator() = default;
    explicit CellAllocator(bool own) : ownBlocks(own) {}
    template <typename U>
    CellAllocator(const CellAllocator<U>& other) : ownBlocks(other.ownBlocks) {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateCellBlock(n * sizeof(T), ownBlocks)); }
    void deallocate(T* p, std::size_t n) { freeCellBlock(p, n * sizeof(T), ownBlocks); }
    friend bool operator==(const CellAllocator& a, const CellAllocator& b) { return a.ownBlocks == b.ownBlocks; }
};
using CellArray = std::vector<StoredCell, CellAllocator<StoredCell>>;

// The longest sheet name the spreadsheet application gives a sheet, in characters.
inline constexpr std::size_t kSheetNameChars = 31;
// A name (a file's, say) cut to kSheetNameChars characters of UTF-8, whole characters only.
std::string cutSheetName(std::string_view name);

class Sheet {
public:
    // The grid is 65,536 rows by 256 columns in .xls; other formats pass their own
    // (1,048,576 by 16,384).
    Sheet(std::string name, const StringPool* pool, std::uint32_t maxRows = 65536, std::uint32_t maxColumns = 256)
        : name_(std::move(name)), pool_(pool), maxRows_(maxRows), maxColumns_(maxColumns) {}

    const std::string& name() const { return name_; }
    // 1-based row and column; Empty outside the stored cells.
    CellValue cell(std::uint32_t row, std::uint32_t column) const;
    // The stored cell there, or nullptr; valid until the sheet changes.
    const StoredCell* find(std::uint32_t row, std::uint32_t column) const;
    const StringPool& strings() const { return *pool_; }
    // The extent of the stored cells (0 when the sheet has none), 1-based.
    std::uint32_t lastRow() const { return lastRow_; }
    std::uint32_t lastColumn() const { return lastColumn_; }
    const CellArray& cells() const { return cells_; }

    // Building, by the workbook reader.
    // 0-based row and column.
    void add(std::uint32_t row, std::uint32_t column, CellKind kind, std::uint32_t lo, std::uint32_t hi = 0) {
        // A cell beyond the grid is ignored, as the spreadsheet does.
        if (row >= maxRows_ || column >= maxColumns_) return;
        cells_.push_back(
            {(std::uint64_t{row} << 24) | (std::uint64_t{column} << 8) | static_cast<std::uint64_t>(kind), lo, hi});
    }
    void addNumber(std::uint32_t row, std::uint32_t column, CellKind kind, double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        add(row, column, kind, static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32));
    }
    std::size_t size() const { return cells_.size(); }
    // Sized once, before the first cell, from what the sheet's records say it holds.
    void reserve(std::size_t n);
    StoredCell& at(std::size_t i) {
        assert(i < cells_.size() && "stored cell index out of range");
        return cells_[i];
    }
    // Sorts the cells and keeps the last record of a cell written twice.
    void finish();

private:
    std::string name_;
    const StringPool* pool_;
    CellArray cells_;
    std::uint32_t maxRows_, maxColumns_;
    std::uint32_t lastRow_ = 0, lastColumn_ = 0;
    mutable std::size_t hint_ = 0;
};

}  // namespace cells
