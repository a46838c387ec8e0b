#pragma once

namespace korvan {

// The main window's controls and top-level menus that commands enable,
// disable or focus, named by what they are rather than by position, so that
// each front end maps them onto its own widgets.
enum class ControlId {
    HostList,      // "超级列表框1"
    SearchBox,     // "search_编辑框"
    SearchButton,  // "search_按钮"
    MenuHosts,     // top-level menu "主机管理"
    MenuParameters,
    MenuSortEdit,
    MenuStartupPassword,
    MenuHelp,
    MenuSkin,
    MenuTray,   // the tray icon's menu "托盘菜单"; never locked
    FilterBox,  // "筛选：", locked with the search box in sort mode
};

// What commands ask of the main window's controls. GUI thread only.
class WindowControls {
public:
    virtual ~WindowControls() = default;

    // Enables or disables mouse and keyboard input to the control, or lets
    // the menu open or not. A control that does not exist is ignored.
    virtual void setEnabled(ControlId control, bool enabled) = 0;

    // Gives the control the keyboard focus.
    virtual void focus(ControlId control) = 0;
};

}  // namespace korvan
