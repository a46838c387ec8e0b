#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/app_shell.h"
#include "core/app/database_protection.h"
#include "core/connect/connect_commands.h"
#include "core/connect/profile_builder.h"
#include "core/connect/profile_cleanup.h"
#include "core/connect/session_closer.h"
#include "core/editing/account_commands.h"
#include "core/editing/account_rotation.h"
#include "core/editing/batch_edit_commands.h"
#include "core/editing/host_commands.h"
#include "core/editing/import_command.h"
#include "core/editing/quick_locator.h"
#include "core/editing/row_filter.h"
#include "core/editing/sort_commands.h"
#include "core/forms/dialog_placement.h"
#include "core/forms/main_window_layout.h"
#include "core/monitor/check_schedule.h"
#include "core/monitor/checker.h"
#include "core/ports/connector.h"
#include "core/ports/credential_check.h"
#include "core/ports/cycle_counter.h"
#include "core/ports/dialogs.h"
#include "core/ports/file_picker.h"
#include "core/ports/files.h"
#include "core/ports/gcm_cipher.h"
#include "core/ports/gui_thread.h"
#include "core/ports/key_vault.h"
#include "core/ports/places.h"
#include "core/ports/processes.h"
#include "core/ports/protection.h"
#include "core/ports/registry.h"
#include "core/ports/timers.h"
#include "core/ports/window_controls.h"
#include "core/settings/parameters_form.h"
#include "core/settings/settings_commands.h"
#include "core/store/cell_colour_table.h"
#include "core/store/config_store.h"
#include "core/store/host_list.h"
#include "core/store/session_settings.h"
#include "core/transfer/transfer_commands.h"

namespace korvan {

struct AccountPasswordForm;

// What the session asks of the main window beyond the shell's needs: the
// modal dialogs, pop-up menus, the search text and destroying the window.
// GUI thread only.
class SessionWindow : public ShellWindow {
public:
    // Opens the add dialog (no editedRow in the form) or the edit dialog
    // modally, filled from the form; returns once it is closed. Its button
    // calls AppSession::submitHost.
    virtual void openHostDialog(const HostForm& form) = 0;
    // Opens the parameters dialog modally; its controls work through
    // AppSession::parameters().
    virtual void openParametersDialog() = 0;
    // Opens the start-up password dialog modally; its button calls
    // AppSession::setStartupPassword.
    virtual void openStartupPasswordDialog() = 0;
    // Pops the menu up at the mouse position.
    virtual void popUpMenu(MenuId menu) = 0;
    // The search box's text (GBK).
    virtual std::string searchText() = 0;
    // Destroys the main window at once, without the close box's sequence.
    virtual void destroyWindow() = 0;
    // Shows or clears the check mark of a menu item (only ProtectDatabase,
    // RememberOnThisComputer and CheckRdp have one). The session calls it
    // for the three items at the end of a set-up that returns Ready and
    // after every change of protection, of the key kept on this computer
    // or of the RDP question; the window keeps the mark until told
    // otherwise.
    virtual void setMenuItemChecked(Command command, bool checked) = 0;

