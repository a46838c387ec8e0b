#pragma once

#include <optional>
#include <string_view>

#include "core/editing/row_filter.h"
#include "core/forms/dialog_placement.h"
#include "core/ports/window_controls.h"
#include "core/store/host_list.h"

namespace korvan {

// True when `search` occurs in `cell` at a position where a GBK character
// starts: bytes compared exactly, case included, and never from the second
// byte of a double-byte character. An empty search is never found.
bool ContainsAtCharacterStart(std::string_view cell, std::string_view search);

// The first row whose note, then address, holds the search text (GBK), or
// -1. A text that is empty or starts with a blank finds nothing. User name,
// status and password are not searched.
int LocateRow(const HostList& hosts, std::string_view search);
// The same among the rows the filter shows, in their order.
int LocateRow(const HostList& hosts, std::string_view search, const RowFilter& visible);

// The search strip of the main window. GUI thread only; the references
// must outlive it.
class QuickLocator {
public:
    // Searches the rows `visible` shows when given, else every row.
    QuickLocator(HostList& hosts, WindowControls& controls, const RowFilter* visible = nullptr);

    // QuickLocate: deselects every row, then makes the row LocateRow finds
    // the only selected one, scrolls it into view and gives the list the
    // focus. Nothing is said when nothing matches; the list is then without
    // selection. Returns the row, or -1.
    int QuickLocate(std::string_view searchText);

    // The Enter-key watch's report: key 13 runs QuickLocate whatever the
    // modifiers; other keys do nothing.
    void keyReported(int keyCode, std::string_view searchText);

    // The search box got the focus: counts it, and while the count is below
    // 3 gives the screen point (main window left + 250, top + 150) where the
    // balloon tip "在这里输入主机备注信息或主机IP可快速定位主机位置" shows.
    std::optional<WindowPosition> searchBoxFocused(const WindowRect& mainWindow);
    int TipShowCount() const { return tipShowCount; }

private:
    HostList& hosts;
    WindowControls& controls;
    const RowFilter* visibleRows;
    int tipShowCount = 0;
};

}  // namespace korvan
