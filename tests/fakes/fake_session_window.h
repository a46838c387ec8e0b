#pragma once

#include <map>
#include <string>

#include "core/app/app_session.h"

namespace korvan::testing {

// A main window that shows nothing and opens no dialog: every call returns
// at once. It keeps the menu's check marks, which the session sets from
// the settings. Tests that watch other calls override them.
class FakeSessionWindow : public SessionWindow {
public:
    void createColumns() override {}
    void showWindowAndList() override {}
    State windowState() override { return State::Normal; }
    void setWindowState(State) override {}
    void setWindowVisible(bool) override {}
    void activate() override {}
    void bringToFront() override {}
    void openHostDialog(const HostForm&) override {}
    void openParametersDialog() override {}
    void openStartupPasswordDialog() override {}
    void popUpMenu(MenuId) override {}
    std::string searchText() override { return {}; }
    void destroyWindow() override {}
    void setMenuItemChecked(Command command, bool checked) override { marks[command] = checked; }
    void openBatchEditDialog(const BatchEditForm&) override {}
    void visibleRowsChanged() override {}
    void clearFilterBox() override {}
    void showFilterCount(const std::string&) override {}
    void openImportPreviewDialog(const ImportPreview&) override {}
    void openExportDialog() override {}
    void checkBatchApplied() override {}
    void showPasswordProgress(const std::string&) override {}
    void hidePasswordProgress() override {}
    void openAccountManagerDialog() override {}
    void openAccountDialog(const AccountForm&) override {}
    void openAccountPasswordDialog(const AccountPasswordForm&) override {}

    std::map<Command, bool> marks;
};

}  // namespace korvan::testing
