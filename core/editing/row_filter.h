#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/editing/host_filter.h"
#include "core/store/host_list.h"

namespace korvan {

// Told when the set of visible rows changed.
class RowFilterObserver {
public:
    virtual ~RowFilterObserver() = default;
    // The map from visible rows to model rows has changed (filter text,
    // or rows that came, went, or started or stopped matching). A view
    // takes the new visibleCount() and repaints what it shows; rows that
    // stayed hidden need nothing. Never called while the filter is
    // inactive, where the map is the identity and the list's own
    // notifications say it all.
    virtual void visibleRowsChanged() = 0;
};

// The rows of a HostList that the filter box lets through: the map a list
// view reads instead of the list's rows. Visible row i shows model row
// modelRow(i); the visible rows keep the list's order.
//
// It observes the list and keeps the map up to date as rows are added,
// removed or changed. Views that read the map while handling the list's
// own notifications must register with the list after this object (the
// session makes it before any window exists), so that the map is current
// by then. While the filter is active, a view treats the list's
// rowsInserted/rowsRemoved as covered by visibleRowsChanged() and
// translates the other notifications with visibleRow().
//
// A row that stops being visible is deselected: commands that act on the
// selection must never reach a row the user cannot see. GUI thread only.
class RowFilter final : private HostListObserver {
public:
    explicit RowFilter(HostList& hosts);
    ~RowFilter() override;
    RowFilter(const RowFilter&) = delete;
    RowFilter& operator=(const RowFilter&) = delete;

    // Reads the filter text (GBK) and refilters every row. Notifies the
    // observer when the visible rows changed.
    void setText(std::string_view text);
    const std::string& text() const { return typed; }

    // True when the text has a word: only matching rows are visible.
    bool active() const { return !filter.empty(); }

    int visibleCount() const;
    // The model row of visible row `visible`; -1 out of range.
    int modelRow(int visible) const;
    // The visible row of model row `row`; -1 when hidden or out of range.
    // Logarithmic in the visible rows.
    int visibleRow(int row) const;
    // Every visible model row, ascending (all rows when inactive).
    std::vector<int> visibleRows() const;

    // One observer; nullptr for none. Not owned.
    void setObserver(RowFilterObserver* observer) { listener = observer; }

private:
    // HostListObserver
    void rowsInserted(int first, int count) override;
    void rowsRemoved(int first, int count) override;
    void rowsChanged(int first, int last) override;
    void cellChanged(int row, int column) override;

    // Retests rows first..last; true when any came or went.
    bool retest(int first, int last);
    void hideSelected(std::span<const int> rows);
    void changed();

    HostList& hosts;
    std::string typed;
    HostFilter filter;
    std::vector<int> shown;  // ascending model rows; empty while inactive
    RowFilterObserver* listener = nullptr;
};

}  // namespace korvan
