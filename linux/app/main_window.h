#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <map>
#include <memory>

#include "core/app/app_session.h"
#include "core/ports/credential_check.h"
#include "linux/app/form_widgets.h"
#include "linux/app/host_table_model.h"
#include "linux/app/qt_dialogs.h"
#include "linux/app/qt_effects.h"
#include "linux/app/qt_file_picker.h"
#include "linux/app/qt_gui_thread.h"
#include "linux/app/qt_timers.h"
#include "linux/app/session_end_watch.h"

class QAction;
class QItemSelection;
class QLineEdit;
class QPushButton;
class QSystemTrayIcon;
class QTableView;

namespace korvan {

// "3389_Remote": the main window, built from the core's layout tables and
// wired to one AppSession, which decides everything. The window implements
// what the session asks of it (the modal dialogs, pop-up menus, the
// controls that are locked or focused) and the UI ports as Qt widgets.
//
// Controls are found by object name: "control" and the id of the core's
// layout tables (controlName(kMainHostList) is the host list), menus by
// menuOf(), menu items by action().
class MainWindow final : public QMainWindow, public SessionWindow, public WindowControls {
    Q_OBJECT
public:
    // `effects`, owned by the caller and outliving the window, are the skin
    // and the ripple banner that the session's set-up turns on; without
    // them (most tests) the window keeps the standard look and a still
    // banner.
    MainWindow(PlatformPorts platform, SessionOptions options, QtEffects* effects = nullptr,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The creation handler: places the window and runs the session's set-up,
    // which shows it when it is Ready.
    StartupOutcome start();

    AppSession& session() { return *appSession; }
    QtDialogs& dialogs() { return dialogsPort; }
    QtFilePicker& picker() { return pickerPort; }
    QtTimers& timers() { return timersPort; }
    HostTableModel& model() { return *hostModel; }
    QTableView& hostList() { return *table; }
    QMenu* menuOf(MenuId id) const;
    QAction* action(Command command) const;
    bool hasTray() const { return tray != nullptr; }
    // The window is gone or going (closed, "退出程序", the end of the
    // desktop session): the program ends, even before its event loop runs.
    bool ended() const { return destroying; }
    // The menu the last pop-up request showed, if any.
    QMenu* lastPopUp() const { return poppedUp; }

signals:
    // The window is gone (closed, or destroyed by "退出程序"): the program
    // ends.
    void windowDestroyed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether an Enter key press sent to `receiver` is the main window's:
    // one sent to a menu, a dialog or a message box is theirs.
    bool enterIsForMainWindow(QWidget* receiver) const;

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
    void visibleRowsChanged() override;
    void checkBatchApplied() override;
    void clearFilterBox() override;
    void showFilterCount(const std::string& gbk) override;
    void openAccountManagerDialog() override;
    void openAccountDialog(const AccountForm& form) override;
    void openAccountPasswordDialog(const AccountPasswordForm& form) override;
    // WindowControls
    void setEnabled(ControlId control, bool enabled) override;
    void focus(ControlId control) override;

    void buildControls(QtEffects* effects);
    // Puts every control where the layout places it in the client area's
    // present size.
    void placeControls();
    void centreOnScreen();
    void buildMenus();
    void buildTray();
    QWidget* widgetOf(ControlId control) const;
    void showSelectionOfHosts();
    void takeSelectionOfView(const QItemSelection& selected, const QItemSelection& deselected);
    void finish();

    QtDialogs dialogsPort;
    QtTimers timersPort;
    QtGuiThread guiPort;
    QtFilePicker pickerPort;
    std::unique_ptr<AppSession> appSession;

    QPixmap dialogBanner;
    // The open "账户管理", the parent of the dialogs it opens; null while
    // it is closed.
    QDialog* accountManager = nullptr;
    FormWidgets controls;
    QTableView* table = nullptr;
    QLineEdit* searchBox = nullptr;
    QLineEdit* filterBox = nullptr;
    // FreeRDP's authentication-only mode, for the batch dialog's "先验证".
    std::unique_ptr<CredentialCheck> credentialCheck;
    // Set while the list's columns are made: their widths are the tables'
    // and the session's, not the user's.
    bool makingColumns = false;
    // The size remembered in Remote.db is applied; from then on the user's
    // resizing is reported to the session.
    bool sizeKnown = false;
    HostTableModel* hostModel = nullptr;
    std::map<MenuId, QMenu*> menus;
    std::map<Command, QAction*> actions;
    QSystemTrayIcon* tray = nullptr;
    QPointer<QMenu> poppedUp;
    // Selection changes that come back from the side that made them.
    bool syncingSelection = false;
    std::unique_ptr<QObject> enterKeyWatch;
    std::unique_ptr<SessionEndWatch> sessionEndWatch;
    bool destroying = false;
};

}  // namespace korvan
