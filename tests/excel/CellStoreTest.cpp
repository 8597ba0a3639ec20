// The compact cell store: every value a reader adds comes back exactly, whichever form it
// is packed in; cells added out of order are sorted, the last of a place kept; lookups
// between and beyond the stored cells find nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "excel/cells/Sheet.h"

namespace {

using cells::CellKind;
using cells::Sheet;
using cells::StoredCell;

std::uint64_t bitsOf(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

struct Added {
    std::uint32_t row, column;
    CellKind kind;
    std::uint32_t lo, hi;
};

Added number(std::uint32_t row, std::uint32_t column, CellKind kind, double d) {
    const std::uint64_t b = bitsOf(d);
    return {row, column, kind, static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(b >> 32)};
}

// What the sheet gives back for each added cell, by lookup and by walking it in order.
void expectStored(const Sheet& s, const std::vector<Added>& want) {
    ASSERT_EQ(s.size(), want.size());
    std::size_t i = 0;
    for (const StoredCell c : s.cells()) {
        SCOPED_TRACE(i);
        ASSERT_LT(i, want.size());
        const Added& a = want[i];
        EXPECT_EQ(c.row(), a.row);
        EXPECT_EQ(c.column(), a.column);
        EXPECT_EQ(c.kind(), a.kind);
        EXPECT_EQ(c.lo, a.lo);
        EXPECT_EQ(c.hi, a.hi);
        StoredCell found;
        ASSERT_TRUE(s.find(a.row + 1, a.column + 1, found));
        EXPECT_EQ(found.key, c.key);
        EXPECT_EQ(found.lo, c.lo);
        EXPECT_EQ(found.hi, c.hi);
        const StoredCell byIndex = s.cells()[i];
        EXPECT_EQ(byIndex.key, c.key);
        EXPECT_EQ(byIndex.lo, c.lo);
        ++i;
    }
    EXPECT_EQ(i, want.size());
}

TEST(CellStore, EveryValueComesBackBitForBit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Added> cells = {
        number(0, 0, CellKind::Number, 0),
        number(0, 1, CellKind::Number, -0.0),
        number(0, 2, CellKind::Number, 120),
        number(0, 3, CellKind::Number, -134217727),  // the least whole number packed
        number(0, 4, CellKind::Number, 134217728),   // one past the greatest
        number(0, 5, CellKind::Number, 0.5),
        number(0, 6, CellKind::Number, -12.25),
        number(0, 7, CellKind::Number, 9 * 3.1),  // not the double nearest 27.9
        number(0, 8, CellKind::Number, 1.0 / 3),
        number(0, 9, CellKind::Number, 1e300),
        number(0, 10, CellKind::Number, nan),
        number(0, 11, CellKind::Number, std::numeric_limits<double>::infinity()),
        number(0, 12, CellKind::Number, 1341000.12),
        number(1, 0, CellKind::Date, 38533),
        number(1, 1, CellKind::Date, 38533.34375),
        number(1, 2, CellKind::Date, -1),
        {1, 3, CellKind::Text, 0, 0},
        {1, 4, CellKind::Text, 0x0FFFFFFF, 0},
        {1, 5, CellKind::Text, 0x10000000, 0},  // past the payload
        {1, 6, CellKind::Text, 0x80000005, 0},  // a reader's marks in the top bits
        {1, 7, CellKind::Text, 0x40000007, 0},
        {1, 8, CellKind::Text, 0xC0000001, 0},
        {1, 9, CellKind::Text, 0xB0000001, 0},
        {1, 10, CellKind::Boolean, 1, 0},
        {1, 11, CellKind::Boolean, 0, 0},
        {1, 12, CellKind::Error, 2042, 0},
        {1, 13, CellKind::Empty, 0, 0},
    };
    Sheet s("S", nullptr, 1048576, 16384);
    for (const Added& a : cells) ASSERT_TRUE(s.add(a.row, a.column, a.kind, a.lo, a.hi));
    s.finish();
    expectStored(s, cells);
    // NaN compares unequal to itself: its bits were checked above.
    EXPECT_TRUE(std::signbit(s.cells()[1].number()));
}

TEST(CellStore, GapsEmptyRowsAndTheGridsEdgeAreNotCells) {
    Sheet s("S", nullptr, 65536, 256);
    EXPECT_TRUE(s.add(2, 1, CellKind::Boolean, 1));
    EXPECT_TRUE(s.add(2, 2, CellKind::Boolean, 0));
    EXPECT_TRUE(s.add(2, 7, CellKind::Boolean, 1));  // a second run in the row
    for (std::uint32_t c = 10; c < 250; c += 2) EXPECT_TRUE(s.add(2, c, CellKind::Error, 2007));  // many runs
    EXPECT_TRUE(s.add(65535, 255, CellKind::Text, 3));
    EXPECT_FALSE(s.add(65536, 0, CellKind::Text, 3));
    EXPECT_FALSE(s.add(7, 256, CellKind::Text, 3));
    s.finish();
    EXPECT_EQ(s.lastRow(), 65536u);
    EXPECT_EQ(s.lastColumn(), 256u);
    StoredCell c;
    struct Probe {
        std::uint32_t row, column;
        bool stored;
    } probes[] = {{3, 1, false},   {3, 2, true},  {3, 3, true},      {3, 4, false},      {3, 8, true},
                  {3, 9, false},   {3, 11, true}, {3, 12, false},    {3, 249, true},     {3, 250, false},
                  {3, 256, false}, {1, 2, false}, {4, 2, false},     {65536, 256, true}, {65536, 255, false},
                  {0, 1, false},   {3, 0, false}, {65537, 1, false}, {3, 257, false}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.row) + "," + std::to_string(p.column));
        EXPECT_EQ(s.find(p.row, p.column, c), p.stored);
        if (p.stored) {
            EXPECT_EQ(c.row(), p.row - 1);
            EXPECT_EQ(c.column(), p.column - 1);
        }
    }
    EXPECT_EQ(s.cell(3, 12).kind, CellKind::Empty);
    EXPECT_EQ(s.cell(3, 11).error, 2007);
}

