#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/store/account_list.h"

namespace korvan {

// Column numbers of a host row, as the list shows them.
enum Column : int {
    kColumnNote = 0,
    kColumnAddress = 1,
    kColumnUser = 2,
    kColumnStatus = 3,
    // The host's group path ("北京/机房A", levels joined by "/"), empty for
    // none. A visible column of its own, after the status.
    kColumnGroup = 4,
    // Stays the last column: the list keeps it at width 0.
    kColumnPassword = 5,
};
inline constexpr int kColumnCount = 6;

// One host: six GBK text cells addressed by column number.
struct HostEntry {
    std::array<std::string, kColumnCount> cells;
    // The name of the account whose user name and password the row takes,
    // empty for none. Not a column: the user and password cells hold the
    // account's values.
    std::string account;
};

// Where the rows went in one deletion or move: the row numbered `oldRow`
// before the change is numbered newRow(oldRow) after it, or has none when
// it was removed. Numbers below the first removed row and outside the range
// of a move stay; after a removal every later number (also one past the end
// of the list) goes down by the rows removed before it.
class RowRenumbering {
public:
    // The rows of the runs (ascending, apart, numbered as before the
    // change) went; the rows after each run moved up to close the gap.
    static RowRenumbering removal(std::vector<std::pair<int, int>> ascendingRuns);
    // The row numbered first + i before the change is numbered newRows[i]
    // after it; the rows outside [first, first + newRows.size()) stay.
    static RowRenumbering moves(int first, std::vector<int> newRows);

    std::optional<int> newRow(int oldRow) const;

private:
    std::vector<std::pair<int, int>> runs;  // removed, first and last row
    std::vector<int> removedBefore;         // per run: rows removed by the runs before it
    int movedFirst = 0;
    std::vector<int> moved;
};

// What a view of the list is told. All calls come on the GUI thread, after
// the change has been made.
class HostListObserver {
public:
    virtual ~HostListObserver() = default;
    virtual void rowsInserted(int /*first*/, int /*count*/) {}
    virtual void rowsRemoved(int /*first*/, int /*count*/) {}
    // Rows were deleted or moved: told once per change, before the
    // rowsRemoved or rowsChanged that the same change brings, so that what
    // is kept by row number (cell colours) follows its rows before a view
    // paints them again.
    virtual void rowsRenumbered(const RowRenumbering& /*renumbering*/) {}
    virtual void rowsChanged(int /*first*/, int /*last*/) {}
    virtual void cellChanged(int /*row*/, int /*column*/) {}
    virtual void selectionChanged() {}
    virtual void ensureVisibleRequested(int /*row*/) {}
    virtual void redrawRequested() {}
    virtual void sortModeChanged(bool /*on*/) {}
};

// The ordered hosts and their selection: the one in-memory store of hosts.
// Rows count from 0; the row index is a host's only identity. A view
// observes it; commands and the store work on it without a window.
// GUI thread only.
class HostList {
public:
    int rowCount() const { return static_cast<int>(rows.size()); }

    // The cell's text; an empty text outside the rows or columns.
    const std::string& cellText(int row, int column) const;
    // Out-of-range cells are ignored. Observers hear cellChanged only when
    // the text differs from the cell's, so that a sweep that finds every
    // host as it was repaints nothing. A row of an account that is given a
    // user name, or (for an account that stores its password) a password,
    // other than the account's stops referencing it: it keeps what it was
    // given.
    void setCellText(int row, int column, std::string text);

    // Adds a row of empty cells after the last one; returns its index.
    int appendRow();
    // Removes the row; later rows move up by one. Out of range: nothing.
    void deleteRow(int row);
    void deleteAll();
    // Removes the rows (ascending, each once; rows out of range are
    // skipped) in one pass. Observers hear one rowsRemoved per run of
    // neighbouring rows, from the last run to the first, so that each
    // notification's numbers hold for the list as the one before left it.
    void deleteRows(std::span<const int> ascendingRows);
    // Appends the hosts after the last row, as they are, with one
    // rowsInserted for all of them. Returns the index of the first new row.
    int appendRows(std::vector<HostEntry> hosts);
    // Exchanges two rows, texts and selection alike (sort-mode moves).
    void swapRows(int a, int b);

    // A run of neighbouring rows, first to last inclusive.
    struct RowBlock {
        int first = 0;
        int last = 0;
    };
    // Moves every block one place up (step -1) or down (step +1): its rows,
    // texts and selection alike, take the places beside them, and the row
    // they displace goes to the block's other end. Blocks are taken from
    // the end they move toward, so that two blocks that touch move as one.
    // A block out of range, or already at the edge it moves toward, stays.
    // Linear in the rows moved; observers hear one rowsChanged over the
    // rows touched and one selectionChanged, whatever the number of blocks.
    void shiftBlocks(std::span<const RowBlock> blocks, int step);

    std::vector<int> selectedRows() const;  // ascending
    int selectedCount() const { return selected; }
    // The lowest selected row, -1 when none is selected.
    int selectedIndex() const;
    bool isSelected(int row) const;
    // Adds the row to the selection; others stay selected. Negative or
    // out-of-range rows: nothing.
    void selectRow(int row);
    void deselectRow(int row);
    void clearSelection();

    void ensureVisible(int row);
    void redraw();

    // While on, double-click connect, the list's pop-up menu and both
    // window timers are idle, and Up/Down move the selected rows.
    bool sortMode() const { return sorting; }
    void setSortMode(bool on);

    const HostEntry& entry(int row) const { return rows.at(static_cast<size_t>(row)); }

    // The row's account name; empty outside the rows.
    const std::string& accountOf(int row) const;
    // Out-of-range rows are ignored; observers hear rowsChanged for the row
    // when the name changes.
    void setAccount(int row, std::string name);

    // The named credentials the rows reference. They belong to the list:
    // loaded, saved and copied with its rows.
    AccountList& accounts() { return accountList; }
    const AccountList& accounts() const { return accountList; }

    // Observers are not owned and must outlive their registration.
    void addObserver(HostListObserver* observer);
    void removeObserver(HostListObserver* observer);

private:
    bool validRow(int row) const { return row >= 0 && row < rowCount(); }
    template <typename F>
    void notify(F&& f) {
        for (auto* o : observers) f(*o);
    }

    // The rows' texts, and beside them whether each is selected (apart, so
    // that a loaded list is taken over whole instead of row by row).
    std::vector<HostEntry> rows;
    std::vector<char> chosen;
    std::vector<HostListObserver*> observers;
    AccountList accountList;
    int selected = 0;
    bool sorting = false;
};

}  // namespace korvan
