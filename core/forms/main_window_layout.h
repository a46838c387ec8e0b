#pragma once

#include <optional>
#include <span>

#include "core/forms/form_layout.h"
#include "core/ports/window_controls.h"

namespace korvan {

// Every command of the main window's menus, and the search button.
enum class Command {
    Connect,
    AddHost,
    EditHost,
    DeleteHost,
    ConnectAll,
    CloseAll,
    Import,
    DeleteAll,
    Refresh,
    SaveNow,
    Parameters,
    SortStart,
    SortEnd,
    SetPassword,
    CancelPassword,
    RecoverPassword,
    ProtectDatabase,         // shows a check mark while Remote.db is protected
    RememberOnThisComputer,  // shows a check mark while this computer keeps the key
    HelpUsage,
    HelpImport,
    HelpAbout,
    SkinClassic,
    SkinWin8,
    TrayShow,
    TrayExit,
    QuickLocate,  // the button "快速定位(Enter)" and the Enter key
    // "批量修改": user name, password and/or group of every selected row.
    // Last, so that the numbers of the commands before it stay as they are.
    BatchEdit,
    // "检测远程桌面协议": whether the check asks open ports the RDP
    // question; shows a check mark while it does.
    CheckRdp,
    // "导入其他工具...": other tools' files through a preview of the plan.
    ImportOtherTools,
    // "导出...": the hosts (the rows shown, under a filter) to a file.
    Export,
    // The help item on groups, the filter, import, export, protection and
    // the check.
    HelpFeatures,
    // "账户管理": the accounts, how many hosts use each, and their dialogs.
    AccountManager,
    Count_
};

enum class MenuId { Hosts, Parameters, SortEdit, StartupPassword, Help, Skin, Tray };

struct MenuItem {
    Command command;
    TextId text;
};

// A top-level menu. The tray menu is not in the bar; "主机管理" doubles as
// the host list's pop-up menu.
struct Menu {
    MenuId id;
    TextId title;
    std::span<const MenuItem> items;
    bool inMenuBar;
    ControlId control;  // how commands name it to enable or disable it
};

// The menus in bar order, the tray menu last. No separators or shortcuts;
// the only check marks are those of ProtectDatabase,
// RememberOnThisComputer and CheckRdp, which the session sets through
// SessionWindow::setMenuItemChecked.
std::span<const Menu> menuTree();
const Menu& menu(MenuId id);
// The menu whose control id this is, or nullptr.
const Menu* menuOfControl(ControlId control);

// A column of the host list, in the order of the cells (kColumnNote ...).
// The password column exists with width 0, stays last and cannot be dragged
// open. The group column's width is the default for
// AppSession::groupColumnWidth(), which remembers the user's.
struct ListColumn {
    TextId title;
    int width;
    bool resizable;
};
std::span<const ListColumn> hostListColumns();

// Controls of the main window.
enum MainWindowControl : int {
    kMainBanner = 1,    // "图片框1"
    kMainSearchGroup,   // "分组框1"
    kMainSearchLabel,   // "透明标签1"
    kMainSearchBox,     // "search_编辑框"
    kMainEnterWatch,    // "动画框1"
    kMainSearchButton,  // "search_按钮"
    kMainListGroup,     // "分组框2"
    kMainHostList,      // "超级列表框1"
    // "时间_透明标签": under a filter, how many rows it shows of how many
    // (SessionWindow::showFilterCount); empty otherwise.
    kMainTimeLabel,
    // The filter strip under the list, beside the time label: typing in the
    // box narrows the list (AppSession::filterChanged), Esc empties it
    // (AppSession::filterEscape).
    kMainFilterLabel,  // "筛选："
    kMainFilterBox,
};

// The longest filter text the box takes, in GBK bytes.
inline constexpr int kFilterMostBytes = 200;

// "3389_Remote", 505 × 640 by default: the search strip, the host list and,
// under the list, the time label's row and the filter strip, every one
// inside the client area. The banner picture sits at the top left of its
// box, which starts one pixel left of the client area.
const FormLayout& MainWindowLayout();

// The window can be resized and maximised, down to this outer size; below
// it the search strip's controls would run into each other.
inline constexpr int kMainMinWidth = 505;
inline constexpr int kMainMinHeight = 400;
// The client area the table's places are drawn for: the default window
// less its frame, caption and menu bar.
inline constexpr int kMainClientWidth = 499;
inline constexpr int kMainClientHeight = 590;

// Where a control of the main window sits in a client area of this size.
// In the drawn client area every control is where the table puts it,
// except that the list and the two group boxes fit the client area's width
// (the table's are wider than the window, and the list's scroll bar must
// stay in view); a narrower area moves nothing sideways. A larger area gives the
// list all the room: the search box widens with its watch and button
// moving right, and the strip under the list follows its bottom, the
// filter box widening with the window.
ControlLayout placedMainControl(const ControlLayout& control, int clientWidth, int clientHeight);

}  // namespace korvan