// A sheet whose first stored row is far down (a chunk of the end of a large sheet, read
// apart): rows above it hold nothing, its own rows read back in place, also when a cell
// out of order moves the first row up before the end.
TEST(CellStore, ASheetStartingFarDownKeepsItsRowsInPlace) {
    Sheet s("S", nullptr, 1048576, 16384);
    const std::vector<Added> cells = {{999990, 0, CellKind::Text, 4, 0},
                                      {999990, 1, CellKind::Boolean, 1, 0},
                                      {999993, 2, CellKind::Error, 2042, 0},
                                      {1048575, 16383, CellKind::Text, 7, 0}};
    for (const Added& a : cells) ASSERT_TRUE(s.add(a.row, a.column, a.kind, a.lo, a.hi));
    s.finish();
    expectStored(s, cells);
    EXPECT_EQ(s.lastRow(), 1048576u);
    StoredCell c;
    for (std::uint32_t row : {1u, 2u, 999990u, 999992u, 999993u, 999995u})
        EXPECT_FALSE(s.find(row, 1, c)) << row;
    EXPECT_TRUE(s.find(999991, 1, c));

    Sheet t("T", nullptr);
    t.add(500, 3, CellKind::Boolean, 1);
    t.add(501, 0, CellKind::Boolean, 0);
    t.add(3, 1, CellKind::Error, 2000);  // out of order, above the first
    t.finish();
    expectStored(t, {{3, 1, CellKind::Error, 2000, 0}, {500, 3, CellKind::Boolean, 1, 0}, {501, 0, CellKind::Boolean, 0, 0}});
    EXPECT_EQ(t.lastRow(), 502u);
    EXPECT_FALSE(t.find(3, 2, c));
    EXPECT_TRUE(t.find(4, 2, c));
}

