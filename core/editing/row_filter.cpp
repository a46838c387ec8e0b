#include "core/editing/row_filter.h"

#include <algorithm>
#include <numeric>

namespace korvan {

RowFilter::RowFilter(HostList& hostList) : hosts(hostList) { hosts.addObserver(this); }

RowFilter::~RowFilter() { hosts.removeObserver(this); }

void RowFilter::setText(std::string_view text) {
    if (text == typed) return;
    const bool wasActive = active();
    typed.assign(text);
    std::vector<int> before;
    before.swap(shown);
    filter = HostFilter(typed);
    if (!active()) {
        if (wasActive) changed();
        return;
    }
    shown.reserve(static_cast<size_t>(hosts.rowCount()));
    for (int row = 0, n = hosts.rowCount(); row < n; ++row)
        if (filter.matches(hosts.entry(row))) shown.push_back(row);
    if (wasActive && before == shown) return;
    // The selected rows that are no longer shown lose their selection.
    if (hosts.selectedCount() > 0) {
        std::vector<int> hidden;
        for (int row : hosts.selectedRows())
            if (!std::binary_search(shown.begin(), shown.end(), row)) hidden.push_back(row);
        hideSelected(hidden);
    }
    changed();
}

int RowFilter::visibleCount() const {
    return active() ? static_cast<int>(shown.size()) : hosts.rowCount();
}

int RowFilter::modelRow(int visible) const {
    if (visible < 0 || visible >= visibleCount()) return -1;
    return active() ? shown[static_cast<size_t>(visible)] : visible;
}

int RowFilter::visibleRow(int row) const {
    if (row < 0 || row >= hosts.rowCount()) return -1;
    if (!active()) return row;
    auto at = std::lower_bound(shown.begin(), shown.end(), row);
    if (at == shown.end() || *at != row) return -1;
    return static_cast<int>(at - shown.begin());
}

std::vector<int> RowFilter::visibleRows() const {
    if (active()) return shown;
    std::vector<int> all(static_cast<size_t>(hosts.rowCount()));
    std::iota(all.begin(), all.end(), 0);
    return all;
}

void RowFilter::rowsInserted(int first, int count) {
    if (!active() || count <= 0) return;
    auto at = std::lower_bound(shown.begin(), shown.end(), first);
    for (auto it = at; it != shown.end(); ++it) *it += count;
    std::vector<int> added;
    for (int row = first; row < first + count; ++row)
        if (filter.matches(hosts.entry(row))) added.push_back(row);
    shown.insert(at, added.begin(), added.end());
    changed();
}

void RowFilter::rowsRemoved(int first, int count) {
    if (!active() || count <= 0) return;
    auto from = std::lower_bound(shown.begin(), shown.end(), first);
    auto to = std::lower_bound(from, shown.end(), first + count);
    for (auto it = to; it != shown.end(); ++it) *it -= count;
    shown.erase(from, to);
    changed();
}

void RowFilter::rowsChanged(int first, int last) {
    if (active() && retest(first, last)) changed();
}

void RowFilter::cellChanged(int row, int column) {
    if (active() && HostFilter::readsColumn(column) && retest(row, row)) changed();
}

bool RowFilter::retest(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, hosts.rowCount() - 1);
    if (first > last) return false;
    std::vector<int> now;
    for (int row = first; row <= last; ++row)
        if (filter.matches(hosts.entry(row))) now.push_back(row);
    auto from = std::lower_bound(shown.begin(), shown.end(), first);
    auto to = std::upper_bound(from, shown.end(), last);
    if (std::equal(from, to, now.begin(), now.end())) return false;
    std::vector<int> gone;
    for (auto it = from; it != to; ++it)
        if (!std::binary_search(now.begin(), now.end(), *it)) gone.push_back(*it);
    auto at = shown.erase(from, to);
    shown.insert(at, now.begin(), now.end());
    hideSelected(gone);
    return true;
}

void RowFilter::hideSelected(std::span<const int> rows) {
    for (int row : rows)
        if (hosts.isSelected(row)) hosts.deselectRow(row);
}

void RowFilter::changed() {
    if (listener) listener->visibleRowsChanged();
}

}  // namespace korvan