    // Opens the batch dialog modally, filled from the form (its count line
    // from countText, its group box listing AppSession::groupsInUse());
    // returns once it is closed. Its buttons call
    // AppSession::submitBatchEdit and AppSession::verifyBatchCredentials.
    virtual void openBatchEditDialog(const BatchEditForm& form) = 0;
    // The rows the list shows changed (AppSession::visibleRows()); see
    // RowFilterObserver::visibleRowsChanged.
    virtual void visibleRowsChanged() = 0;
    // Empties the filter box without reporting the change back.
    virtual void clearFilterBox() = 0;
    // Shows AppSession::filterCountText() under the list; called whenever
    // the rows shown change while a filter is on, and once with an empty
    // text when it goes off.
    virtual void showFilterCount(const std::string& gbk) = 0;
    // Opens the import preview modally, its counts and table filled from
    // `preview`; returns once it is closed. Its "导入" calls
    // AppSession::applyImportPreview.
    virtual void openImportPreviewDialog(const ImportPreview& preview) = 0;
    // Opens the export dialog modally; its button calls
    // AppSession::exportHosts.
    virtual void openExportDialog() = 0;
    // A batch of the reachability check's results has been written into
    // the list and its cell colours (a few batches a second however many
    // hosts there are): a view that gathers the changes it was told of
    // repaints them now, once for the batch.
    virtual void checkBatchApplied() = 0;
    // Opens "账户管理" modally; returns once it is closed. Its table shows
    // AppSession::accountTable(), read again after each button, and its
    // buttons call AppSession::accountManagerAdd, accountManagerEdit,
    // accountManagerDelete and accountManagerPassword with the chosen line.
    virtual void openAccountManagerDialog() = 0;
    // Opens the account dialog ("添加账户" without an editedName in the
    // form, else "修改账户") modally, filled from the form, over the
    // manager; returns once it is closed. Its button calls
    // AppSession::submitAccount; its radios enable the controls
    // AccountControlEnabled() names.
    virtual void openAccountDialog(const AccountForm& form) = 0;
    // Opens "修改账户密码" modally over the manager, filled from the form;
    // returns once it is closed. Its buttons call
    // AppSession::verifyAccountPassword and submitAccountPassword.
    virtual void openAccountPasswordDialog(const AccountPasswordForm& form) = 0;
};

// The platform's services, made once by the program (or a test) and
// handed to its window. Not owned; all must outlive the session.
struct PlatformPorts {
    Files& files;
    Places& places;
    Processes& processes;
    Registry& registry;
    Protection& protection;
    CycleCounter& counter;
    Connector& connector;
    KeyVault& keyVault;
    // What opens other tools' passwords on import (see setTransferKeys).
    GcmCipher& cipher;
};

// Everything the session works through: what the window provides, and the
// platform's services. Not owned; all must outlive it.
struct SessionPorts {
    Dialogs& dialogs;
    Timers& timers;
    GuiThread& gui;
    WindowControls& controls;
    FilePicker& picker;
    SessionWindow& window;
    PlatformPorts platform;
};

struct SessionOptions {
    std::filesystem::path databasePath;  // Remote.db
    std::string executableName;          // this program's file name, GBK
    std::filesystem::path importFolder;  // first folder of the import dialog
    // Whether a bare LF ends a line of an import file (Linux text files).
    ImportLineEnds importLineEnds = ImportLineEnds::CrLf;
    // The key derivation a newly protected Remote.db asks for; tests make
    // it small.
    KdfParams kdf = kDefaultKdfParams;
};

// One run of the program: the model (settings, hosts, cell colours) and
// every command, wired together. A front end makes one, builds its window
// from the core's layout tables and forwards the window's events here; it
// holds no rule of its own. GUI thread only.
class AppSession final : private ShellMonitor, private RowFilterObserver {
public:
    AppSession(SessionPorts ports, SessionOptions options);
    ~AppSession() override;

    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    // The main window's creation handler. A Ready set-up ends by showing
    // the protection items' check marks.
    StartupOutcome setUp();

    // A menu item, the search button.
    void run(Command command);

    // The close box: true lets the window close (saved, asked, checker
    // stopped).
    bool mayClose();
    // The user logs off or shuts down.
    void sessionEnding();

    // Timer ticks.
    void onlineCheckTick();
    void windowStateTick();

    // Events of the window, the host list, the tray icon and the search strip.
    void positionChanged();
    void listDoubleClicked();
    void listRightClicked();
    // Key-down in the list. True when sort mode used the key (Up or Down):
    // the list must then not handle it again, or its own move of the focus
    // would collapse the moved selection to one row.
    bool listKeyDown(int virtualKey);
    void trayLeftReleased();
    void trayRightReleased();
    // The Enter-key watch reports a key press anywhere in the program.
    void keyReported(int keyCode);
    // The search box got the focus: where the balloon tip shows, if at all.
    std::optional<WindowPosition> searchBoxFocused(const WindowRect& mainWindow);

