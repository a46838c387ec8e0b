#include "core/editing/sort_commands.h"

#include <array>
#include <vector>

#include "core/base/texts.h"

namespace korvan {
namespace {

constexpr std::array kSortModeLock{
    ControlId::SearchBox,      ControlId::SearchButton,        ControlId::MenuHosts,
    ControlId::MenuParameters, ControlId::MenuStartupPassword, ControlId::MenuHelp,
    ControlId::MenuSkin,       ControlId::FilterBox,
};

void lock(WindowControls& controls, bool locked) {
    for (ControlId id : kSortModeLock) controls.setEnabled(id, !locked);
}

}  // namespace

std::span<const ControlId> SortModeLock() { return kSortModeLock; }

SortCommands::SortCommands(HostList& hostList, Dialogs& dialogsPort, WindowControls& controlsPort,
                           const RowFilter* visible)
    : hosts(hostList), dialogs(dialogsPort), controls(controlsPort), visibleRows(visible) {}

bool SortCommands::EnterSortMode() {
    if (visibleRows && visibleRows->active()) {
        dialogs.messageBox(text(TextId::SortRefusedFiltered), Dialogs::Icon::Information,
                           Dialogs::Buttons::Ok);
        return false;
    }
    hosts.setSortMode(true);
    dialogs.messageBox(text(TextId::SortModeEntered), Dialogs::Icon::Information,
                       Dialogs::Buttons::Ok);
    lock(controls, true);
    return true;
}

void SortCommands::LeaveSortMode() {
    hosts.setSortMode(false);
    dialogs.messageBox(text(TextId::SortModeLeft), Dialogs::Icon::Information,
                       Dialogs::Buttons::Ok);
    lock(controls, false);
}

void SortCommands::MoveSelectedRowsUp() { move(-1); }

void SortCommands::MoveSelectedRowsDown() { move(1); }

void SortCommands::move(int step) {
    std::vector<int> selected = hosts.selectedRows();
    if (selected.empty()) return;
    bool atEdge = step < 0 ? selected.front() == 0 : selected.back() == hosts.rowCount() - 1;
    if (!atEdge) {
        // Runs of neighbours move as one block: the same rows end where
        // exchanging each selected row with its neighbour, starting from
        // the end they move toward, would put them, in one pass over the
        // list instead of a selection update per row.
        std::vector<HostList::RowBlock> blocks;
        for (int row : selected) {
            if (!blocks.empty() && blocks.back().last + 1 == row)
                blocks.back().last = row;
            else
                blocks.push_back({row, row});
        }
        hosts.shiftBlocks(blocks, step);
    }
    controls.focus(ControlId::HostList);
}

void SortCommands::keyDown(int virtualKey) {
    if (!hosts.sortMode()) return;
    if (virtualKey == kKeyUp) MoveSelectedRowsUp();
    if (virtualKey == kKeyDown) MoveSelectedRowsDown();
}

}  // namespace korvan
