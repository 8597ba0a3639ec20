#pragma once
// One worksheet's cells, decoded once and kept compact: four bytes a cell. The cells of a
// row lie in runs of adjacent columns, and a directory gives each row its first run, so a
// lookup is two array reads (and a search only in a row of many runs). A cell's four bytes
// hold its kind and a 28-bit payload: the index of its text, its boolean or error, or a
// number that is a whole number or has one or two decimals and fits (read back exactly);
// any other number (or a text index past 28 bits) goes to a side array of eight bytes.
// A sheet of a million rows of twelve columns takes about 85 MB, not 200.
//
// Cells are added in row-major order nearly always; the first one out of that order turns
// the sheet, until finish() sorts it, into a plain list of cells.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "excel/cells/CellValue.h"
#include "excel/cells/ChunkedArray.h"
#include "excel/cells/StringPool.h"

namespace cells {

// One stored cell as the sheet hands it out (and as a reader adds it).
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
    static StoredCell make(std::uint32_t row, std::uint32_t column, CellKind kind, std::uint32_t lo, std::uint32_t hi) {
        return {(std::uint64_t{row} << 24) | (std::uint64_t{column} << 8) | static_cast<std::uint64_t>(kind), lo, hi};
    }
};

// The longest sheet name the spreadsheet application gives a sheet, in characters.
inline constexpr std::size_t kSheetNameChars = 31;
// A name (a file's, say) cut to kSheetNameChars characters of UTF-8, whole characters only.
std::string cutSheetName(std::string_view name);

class Sheet {
    struct Run {
        std::uint16_t column, count;  // first column (0-based) and how many cells follow it
        std::uint32_t first;          // index of its first cell
    };

public:
    // The grid is 65,536 rows by 256 columns in .xls; other formats pass their own
    // (1,048,576 by 16,384).
    Sheet(std::string name, const StringPool* pool, std::uint32_t maxRows = 65536, std::uint32_t maxColumns = 256)
        : name_(std::move(name)), pool_(pool), maxRows_(maxRows), maxColumns_(maxColumns) {
        assert(maxColumns <= 65536 && "a run's columns are 16-bit");
    }

    const std::string& name() const { return name_; }
    // 1-based row and column; Empty outside the stored cells.
    CellValue cell(std::uint32_t row, std::uint32_t column) const;
    // The stored cell there (1-based row and column) into `out`; false when none is stored.
    bool find(std::uint32_t row, std::uint32_t column, StoredCell& out) const;
    const StringPool& strings() const { return *pool_; }
    // The extent of the stored cells (0 when the sheet has none), 1-based.
    std::uint32_t lastRow() const { return lastRow_; }
    std::uint32_t lastColumn() const { return lastColumn_; }
    std::size_t size() const { return loose_.empty() ? cells_.size() : loose_.size(); }

    // The stored cells in row-major order (after finish()).
    class Cells {
    public:
        class iterator {
        public:
            StoredCell operator*() const {
                return sheet_->decode(sheet_->firstRow_ + row_, sheet_->runs_[run_].column + (cell_ - runFirst()), cell_);
            }
            iterator& operator++() {
                ++cell_;
                if (cell_ == runFirst() + sheet_->runs_[run_].count) {
                    ++run_;
                    settle();
                }
                return *this;
            }
            bool operator!=(const iterator& o) const { return cell_ != o.cell_; }
            bool operator==(const iterator& o) const { return cell_ == o.cell_; }

        private:
            friend class Cells;
            iterator(const Sheet* s, std::size_t cell) : sheet_(s), cell_(cell) {
                if (cell_ < s->cells_.size()) settle();
            }
            std::size_t runFirst() const { return sheet_->runs_[run_].first; }
            // The row of run_: the last row whose first run is at or before it.
            void settle() {
                if (run_ >= sheet_->runs_.size()) return;
                while (row_ + 1 < sheet_->rowCount() && sheet_->firstRun(row_ + 1) <= run_) ++row_;
            }
            const Sheet* sheet_;
            std::size_t cell_, run_ = 0;
            std::uint32_t row_ = 0;
        };
        iterator begin() const { return iterator(sheet_, 0); }
        iterator end() const { return iterator(sheet_, sheet_->cells_.size()); }
        std::size_t size() const { return sheet_->cells_.size(); }
        bool empty() const { return sheet_->cells_.empty(); }
        StoredCell back() const { return (*this)[size() - 1]; }
        // The i-th cell in row-major order: a search, for tests and tools.
        StoredCell operator[](std::size_t i) const;

    private:
        friend class Sheet;
        explicit Cells(const Sheet* s) : sheet_(s) {}
        const Sheet* sheet_;
    };
    Cells cells() const {
        assert(loose_.empty() && "the sheet is finished before its cells are walked");
        return Cells(this);
    }

    // Building, by the workbook reader.
    // 0-based row and column; false (and nothing stored) for a cell beyond the grid,
    // which is ignored, as the spreadsheet does.
    bool add(std::uint32_t row, std::uint32_t column, CellKind kind, std::uint32_t lo, std::uint32_t hi = 0);
    bool addNumber(std::uint32_t row, std::uint32_t column, CellKind kind, double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return add(row, column, kind, static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32));
    }
    // Gives the text cell added as the i-th (from 0) the text `index` of the pool.
    void setText(std::size_t i, std::uint32_t index);
    // Sorts the cells and keeps the last record of a cell written twice.
    void finish();

private:
    // Payload codes, in the top four bits of a cell.
    enum Code : std::uint32_t {
        kEmpty,
        kText,
        kBoolean,
        kError,
        kNumberWhole,
        kNumberTenths,
        kNumberHundredths,
        kDateWhole,
        kNumberWide,
        kDateWide,
        kTextWide,
        kTextMarked1,
        kTextMarked2,
        kTextMarked3
    };
    static constexpr std::uint32_t kPayloadBits = 28, kPayloadMask = (1u << kPayloadBits) - 1;
    std::uint32_t encode(CellKind kind, std::uint32_t lo, std::uint32_t hi);
    StoredCell decode(std::uint32_t row, std::uint32_t column, std::size_t cell) const;
    void append(std::uint32_t row, std::uint32_t column, CellKind kind, std::uint32_t lo, std::uint32_t hi);
    void loosen();

    std::string name_;
    const StringPool* pool_;
    std::uint32_t maxRows_, maxColumns_;
    std::uint32_t lastRow_ = 0, lastColumn_ = 0;
    ChunkedArray<std::uint32_t> cells_;  // in row-major order
    ChunkedArray<Run> runs_;             // in row-major order
    ChunkedArray<std::uint32_t> rows_;   // per row from firstRow_: its first run (rows past the last stored row: none)
    bool oneRunPerRow_ = true;           // so far every row one run, none skipped: rows_ is not written
    std::size_t rowCount() const { return oneRunPerRow_ ? runs_.size() : rows_.size(); }
    std::size_t firstRun(std::size_t r) const { return oneRunPerRow_ ? r : rows_[r]; }
    std::uint32_t firstRow_ = 0;         // 0-based: the first row stored
    ChunkedArray<std::uint64_t> wide_;   // what does not fit a cell's payload
    std::vector<StoredCell> loose_;      // the cells, while they are out of order
    std::uint64_t lastPosition_ = 0;
    std::uint32_t maxColumn_ = 0;
};

}  // namespace cells