    // The filter box's text changed (GBK): the list shows the rows it lets
    // through at once. Rows that are hidden lose their selection.
    void filterChanged(std::string_view text);
    // Esc in the filter box: empties it and shows every row.
    void filterEscape();
    // "显示 N / 共 M 台" (GBK) while a filter is on, else empty.
    std::string filterCountText() const;
    // The export dialog's line: how many hosts "导出" writes (the rows
    // shown), and under a filter that they are those shown.
    std::string exportCountText() const;
    // The rows the host list shows; a view reads its count and map here.
    const RowFilter& visibleRows() const { return rowFilter; }

    // Every group path a host has, sorted by bytes, each once: the group
    // boxes' drop-down lists.
    std::vector<std::string> groupsInUse() const;

    // The group column's width in pixels: the one remembered in Remote.db,
    // else the column's default; 0 when the user closed it. A view sets it
    // when the user drags the column (kept with the next save).
    int groupColumnWidth() const;
    static constexpr int kMostColumnWidth = 2000;
    void setGroupColumnWidth(int pixels);

    // The main window's outer size: the one remembered in Remote.db, else
    // the layout's. A view reports the user's resizing here (the size of
    // the window when it is neither maximised nor minimised), kept with the
    // next save; a size below the smallest window is taken as the smallest.
    struct WindowSize {
        int width;
        int height;
    };
    WindowSize mainWindowSize() const;
    static constexpr int kMostWindowSize = 20000;
    void setMainWindowSize(int width, int height);

    // The dialogs' buttons and clicks.
    bool submitHost(const HostForm& form, const HostFields& typed);
    // The batch dialog's "确定修改" (see BatchEditCommands::SubmitBatchEdit).
    bool submitBatchEdit(const BatchEditForm& form, const BatchFields& typed);
    // The batch dialog's "先验证" (see BatchEditCommands::VerifyCredentials):
    // the line to show while the tries run, after which `ended` runs on the
    // GUI thread; nullopt, doing nothing, without a credential check.
    std::optional<std::string> verifyBatchCredentials(const BatchEditForm& form,
                                                      const BatchFields& typed,
                                                      std::function<void()> ended = {});
    // Whether the batch dialog shows "先验证".
    bool credentialCheckAvailable() const;
    // The platform's credential check, if it has one; not owned, must
    // outlive the session. None by default.
    void setCredentialCheck(CredentialCheck* check) { credentials = check; }
    // Whether the list has an account: the add, edit and batch dialogs
    // show their account box only then (HostDialogLayout(edit, true),
    // BatchEditDialogLayout(true)).
    bool hasAccounts() const { return !hostList.accounts().empty(); }
    // The host dialog's account box (HostAccountChoices()).
    std::vector<std::string> hostAccountChoices(const HostForm& form) const {
        return HostAccountChoices(hostList.accounts(), form);
    }
    // What the host dialog's user box shows while the account is chosen;
    // nullopt for no account, or one the list lacks.
    std::optional<std::string> accountUser(std::string_view account) const;
    // The batch dialog's account box (BatchAccountChoices()).
    std::vector<std::string> batchAccountChoices() const {
        return BatchAccountChoices(hostList.accounts());
    }
    // "账户管理": its table (AccountTable()) and its buttons, given the
    // chosen line (-1 for none). Add and edit open the account dialog;
    // delete asks (see AccountCommands::DeleteAccount) and is true when the
    // account went; the password button opens "修改账户密码" for a stored-
    // password account.
    std::vector<std::array<std::string, 4>> accountTable() const { return AccountTable(hostList); }
    void accountManagerAdd();
    void accountManagerEdit(int line);
    bool accountManagerDelete(int line);
    void accountManagerPassword(int line);
    // The account dialog's button (see AccountCommands::SubmitAccount).
    bool submitAccount(const AccountForm& form, const AccountFields& typed);
    // "修改账户密码" for the account (see AccountRotation): the form, its
    // sample rows those whose last check saw RDP with network level
    // authentication; nullopt after telling the user why the account's
    // password cannot be changed here.
    std::optional<AccountPasswordForm> accountPasswordForm(std::string_view account);
    // Its "先验证" (see AccountRotation::VerifyAccountPassword): the line to
    // show while the tries run, after which `ended` runs on the GUI thread;
    // nullopt without a credential check (Windows) or after a refusal.
    std::optional<std::string> verifyAccountPassword(const AccountPasswordForm& form,
                                                     std::string_view newPassword,
                                                     std::function<void()> ended = {});
    // Its "确定修改" (see AccountRotation::SubmitAccountPassword): on Yes
    // every row of the account follows and Remote.db is saved once. True
    // when the dialog may close.
    bool submitAccountPassword(const AccountPasswordForm& form, std::string_view newPassword,
                               std::string_view confirmation);
    // The import preview's "导入": adds and updates the hosts of the plan
    // and saves at once, as the crash-safe save does. True when the dialog
    // may close (saved, or the failure told).
    bool applyImportPreview(ImportPreview preview);
    // The export dialog's button: writes the rows shown (every row when no
    // filter is set) where the user picks. True when written.
    bool exportHosts(const ExportChoice& choice);
    // What opens other tools' passwords on import (see
    // TransferCommands::setKeys). Not owned; must outlive the session.
    void setTransferKeys(GcmCipher* cipher, Protection* unsealer) {
        transferCommands.setKeys(cipher, unsealer);
    }
    ParametersForm& parameters() { return parametersForm; }
    // While Remote.db is protected, the typed text becomes its password.
    void setStartupPassword(std::string_view typed);

