#pragma once

#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/app/app_session.h"
#include "core/ports/connector.h"
#include "core/ports/cycle_counter.h"
#include "core/ports/files.h"
#include "core/ports/places.h"
#include "core/ports/processes.h"
#include "core/ports/protection.h"
#include "core/ports/registry.h"
#include "windows/app/host_list_view.h"
#include "windows/app/password_progress_dialog.h"
#include "windows/app/win_dialogs.h"
#include "windows/app/win_file_picker.h"
#include "windows/app/win_gui_thread.h"
#include "windows/app/win_timers.h"
#include "windows/effects/program_effects.h"

namespace korvan {

struct MainWindowOptions {
    // The database, this program's name and the import dialog's first folder.
    SessionOptions session;
    // The program ends its message loop when the window goes; a test that
    // drives several windows in one process does not want that.
    bool quitOnDestroy = true;
    // The skin and the ripple banner, owned by the caller and outliving the
    // window; none in most window tests.
    ProgramEffects* effects = nullptr;
};

// "3389_Remote": the Win32 face of the application session. It builds the
// window from the core's layout and menu tables, turns window messages
// into the session's events and implements the window ports the session
// asks for. Every rule lives in the session. GUI thread only; one at a time
// per process.
class MainWindow final : private SessionWindow, private WindowControls {
public:
    static constexpr const wchar_t* kClassName = L"3389_Remote";

    MainWindow(PlatformPorts platform, MainWindowOptions options);
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window and runs its set-up. Anything but Ready means the
    // window is already gone again (second copy or wrong password); Ready
    // with a null handle() means the system refused to make the window.
    StartupOutcome create();

    HWND handle() const { return window; }
    HWND listHandle() const { return listView.handle(); }
    HWND control(int id) const { return GetDlgItem(window, id); }
    HMENU trayMenu() const { return popups[static_cast<size_t>(MenuId::Tray)]; }
    HMENU hostsMenu() const { return popups[static_cast<size_t>(MenuId::Hosts)]; }
    // The balloon tip of the search box (a tooltip window), or null.
    HWND searchTip() const { return tip; }
    HostListView& hostListView() { return listView; }

    AppSession& session() { return appSession; }
    // The open and save dialogs; tests queue their answers here.
    WinFilePicker& filePicker() { return picker; }
    HostList& hostList() { return appSession.hosts(); }
    SessionSettings& sessionSettings() { return appSession.settings(); }
    CellColourTable& cellColours() { return appSession.colours(); }
    const Timers& timers() const { return winTimers; }
    AppShell& appShell() { return appSession.shell(); }
    Checker& checker() { return appSession.checker(); }

    // The last pop-up menu shown (hosts or tray), or null; for tests, since
    // a pop-up menu closes before anyone could look at it.
    HMENU lastPopupShown() const { return lastPopup; }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK listProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR self);
    static LRESULT CALLBACK filterProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The families of the window's messages. Nullopt: the system's default
    // handling applies.
    std::optional<LRESULT> onLifetimeMessage(UINT message, WPARAM wParam);
    std::optional<LRESULT> onNotify(const NMHDR& header);
    std::optional<LRESULT> onTimerOrPosted(UINT message, WPARAM wParam, LPARAM lParam);
    std::optional<LRESULT> onSizeOrPaint(UINT message, WPARAM wParam, LPARAM lParam);
    std::optional<LRESULT> onFocusOrMenu(UINT message, WPARAM wParam);
    LRESULT onTrayMessage(LPARAM lParam);
    LRESULT onTaskbarCreated();
    bool onCreate();
    void onCommand(UINT id, UINT code);
    void onDestroy();
    void createControls();
    void createMenus();
    void addTrayIcon();
    void removeTrayIcon();
    void showPopup(HMENU menu);
    void drawBanner(const DRAWITEMSTRUCT& item);
    void columnResized(const NMHEADERW& change);
    static LRESULT CALLBACK enterHookProc(int code, WPARAM wParam, LPARAM lParam);
    void enterPressed(HWND target);
    void watchEnterKey();
    void showSearchTip();
    HWND focusTarget() const;
    void restoreFocus();
    // Puts every control where the layout places it in a client area of
    // this size.
    void placeControls(int clientWidth, int clientHeight);
    void addFilterHints();

    // ShellWindow
    void createColumns() override;
    void showWindowAndList() override;
    State windowState() override;
    void setWindowState(State state) override;
    void setWindowVisible(bool visible) override;
    void activate() override;
    void bringToFront() override;
    // SessionWindow
    void openHostDialog(const HostForm& form) override;
    void openParametersDialog() override;
    void openStartupPasswordDialog() override;
    void popUpMenu(MenuId menu) override;
    std::string searchText() override;
    void destroyWindow() override;
    void setMenuItemChecked(Command command, bool checked) override;
    void openBatchEditDialog(const BatchEditForm& form) override;
    void openImportPreviewDialog(const ImportPreview& preview) override;
    void openExportDialog() override;
    // The list view gathers the cells it is told of into one posted
    // repaint already, so a batch needs nothing more.
    void checkBatchApplied() override {}
    void openAccountManagerDialog() override;
    void openAccountDialog(const AccountForm& form) override;
    void openAccountPasswordDialog(const AccountPasswordForm& form) override;
    void visibleRowsChanged() override;
    void clearFilterBox() override;
    void showFilterCount(const std::string& gbk) override;
    // PasswordProgress
    void showPasswordProgress(const std::string& line) override;
    void hidePasswordProgress() override;
    // WindowControls
    void setEnabled(ControlId control, bool enabled) override;
    void focus(ControlId control) override;
    HWND windowOf(ControlId control) const;

    MainWindowOptions options;

    WinDialogs dialogs;
    WinTimers winTimers;
    WinGuiThread gui;
    WinFilePicker picker;
    AppSession appSession;
    HostListView listView;
    // "获取密码", made the first time a password command runs.
    std::unique_ptr<PasswordProgressDialog> passwordProgress;

    HWND window = nullptr;
    HWND tip = nullptr;
    HMENU menuBar = nullptr;
    HMENU popups[7] = {};
    HMENU lastPopup = nullptr;
    HBITMAP banner = nullptr;
    HBITMAP dialogBanner = nullptr;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    HHOOK enterHook = nullptr;
    HWND lastFocus = nullptr;
    bool trayAdded = false;
    bool inMenu = false;
    bool enterPressPending = false;
    // Set while the program itself empties the filter box.
    bool clearingFilter = false;
    // Set while the list's columns are made: their widths are the tables'
    // and the session's, not the user's.
    bool makingColumns = false;
    // The size remembered in Remote.db is applied; from then on the user's
    // resizing is reported to the session.
    bool sizeKnown = false;
    UINT taskbarCreated = 0;
    StartupOutcome outcome = StartupOutcome::Ready;
};

}  // namespace korvan