// Rows of one run each need no row directory until a row of two runs or a skipped row
// comes: every row before and after that point is still found, and walked in order.
TEST(CellStore, RowsOfOneRunAndThenNotReadBackTheSame) {
    for (int turn : {0, 1}) {  // a second run in a row; a row skipped
        SCOPED_TRACE(turn);
        Sheet s("S", nullptr, 1048576, 16384);
        std::vector<Added> want;
        auto put = [&](std::uint32_t row, std::uint32_t column, std::uint32_t lo) {
            ASSERT_TRUE(s.add(row, column, CellKind::Boolean, lo));
            want.push_back({row, column, CellKind::Boolean, lo, 0});
        };
        for (std::uint32_t r = 7; r < 1007; ++r)
            for (std::uint32_t c = 0; c < 3; ++c) put(r, c, (r + c) & 1);
        if (turn == 0)
            put(1006, 9, 1);  // the last row gets a second run
        else
            put(1010, 2, 1);  // rows 1007 to 1009 skipped
        for (std::uint32_t r = 1011; r < 1020; ++r) put(r, 1, r & 1);
        s.finish();
        expectStored(s, want);
        EXPECT_EQ(s.lastRow(), 1020u);
        StoredCell c;
        EXPECT_FALSE(s.find(7, 1, c));
        EXPECT_FALSE(s.find(1008, 1, c));
        EXPECT_FALSE(s.find(1007, 4, c));
        EXPECT_EQ(s.find(1007, 10, c), turn == 0);
    }
}

// Written out of order (and a place twice): sorted, the later of the two kept, and a
// text given to a cell by its place in the order of adding still reaches that cell.
TEST(CellStore, CellsOutOfOrderAreSortedKeepingTheLastOfAPlace) {
    Sheet s("S", nullptr);
    s.add(0, 0, CellKind::Text, 1);
    s.add(0, 1, CellKind::Text, 0);  // to be given its text below
    const std::size_t pending = s.size() - 1;
    s.add(5, 0, CellKind::Boolean, 1);
    s.addNumber(1, 3, CellKind::Number, 2.5);  // out of order from here on
    s.add(5, 0, CellKind::Boolean, 0);
    s.add(0, 2, CellKind::Error, 2000);
    s.setText(pending, 9);
    s.finish();
    expectStored(s,
                 {{0, 0, CellKind::Text, 1, 0},
                  {0, 1, CellKind::Text, 9, 0},
                  {0, 2, CellKind::Error, 2000, 0},
                  number(1, 3, CellKind::Number, 2.5),
                  {5, 0, CellKind::Boolean, 0, 0}});
    EXPECT_EQ(s.lastRow(), 6u);
    EXPECT_EQ(s.lastColumn(), 4u);
}

// Enough cells to take many of the store's blocks, read back by lookup and in order.
TEST(CellStore, AMillionCellsComeBackInOrder) {
    Sheet s("S", nullptr, 1048576, 16384);
    constexpr std::uint32_t kRows = 100000, kColumns = 10;
    for (std::uint32_t r = 0; r < kRows; ++r)
        for (std::uint32_t c = 0; c < kColumns; ++c) s.addNumber(r, c, CellKind::Number, r * 1.25 + c / 3.0);
    s.finish();
    ASSERT_EQ(s.size(), std::size_t{kRows} * kColumns);
    std::size_t i = 0;
    for (const StoredCell c : s.cells()) {
        ASSERT_EQ(c.row(), i / kColumns);
        ASSERT_EQ(c.column(), i % kColumns);
        ASSERT_EQ(c.number(), c.row() * 1.25 + c.column() / 3.0);
        ++i;
    }
    for (std::uint32_t r = 1; r <= kRows; r += 997) EXPECT_EQ(s.cell(r, 4).number, (r - 1) * 1.25 + 3 / 3.0);
}

}  // namespace
