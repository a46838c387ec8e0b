#pragma once

#include <windows.h>

#include "core/forms/main_window_layout.h"

namespace korvan {

// WM_COMMAND ids of the menus: one per command of the core's menu tree.
inline constexpr UINT kCommandBase = 1000;
constexpr UINT commandId(Command command) { return kCommandBase + static_cast<UINT>(command); }

// Child controls of the main window: the core's layout ids, moved clear of
// the command ids.
inline constexpr int kControlBase = 2000;
constexpr int controlId(int layoutId) { return kControlBase + layoutId; }

enum MainControlId : int {
    IDC_BANNER = controlId(kMainBanner),               // "图片框1"
    IDC_SEARCH_GROUP = controlId(kMainSearchGroup),    // "分组框1"
    IDC_SEARCH_LABEL = controlId(kMainSearchLabel),    // "透明标签1"
    IDC_SEARCH_EDIT = controlId(kMainSearchBox),       // "search_编辑框"
    IDC_ENTER_WATCH = controlId(kMainEnterWatch),      // "动画框1"
    IDC_SEARCH_BUTTON = controlId(kMainSearchButton),  // "search_按钮"
    IDC_LIST_GROUP = controlId(kMainListGroup),        // "分组框2"
    IDC_HOST_LIST = controlId(kMainHostList),          // "超级列表框1"
    IDC_TIME_LABEL = controlId(kMainTimeLabel),        // "时间_透明标签"
    IDC_FILTER_LABEL = controlId(kMainFilterLabel),    // "筛选："
    IDC_FILTER_EDIT = controlId(kMainFilterBox),
};

// Timer ids of the main window.
enum TimerId : UINT_PTR {
    IDT_ONLINE_CHECK = 1,  // "检测是否在线_时钟"
    IDT_WINDOW_STATE = 2,  // "检测窗口状态_时钟"
    IDT_ENTER_WATCH = 3,   // the Enter-key watch of "动画框1"
    IDT_HIDE_TIP = 4,      // hides the search box's balloon tip
};

// Private messages of the main window.
enum : UINT {
    WM_KORVAN_POSTED = WM_APP + 1,     // lParam: work posted from another thread
    WM_KORVAN_TRAY = WM_APP + 2,       // tray icon events; lParam: the mouse message
    WM_KORVAN_LIST_SYNC = WM_APP + 3,  // the host list view applies pending row changes
};

}  // namespace korvan