    SessionSettings& settings() { return sessionSettings; }
    HostList& hosts() { return hostList; }
    CellColourTable& colours() { return cellColours; }
    Checker& checker() { return onlineChecker; }
    // The status cell's tip (GBK): what the last check of the row's present
    // address saw ("RDP · NLA · 3 毫秒"); nothing before its first result.
    // Both front ends show it over the status cell.
    std::optional<std::string> statusTip(int row) const { return onlineChecker.statusTip(row); }
    AppShell& shell() { return appShell; }
    DatabaseProtection& databaseProtection() { return dbProtection; }
    const std::filesystem::path& databasePath() const { return store.path(); }
    // True once "退出程序" was confirmed: the window is going away.
    bool exiting() const { return leaving; }

private:
    // ShellMonitor
    void colourLoadedNote(int row) override;
    void markCheckerIdle() override;
    void stopChecker() override;

    // RowFilterObserver
    void visibleRowsChanged() override;

    void showHelp(TextId help);
    void connectAll();
    void deleteAll();
    // The checker's options from the settings (for the sweeps to come),
    // and with apply, the menu's mark to match.
    void useCheckSettings();
    void applyCheckSettings();
    void toggleRdpQuestion();
    // "退出程序": once confirmed, the window goes away at once.
    void exitProgram();
    // The start-up password's items act on the protection of Remote.db
    // while it is protected, else on the settings' start-up password.
    template <typename... Args>
    void passwordItem(void (DatabaseProtection::*whileProtected)(Args...),
                      void (SettingsCommands::*otherwise)(Args...), Args... args);

    SessionPorts ports;

    SessionSettings sessionSettings;
    HostList hostList;
    // Made right after the list, so that it hears the list's changes before
    // any view does.
    RowFilter rowFilter;
    CellColourTable cellColours;
    ConfigStore store;
    ProfileBuilder builder;
    ProfileCleanup profileCleanup;
    ConnectCommands connect;
    SessionCloser closer;
    Checker onlineChecker;
    CheckerSchedule schedule;
    AppShell appShell;
    HostCommands hostCommands;
    ImportCommand importCommand;
    QuickLocator locator;
    SortCommands sortCommands;
    BatchEditCommands batchCommands;
    AccountCommands accountCommands;
    AccountRotation accountRotation;
    TransferCommands transferCommands;
    CredentialCheck* credentials = nullptr;
    ParametersForm parametersForm;
    SettingsCommands settingsCommands;
    DatabaseProtection dbProtection;
    bool leaving = false;
};

}  // namespace korvan
