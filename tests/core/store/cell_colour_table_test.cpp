#include "core/store/cell_colour_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace korvan {
namespace {

const CellColours kBlueOnWhite{kColourBlue, kColourWhite};
const CellColours kDefaults{kColourBlack, kColourWhite};

TEST(CellColourTable, CellsWithoutEntryUseTheDefaults) {
    CellColourTable table;
    EXPECT_EQ(table.lookup(0, 0), kDefaults);
    EXPECT_FALSE(table.find(0, 0));
    CellColourTable own({0x123456, 0x654321});
    EXPECT_EQ(own.lookup(7, 3), (CellColours{0x123456, 0x654321}));
}

TEST(CellColourTable, SetUpdatesAndRemovesOneEntryPerCell) {
    CellColourTable table;
    table.setCellColour(2, 3, kColourBlue, kColourWhite);
    table.setCellColour(2, 3, kColourBlue, kColourWhite);
    EXPECT_EQ(table.size(), 1u);
    table.setCellColour(2, 3, 0x00FF00, kColourWhite);
    EXPECT_EQ(table.lookup(2, 3), (CellColours{0x00FF00, kColourWhite}));
    EXPECT_EQ(table.lookup(3, 2), kDefaults);  // row and column are not interchangeable
    EXPECT_EQ(table.size(), 1u);

    // Black on white is the list's own look: the entry goes.
    table.setCellColour(2, 3, kColourBlack, kColourWhite);
    EXPECT_FALSE(table.find(2, 3));
    EXPECT_EQ(table.size(), 0u);
    // ...and is never stored for a cell that had none.
    table.setCellColour(5, 0, kColourBlack, kColourWhite);
    EXPECT_EQ(table.size(), 0u);
}

TEST(CellColourTable, RemovalKeepsTheOrderAndLookupsOfTheRest) {
    CellColourTable table;
    for (int row = 0; row < 4; ++row) table.setCellColour(row, 0, kColourBlue, kColourWhite);
    table.setCellColour(1, 0, kColourBlack, kColourWhite);
    std::vector<int> rows;
    for (const auto& e : table.entries()) rows.push_back(e.row);
    EXPECT_EQ(rows, (std::vector<int>{0, 2, 3}));
    for (int row : {0, 2, 3}) EXPECT_EQ(table.lookup(row, 0), kBlueOnWhite) << row;
    table.setCellColour(3, 0, 0x0000FF, kColourWhite);  // index of a shifted entry still right
    EXPECT_EQ(table.entries().back().colours.text, 0x0000FFu);

    // Once most entries have gone, the table closes its gaps: what is left
    // keeps its order, its colours and its updates; a cell set again is last.
    table.setCellColour(0, 0, kColourBlack, kColourWhite);
    table.setCellColour(1, 0, kColourBlue, kColourWhite);
    table.setCellColour(2, 0, kColourBlack, kColourWhite);
    std::vector<std::pair<int, Colour>> left;
    for (const auto& e : table.entries()) left.emplace_back(e.row, e.colours.text);
    EXPECT_EQ(left, (std::vector<std::pair<int, Colour>>{{3, 0x0000FF}, {1, kColourBlue}}));
    EXPECT_EQ(table.size(), 2u);
    for (int row : {0, 2}) EXPECT_FALSE(table.find(row, 0)) << row;
    table.setCellColour(1, 0, 0x00FF00, kColourWhite);
    EXPECT_EQ(table.lookup(1, 0).text, 0x00FF00u);
    EXPECT_EQ(table.lookup(3, 0).text, 0x0000FFu);
}

TEST(CellColourTable, RowsBeyondTheListAndNegativeCellsAreKeptApart) {
    CellColourTable table;
    table.setCellColour(100000, 3, kColourBlue, kColourWhite);
    table.setCellColour(-1, 3, 0x00FF00, kColourWhite);
    EXPECT_EQ(table.lookup(100000, 3), kBlueOnWhite);
    EXPECT_EQ(table.lookup(-1, 3).text, 0x00FF00u);
    EXPECT_EQ(table.lookup(3, -1), kDefaults);
}

TEST(CellColourTable, ObserverHearsOnlyOfCellsWhosePaintChanged) {
    CellColourTable table;
    std::vector<std::pair<int, int>> changed;
    table.setObserver([&](int row, int column) { changed.emplace_back(row, column); });
    table.setCellColour(4, 0, kColourBlue, kColourWhite);   // new colour
    table.setCellColour(4, 0, kColourBlue, kColourWhite);   // same again
    table.setCellColour(4, 3, kColourBlack, kColourWhite);  // default, no entry before
    table.setCellColour(4, 0, kColourBlack, kColourWhite);  // back to the defaults
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{4, 0}, {4, 0}}));
}

// Rows "h0".."h5"; the table listens to the list as the session's does.
struct FollowingTable {
    HostList hosts;
    CellColourTable table;
    explicit FollowingTable(int rows) {
        for (int i = 0; i < rows; ++i)
            hosts.setCellText(hosts.appendRow(), kColumnNote, "h" + std::to_string(i));
        hosts.addObserver(&table);
    }
    ~FollowingTable() { hosts.removeObserver(&table); }
    // The note of every row whose status cell is blue.
    std::string blueStatus() const {
        std::string out;
        for (int r = 0; r < hosts.rowCount(); ++r)
            if (table.lookup(r, 3) == kBlueOnWhite) out += hosts.cellText(r, 0);
        return out;
    }
};

TEST(CellColourTable, ColoursFollowTheirRowsThroughMovesAndDeletes) {
    FollowingTable f(6);
    for (int r : {1, 2, 4}) f.table.setCellColour(r, 3, kColourBlue, kColourWhite);
    f.table.setCellColour(0, 0, 0x00FF00, kColourWhite);
    f.table.setCellColour(9, 3, 0x0000FF, kColourWhite);  // past the last row
    ASSERT_EQ(f.blueStatus(), "h1h2h4");

    // Sort mode: h4 up past h3, then h1..h2 down past h3.
    std::vector<HostList::RowBlock> up{{4, 4}};
    f.hosts.shiftBlocks(up, -1);
    std::vector<HostList::RowBlock> down{{1, 2}};
    f.hosts.shiftBlocks(down, 1);
    EXPECT_EQ(f.blueStatus(), "h4h1h2");
    EXPECT_EQ(f.table.lookup(0, 3), kDefaults);  // h0 never answered

    // Deleting an online host: the offline one that moves up stays black,
    // and the online ones below keep their blue.
    std::vector<int> rows{0, 1};  // h0 and h4
    f.hosts.deleteRows(rows);
    EXPECT_EQ(f.blueStatus(), "h1h2");
    EXPECT_EQ(f.table.lookup(0, 0), kDefaults);  // h0's note colour went with it
    f.hosts.deleteRow(2);                        // h3, offline
    EXPECT_EQ(f.blueStatus(), "h1h2");
    EXPECT_EQ(f.table.lookup(6, 3).text, 0x0000FFu);  // moved up with the rest
    // The entries keep the order they were set in, and lookups stay right
    // after further sets.
    std::vector<int> order;
    for (const auto& e : f.table.entries()) order.push_back(e.row);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 6}));
    f.table.setCellColour(0, 3, kColourBlack, kColourWhite);
    EXPECT_EQ(f.blueStatus(), "h2");

    f.hosts.deleteAll();
    EXPECT_EQ(f.table.size(), 1u);  // only the one past the list is left, at 3
    EXPECT_EQ(f.table.lookup(3, 3).text, 0x0000FFu);
}

}  // namespace
}  // namespace korvan
