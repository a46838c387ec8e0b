#include "core/editing/quick_locator.h"

#include <cstring>

#include "core/base/gbk.h"

namespace korvan {
namespace {

constexpr int kEnterKey = 13;
constexpr int kTipShows = 2;

}  // namespace

bool ContainsAtCharacterStart(std::string_view cell, std::string_view search) {
    if (search.empty() || search.size() > cell.size()) return false;
    const size_t lastStart = cell.size() - search.size();
    const char first = search.front();
    size_t i = 0;
    while (i <= lastStart) {
        if (cell[i] == first && std::memcmp(cell.data() + i, search.data(), search.size()) == 0)
            return true;
        i += isGbkLeadByte(static_cast<unsigned char>(cell[i])) ? 2 : 1;
    }
    return false;
}

namespace {

bool rowHolds(const HostList& hosts, int row, std::string_view search) {
    return ContainsAtCharacterStart(hosts.cellText(row, kColumnNote), search) ||
           ContainsAtCharacterStart(hosts.cellText(row, kColumnAddress), search);
}

}  // namespace

int LocateRow(const HostList& hosts, std::string_view search) {
    if (search.empty() || search.front() == ' ') return -1;
    for (int row = 0; row < hosts.rowCount(); ++row)
        if (rowHolds(hosts, row, search)) return row;
    return -1;
}

int LocateRow(const HostList& hosts, std::string_view search, const RowFilter& visible) {
    if (search.empty() || search.front() == ' ') return -1;
    for (int i = 0, n = visible.visibleCount(); i < n; ++i) {
        int row = visible.modelRow(i);
        if (rowHolds(hosts, row, search)) return row;
    }
    return -1;
}

QuickLocator::QuickLocator(HostList& hostList, WindowControls& controlsPort,
                           const RowFilter* visible)
    : hosts(hostList), controls(controlsPort), visibleRows(visible) {}

int QuickLocator::QuickLocate(std::string_view searchText) {
    hosts.clearSelection();
    int row =
        visibleRows ? LocateRow(hosts, searchText, *visibleRows) : LocateRow(hosts, searchText);
    if (row < 0) return -1;
    hosts.selectRow(row);
    hosts.ensureVisible(row);
    controls.focus(ControlId::HostList);
    return row;
}

void QuickLocator::keyReported(int keyCode, std::string_view searchText) {
    if (keyCode == kEnterKey) QuickLocate(searchText);
}

std::optional<WindowPosition> QuickLocator::searchBoxFocused(const WindowRect& mainWindow) {
    ++tipShowCount;
    if (tipShowCount > kTipShows) return std::nullopt;
    return WindowPosition{mainWindow.left + 250, mainWindow.top + 150};
}

}  // namespace korvan
