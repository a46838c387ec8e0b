#include "windows/app/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <optional>

#include "core/base/texts.h"
#include "windows/app/account_dialogs.h"
#include "windows/app/batch_edit_dialog.h"
#include "windows/app/command_ids.h"
#include "windows/app/export_dialog.h"
#include "windows/app/failure_guard.h"
#include "windows/app/host_dialog.h"
#include "windows/app/import_preview_dialog.h"
#include "windows/app/parameters_dialog.h"
#include "windows/app/png_image.h"
#include "windows/app/resource_ids.h"
#include "windows/app/startup_password_dialog.h"
#include "windows/app/ui_font.h"
#include "windows/app/wide_text.h"

namespace korvan {
namespace {

constexpr UINT kTrayIconId = 1;
constexpr UINT_PTR kListSubclassId = 1;
constexpr UINT_PTR kFilterSubclassId = 2;
// The Enter-key watch looks at the key this often.
constexpr UINT kEnterWatchMs = 10;
// How long the search box's balloon tip stays.
constexpr UINT kTipShowMs = 4000;
constexpr int kEnterKey = 13;
// Bit 30 of a key message's lParam: the key was already down (a repeat).
constexpr LPARAM kKeyWasDown = LPARAM{1} << 30;

// The window whose Enter-key watch the message hook feeds; one per thread.
thread_local MainWindow* enterWatcher = nullptr;

std::wstring wideText(TextId id) { return id == kNoText ? std::wstring() : wideFromGbk(text(id)); }

// An edit box's text in GBK.
std::string boxText(HWND box) {
    int length = GetWindowTextLengthW(box);
    std::wstring typed(static_cast<size_t>(length) + 1, L'\0');
    length = GetWindowTextW(box, typed.data(), length + 1);
    typed.resize(static_cast<size_t>(length < 0 ? 0 : length));
    return gbkFromWide(typed);
}

}  // namespace

MainWindow::MainWindow(PlatformPorts platform, MainWindowOptions windowOptions)
    : options(std::move(windowOptions)),
      picker(options.session.importFolder),
      appSession(SessionPorts{dialogs, winTimers, gui, *this, picker, *this, platform},
                 options.session),
      listView(appSession.hosts(), appSession.visibleRows(), appSession.colours(), &appSession) {
    // Windows data protection opens what the same user sealed in an .rdp
    // or .rdg file.
    appSession.setTransferKeys(&platform.cipher, &platform.protection);
    appSession.colours().setObserver(
        [this](int row, int column) { listView.redrawCell(row, column); });
}

MainWindow::~MainWindow() {
    if (window) DestroyWindow(window);
    // The class carries this window's icons, which go with it.
    UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
    appSession.checker().stop();
    appSession.colours().setObserver({});
    if (popups[static_cast<size_t>(MenuId::Tray)])
        DestroyMenu(popups[static_cast<size_t>(MenuId::Tray)]);
    if (banner) DeleteObject(banner);
    if (dialogBanner) DeleteObject(dialogBanner);
    if (bigIcon) DestroyIcon(bigIcon);
    if (smallIcon) DestroyIcon(smallIcon);
}

StartupOutcome MainWindow::create() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_ANIMATE_CLASS |
                                                       ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    HINSTANCE instance = GetModuleHandleW(nullptr);
    bigIcon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    smallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), 0));

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = bigIcon;
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);  // already registered by an earlier window: fine

    outcome = StartupOutcome::Ready;
    const FormLayout& layout = MainWindowLayout();
    std::wstring caption = wideText(layout.title);
    HWND created = CreateWindowExW(
        0, kClassName, caption.c_str(),
        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME,
        CW_USEDEFAULT, CW_USEDEFAULT, layout.width, layout.height, nullptr, nullptr, instance,
        this);
    // When the set-up refused to go on, the window is already gone; when
    // the window could not be made at all, the outcome stays Ready and
    // handle() is null.
    if (!created) window = nullptr;
    return outcome;
}

LRESULT CALLBACK MainWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MainWindow* self;
    if (message == WM_NCCREATE) {
        self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->window = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // A handler that failed has done what it could: 0 tells the system the
    // message was dealt with (passing WM_CLOSE on, say, would close the
    // window without its closing sequence).
    LRESULT result = 0;
    runGuarded(hwnd, [&] { result = self->onMessage(message, wParam, lParam); });
    return result;
}

LRESULT CALLBACK MainWindow::listProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<MainWindow*>(data);
    if (message == WM_KEYDOWN) {
        // In sort mode the arrow keys move the selected rows; the list's own
        // move of its focus would then undo the moved selection.
        bool used = true;
        runGuarded(hwnd, [&] { used = self->appSession.listKeyDown(static_cast<int>(wParam)); });
        if (used) return 0;
    }
    if (message == WM_NOTIFY) {
        // The header tells the list, its parent, of a column's new width;
        // not every list passes that on to the window.
        const auto& change = *reinterpret_cast<const NMHEADERW*>(lParam);
        if (change.hdr.hwndFrom == ListView_GetHeader(hwnd) &&
            (change.hdr.code == HDN_ITEMCHANGEDW || change.hdr.code == HDN_ITEMCHANGEDA))
            runGuarded(hwnd, [&] { self->columnResized(change); });
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, listProc, kListSubclassId);
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::filterProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<MainWindow*>(data);
    // Esc empties the filter box; its character would only beep.
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        runGuarded(hwnd, [&] { self->appSession.filterEscape(); });
        return 0;
    }
    if (message == WM_CHAR && wParam == 27) return 0;
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, filterProc, kFilterSubclassId);
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// Each family of messages has its own handler; one that returns nullopt
// leaves the message to the system's default handling.
LRESULT MainWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    std::optional<LRESULT> result;
    switch (message) {
        case WM_CREATE:
        case WM_CLOSE:
        case WM_DESTROY:
        case WM_QUERYENDSESSION:
        case WM_ENDSESSION:
            result = onLifetimeMessage(message, wParam);
            break;
        case WM_COMMAND:
            onCommand(LOWORD(wParam), HIWORD(wParam));
            result = 0;
            break;
        case WM_NOTIFY:
            result = onNotify(*reinterpret_cast<const NMHDR*>(lParam));
            break;
        case WM_TIMER:
        case WM_KORVAN_POSTED:
        case WM_KORVAN_LIST_SYNC:
            result = onTimerOrPosted(message, wParam, lParam);
            break;
        case WM_SIZE:
        case WM_GETMINMAXINFO:
        case WM_DRAWITEM:
            result = onSizeOrPaint(message, wParam, lParam);
            break;
        case WM_ACTIVATE:
        case WM_SETFOCUS:
        case WM_ENTERMENULOOP:
        case WM_EXITMENULOOP:
            result = onFocusOrMenu(message, wParam);
            break;
        case WM_KORVAN_TRAY:
            result = onTrayMessage(lParam);
            break;
        default:
            if (message == taskbarCreated && taskbarCreated != 0) result = onTaskbarCreated();
            break;
    }
    return result ? *result : DefWindowProcW(window, message, wParam, lParam);
}

std::optional<LRESULT> MainWindow::onLifetimeMessage(UINT message, WPARAM wParam) {
    switch (message) {
        case WM_CREATE:
            return onCreate() ? 0 : -1;
        case WM_CLOSE:
            if (appSession.mayClose()) DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            onDestroy();
            return 0;
        case WM_QUERYENDSESSION:
            // Saved already when asked, so that what is on disk does not
            // hang on the WM_ENDSESSION that follows; that one writes again
            // only what changed in between. The session may end: no
            // question, and no refusal.
            appSession.sessionEnding();
            return TRUE;
        case WM_ENDSESSION:
            if (wParam) appSession.sessionEnding();
            return 0;
        default:
            return std::nullopt;
    }
}

std::optional<LRESULT> MainWindow::onNotify(const NMHDR& header) {
    if (header.hwndFrom == listView.handle()) {
        if (header.code == NM_DBLCLK) {
            appSession.listDoubleClicked();
            return 0;
        }
        if (header.code == NM_RCLICK) {
            appSession.listRightClicked();
            return 0;
        }
    }
    // The list's header: a column that is not resizable (the hidden
    // password column) can neither be dragged nor widened by a double
    // click on its divider.
    if (header.hwndFrom == ListView_GetHeader(listView.handle()) &&
        (header.code == HDN_BEGINTRACKW || header.code == HDN_BEGINTRACKA ||
         header.code == HDN_DIVIDERDBLCLICKW || header.code == HDN_DIVIDERDBLCLICKA)) {
        int column = reinterpret_cast<const NMHEADERW&>(header).iItem;
        auto columns = hostListColumns();
        if (column >= 0 && column < static_cast<int>(columns.size()) &&
            !columns[static_cast<size_t>(column)].resizable)
            return TRUE;
        return FALSE;
    }
    LRESULT result = 0;
    if (listView.onNotify(header, result)) return result;
    return std::nullopt;
}

std::optional<LRESULT> MainWindow::onTimerOrPosted(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            switch (wParam) {
                case IDT_ONLINE_CHECK:
                    appSession.onlineCheckTick();
                    break;
                case IDT_WINDOW_STATE:
                    appSession.windowStateTick();
                    break;
                case IDT_ENTER_WATCH:
                    watchEnterKey();
                    break;
                case IDT_HIDE_TIP:
                    KillTimer(window, IDT_HIDE_TIP);
                    if (tip) SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, 0);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_KORVAN_POSTED:
            WinGuiThread::run(window, lParam);
            return 0;
        case WM_KORVAN_LIST_SYNC:
            listView.flush();
            return 0;
        default:
            return std::nullopt;
    }
}

std::optional<LRESULT> MainWindow::onSizeOrPaint(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED) {
                appSession.positionChanged();
                return 0;
            }
            placeControls(LOWORD(lParam), HIWORD(lParam));
            // A maximised window keeps the size it is restored to.
            if (wParam == SIZE_RESTORED && sizeKnown) {
                RECT outer{};
                GetWindowRect(window, &outer);
                appSession.setMainWindowSize(outer.right - outer.left, outer.bottom - outer.top);
            }
            return 0;
        case WM_GETMINMAXINFO: {
            auto& limits = *reinterpret_cast<MINMAXINFO*>(lParam);
            limits.ptMinTrackSize = POINT{kMainMinWidth, kMainMinHeight};
            return 0;
        }
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item.CtlID != IDC_BANNER) return std::nullopt;
            drawBanner(item);
            return TRUE;
        }
        default:
            return std::nullopt;
    }
}

std::optional<LRESULT> MainWindow::onFocusOrMenu(UINT message, WPARAM wParam) {
    switch (message) {
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focused = GetFocus();
                if (focused && IsChild(window, focused)) lastFocus = focused;
                return 0;
            }
            // The system would give the focus to the window itself, where
            // no key does anything.
            if (!HIWORD(wParam)) {
                restoreFocus();
                return 0;
            }
            return std::nullopt;
        case WM_SETFOCUS:
            restoreFocus();
            return 0;
        case WM_ENTERMENULOOP:
            inMenu = true;
            return std::nullopt;
        case WM_EXITMENULOOP:
            inMenu = false;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

LRESULT MainWindow::onTrayMessage(LPARAM lParam) {
    if (LOWORD(lParam) == WM_LBUTTONUP) appSession.trayLeftReleased();
    if (LOWORD(lParam) == WM_RBUTTONUP) appSession.trayRightReleased();
    return 0;
}

// Explorer started again: the old icon is gone with it.
LRESULT MainWindow::onTaskbarCreated() {
    trayAdded = false;
    addTrayIcon();
    return 0;
}

bool MainWindow::onCreate() {
    dialogs.setMainWindow(window);
    winTimers.setWindow(window);
    gui.attach(window);
    picker.setOwner(window);
    taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");

    createControls();
    createMenus();
    addTrayIcon();
    addFilterHints();

    // Centred on the work area, at the layout's size until Remote.db tells
    // the user's.
    const FormLayout& layout = MainWindowLayout();
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    SetWindowPos(window, nullptr, work.left + (work.right - work.left - layout.width) / 2,
                 work.top + (work.bottom - work.top - layout.height) / 2, layout.width,
                 layout.height, SWP_NOZORDER | SWP_NOACTIVATE);

    if (options.effects) {
        options.effects->setBanner(GetDlgItem(window, IDC_BANNER), banner);
        appSession.shell().setEffects(options.effects);
    }
    outcome = appSession.setUp();
    if (outcome != StartupOutcome::Ready) return false;
    // The Enter-key watch of "动画框1" runs from here on.
    enterWatcher = this;
    enterHook = SetWindowsHookExW(WH_GETMESSAGE, enterHookProc, nullptr, GetCurrentThreadId());
    SetTimer(window, IDT_ENTER_WATCH, kEnterWatchMs, nullptr);
    return true;
}

void MainWindow::createControls() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    banner = loadPngResource(instance, IDR_BANNER_PNG, GetSysColor(COLOR_BTNFACE));
    dialogBanner = loadPngResource(instance, IDR_DIALOG_BANNER_PNG, GetSysColor(COLOR_BTNFACE));

    for (const auto& c : MainWindowLayout().controls) {
        const wchar_t* cls = L"STATIC";
        DWORD style = 0;
        DWORD exStyle = 0;
        switch (c.kind) {
            case ControlKind::Picture:
                style = SS_OWNERDRAW;
                break;
            case ControlKind::GroupBox:
                cls = L"BUTTON";
                style = BS_GROUPBOX;
                break;
            case ControlKind::Label:
                style = SS_LEFT | SS_CENTERIMAGE;
                break;
            case ControlKind::Edit:
                cls = L"EDIT";
                exStyle = WS_EX_CLIENTEDGE;
                style = ES_AUTOHSCROLL | WS_TABSTOP;
                break;
            case ControlKind::KeyWatch:
                cls = ANIMATE_CLASSW;
                style = ACS_TRANSPARENT;
                break;
            case ControlKind::Button:
                cls = L"BUTTON";
                style = BS_PUSHBUTTON | WS_TABSTOP;
                break;
            case ControlKind::HostList: {
                HWND list = listView.create(window, controlId(c.id),
                                            RECT{c.x, c.y, c.x + c.width, c.y + c.height},
                                            WM_KORVAN_LIST_SYNC);
                if (list) {
                    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(uiFont()), FALSE);
                    // Above the group box that frames it, so that it is drawn last.
                    SetWindowPos(list, HWND_TOP, 0, 0, 0, 0,
                                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                    SetWindowSubclass(list, listProc, kListSubclassId,
                                      reinterpret_cast<DWORD_PTR>(this));
                }
                continue;
            }
            default:
                continue;
        }
        HWND child = CreateWindowExW(
            exStyle, cls, wideText(c.text).c_str(), WS_CHILD | WS_VISIBLE | style, c.x, c.y,
            c.width, c.height, window,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId(c.id))), instance, nullptr);
        if (!child) continue;
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(uiFont()), FALSE);
        if (c.id == kMainFilterBox) {
            // Characters, not bytes: the session reads what it is given.
            SendMessageW(child, EM_LIMITTEXT, static_cast<WPARAM>(c.maxLength), 0);
            SetWindowSubclass(child, filterProc, kFilterSubclassId,
                              reinterpret_cast<DWORD_PTR>(this));
        }
    }
}

void MainWindow::createMenus() {
    menuBar = CreateMenu();
    for (const auto& m : menuTree()) {
        HMENU popup = CreatePopupMenu();
        for (const auto& item : m.items)
            AppendMenuW(popup, MF_STRING, commandId(item.command), wideText(item.text).c_str());
        // "托盘菜单" never appears in the bar: it is only the tray icon's menu.
        if (m.inMenuBar)
            AppendMenuW(menuBar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup),
                        wideText(m.title).c_str());
        popups[static_cast<size_t>(m.id)] = popup;
    }
    SetMenu(window, menuBar);
}

void MainWindow::addTrayIcon() {
    if (trayAdded) return;
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = kTrayIconId;
    icon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    icon.uCallbackMessage = WM_KORVAN_TRAY;
    icon.hIcon = smallIcon;
    lstrcpynW(icon.szTip, wideText(TextId::AppTrayTip).c_str(), ARRAYSIZE(icon.szTip));
    trayAdded = Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;
}

void MainWindow::removeTrayIcon() {
    if (!trayAdded) return;
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = kTrayIconId;
    Shell_NotifyIconW(NIM_DELETE, &icon);
    trayAdded = false;
}

void MainWindow::showPopup(HMENU menu) {
    lastPopup = menu;
    POINT at{};
    GetCursorPos(&at);
    // Without becoming the foreground window first, a tray menu would not
    // close when the user clicks elsewhere.
    SetForegroundWindow(window);
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr);
    PostMessageW(window, WM_NULL, 0, 0);
}

void MainWindow::drawBanner(const DRAWITEMSTRUCT& item) {
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    if (!banner) return;
    BITMAP info{};
    GetObjectW(banner, sizeof info, &info);
    HDC memory = CreateCompatibleDC(item.hDC);
    HGDIOBJ old = SelectObject(memory, banner);
    BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, info.bmWidth, info.bmHeight, memory, 0, 0,
           SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}

void MainWindow::onCommand(UINT id, UINT code) {
    if (id >= kCommandBase && id < commandId(Command::Count_)) {
        // Menus send 0; accelerators, which the window has none of, send 1.
        if (code == 0) appSession.run(static_cast<Command>(id - kCommandBase));
        return;
    }
    if (id == static_cast<UINT>(IDC_SEARCH_BUTTON) && code == BN_CLICKED)
        appSession.run(Command::QuickLocate);
    if (id == static_cast<UINT>(IDC_SEARCH_EDIT) && code == EN_SETFOCUS) showSearchTip();
    if (id == static_cast<UINT>(IDC_FILTER_EDIT) && code == EN_CHANGE && !clearingFilter)
        appSession.filterChanged(boxText(control(IDC_FILTER_EDIT)));
}

LRESULT CALLBACK MainWindow::enterHookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE && enterWatcher) {
        const MSG& msg = *reinterpret_cast<const MSG*>(lParam);
        if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
            msg.wParam == VK_RETURN && !(msg.lParam & kKeyWasDown))
            enterWatcher->enterPressed(msg.hwnd);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void MainWindow::enterPressed(HWND target) {
    // Only a press that the main window gets while the user can work in it
    // counts. Enter that goes to a menu, a dialog, a message box or the file
    // dialog does that window's business: the box it closes is gone before
    // the watch's next look, so the key's state alone cannot tell.
    if (!window || inMenu || !IsWindowEnabled(window)) return;
    if (target != window && !IsChild(window, target)) return;
    enterPressPending = true;
}

void MainWindow::watchEnterKey() {
    if (!enterPressPending) return;
    enterPressPending = false;
    appSession.keyReported(kEnterKey);
}

HWND MainWindow::focusTarget() const {
    // Where the focus was when the window was left, while that control can
    // still take it; otherwise the layout's first control to focus; the
    // list, which nothing disables, last.
    HWND candidates[] = {lastFocus, control(controlId(MainWindowLayout().firstFocus)),
                         listView.handle()};
    for (HWND candidate : candidates)
        if (candidate && IsWindow(candidate) && IsWindowVisible(candidate) &&
            IsWindowEnabled(candidate))
            return candidate;
    return nullptr;
}

void MainWindow::restoreFocus() {
    if (HWND target = focusTarget()) SetFocus(target);
}

void MainWindow::showSearchTip() {
    RECT r{};
    GetWindowRect(window, &r);
    auto at = appSession.searchBoxFocused({r.left, r.top, r.right - r.left, r.bottom - r.top});
    if (!at) return;
    std::wstring message = wideText(TextId::SearchTip);
    if (!tip) {
        tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_BALLOON | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0,
                              window, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!tip) return;
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_IDISHWND;
        tool.hwnd = window;
        tool.uId = reinterpret_cast<UINT_PTR>(control(IDC_SEARCH_EDIT));
        tool.lpszText = message.data();
        SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 400);
        SendMessageW(tip, WM_SETFONT, reinterpret_cast<WPARAM>(uiFont()), FALSE);
    }
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(control(IDC_SEARCH_EDIT));
    SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(at->left, at->top));
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    SetTimer(window, IDT_HIDE_TIP, kTipShowMs, nullptr);
}

void MainWindow::onDestroy() {
    if (enterHook) UnhookWindowsHookEx(enterHook);
    enterHook = nullptr;
    if (enterWatcher == this) enterWatcher = nullptr;
    KillTimer(window, IDT_ONLINE_CHECK);
    KillTimer(window, IDT_WINDOW_STATE);
    KillTimer(window, IDT_ENTER_WATCH);
    KillTimer(window, IDT_HIDE_TIP);
    if (tip) DestroyWindow(tip);
    tip = nullptr;
    winTimers.setWindow(nullptr);
    removeTrayIcon();
    gui.detach();
    dialogs.setMainWindow(nullptr);
    picker.setOwner(nullptr);
    if (options.quitOnDestroy) PostQuitMessage(0);
}

void MainWindow::columnResized(const NMHEADERW& change) {
    // The group column's width, dragged by the user (0 closes it), is the
    // session's to remember; the widths the window sets itself are not.
    if (makingColumns || change.iItem != kColumnGroup || !change.pitem ||
        !(change.pitem->mask & HDI_WIDTH) || change.pitem->cxy == appSession.groupColumnWidth())
        return;
    appSession.setGroupColumnWidth(change.pitem->cxy);
}

void MainWindow::createColumns() {
    makingColumns = true;
    listView.createColumns(appSession.groupColumnWidth());
    makingColumns = false;
}

void MainWindow::showWindowAndList() {
    // The columns are made before Remote.db is read; the group column's
    // remembered width is known only now.
    makingColumns = true;
    ListView_SetColumnWidth(listView.handle(), kColumnGroup, appSession.groupColumnWidth());
    makingColumns = false;
    if (!sizeKnown) {
        const auto kept = appSession.mainWindowSize();
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
        // A window already on screen stays where the user sees it.
        if (IsWindowVisible(window)) flags |= SWP_NOMOVE;
        SetWindowPos(window, nullptr,
                     work.left + std::max(0L, (work.right - work.left - kept.width) / 2),
                     work.top + std::max(0L, (work.bottom - work.top - kept.height) / 2),
                     kept.width, kept.height, flags);
        sizeKnown = true;
    }
    listView.flush();
    ShowWindow(listView.handle(), SW_SHOW);
    if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOW);
}

ShellWindow::State MainWindow::windowState() {
    if (IsIconic(window)) return State::Minimised;
    if (IsZoomed(window)) return State::Maximised;
    return State::Normal;
}

void MainWindow::setWindowState(State state) {
    ShowWindow(window, state == State::Minimised   ? SW_MINIMIZE
                       : state == State::Maximised ? SW_MAXIMIZE
                                                   : SW_RESTORE);
}

void MainWindow::setWindowVisible(bool visible) { ShowWindow(window, visible ? SW_SHOW : SW_HIDE); }

void MainWindow::activate() { SetForegroundWindow(window); }

void MainWindow::bringToFront() {
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE;
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, keep);
    SetForegroundWindow(window);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, keep);
}

void MainWindow::openHostDialog(const HostForm& form) {
    HostDialog(appSession, form, window, dialogBanner).run();
}

void MainWindow::openParametersDialog() {
    ParametersDialog(appSession, window, dialogBanner).run();
}

void MainWindow::openStartupPasswordDialog() {
    StartupPasswordDialog(appSession, window, dialogBanner).run();
}

void MainWindow::popUpMenu(MenuId menu) { showPopup(popups[static_cast<size_t>(menu)]); }

void MainWindow::setMenuItemChecked(Command command, bool checked) {
    // Every menu that holds the item shows the mark, wherever the table put
    // it; a menu without the item is left alone (CheckMenuItem returns -1).
    for (HMENU popup : popups)
        if (popup)
            CheckMenuItem(popup, commandId(command),
                          MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

std::string MainWindow::searchText() { return boxText(control(IDC_SEARCH_EDIT)); }

void MainWindow::openBatchEditDialog(const BatchEditForm& form) {
    BatchEditDialog(appSession, form, window, dialogBanner).run();
}

void MainWindow::openImportPreviewDialog(const ImportPreview& preview) {
    ImportPreviewDialog(appSession, preview, window).run();
}

void MainWindow::openExportDialog() { ExportDialog(appSession, window).run(); }

void MainWindow::showPasswordProgress(const std::string& line) {
    if (!passwordProgress)
        passwordProgress = std::make_unique<PasswordProgressDialog>(appSession, window);
    passwordProgress->showLine(line);
}

void MainWindow::hidePasswordProgress() {
    if (passwordProgress) passwordProgress->hide();
}

void MainWindow::openAccountManagerDialog() { AccountManagerDialog(appSession, window).run(); }

// The manager's buttons open these two: each is owned by the dialog whose
// button it was, so that that one waits for it.
void MainWindow::openAccountDialog(const AccountForm& form) {
    AccountDialog(appSession, form, raisingDialogOr(window)).run();
}

void MainWindow::openAccountPasswordDialog(const AccountPasswordForm& form) {
    AccountPasswordDialog(appSession, form, raisingDialogOr(window)).run();
}

void MainWindow::visibleRowsChanged() { listView.visibleRowsChanged(); }

void MainWindow::showFilterCount(const std::string& gbk) {
    SetWindowTextW(control(IDC_TIME_LABEL), wideFromGbk(gbk).c_str());
}

void MainWindow::placeControls(int clientWidth, int clientHeight) {
    for (const auto& c : MainWindowLayout().controls) {
        HWND child = c.id == kMainHostList ? listView.handle() : control(controlId(c.id));
        if (!child) continue;
        const ControlLayout at = placedMainControl(c, clientWidth, clientHeight);
        SetWindowPos(child, nullptr, at.x, at.y, at.width, at.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Group boxes and labels paint only their own rectangle: what they
    // left behind at their old place goes with a repaint of the window.
    InvalidateRect(window, nullptr, TRUE);
}

void MainWindow::addFilterHints() {
    HWND box = control(IDC_FILTER_EDIT);
    if (!box) return;
    const std::wstring placeholder = wideText(TextId::FilterPlaceholder);
    SendMessageW(box, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(placeholder.c_str()));
    // Owned by the window, so it goes with it.
    HWND filterTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                     WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0, window,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!filterTip) return;
    std::wstring tipText = wideText(TextId::FilterTip);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(box);
    tool.lpszText = tipText.data();
    SendMessageW(filterTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(filterTip, TTM_SETMAXTIPWIDTH, 0, 400);
    SendMessageW(filterTip, WM_SETFONT, reinterpret_cast<WPARAM>(uiFont()), FALSE);
}

void MainWindow::clearFilterBox() {
    clearingFilter = true;
    SetWindowTextW(control(IDC_FILTER_EDIT), L"");
    clearingFilter = false;
}

void MainWindow::destroyWindow() {
    if (window) DestroyWindow(window);
}

HWND MainWindow::windowOf(ControlId which) const {
    switch (which) {
        case ControlId::HostList:
            return listView.handle();
        case ControlId::SearchBox:
            return control(IDC_SEARCH_EDIT);
        case ControlId::SearchButton:
            return control(IDC_SEARCH_BUTTON);
        case ControlId::FilterBox:
            return control(IDC_FILTER_EDIT);
        default:
            return nullptr;
    }
}

void MainWindow::setEnabled(ControlId which, bool enabled) {
    if (HWND child = windowOf(which)) {
        bool hadFocus = GetFocus() == child;
        EnableWindow(child, enabled ? TRUE : FALSE);
        // A disabled control loses the focus to nowhere: the keys would do
        // nothing until the user clicks somewhere.
        if (hadFocus && !enabled) restoreFocus();
        return;
    }
    // A menu of the bar, by its place there.
    UINT position = 0;
    for (const auto& m : menuTree()) {
        if (!m.inMenuBar) continue;
        if (m.control == which) {
            EnableMenuItem(menuBar, position, MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
            DrawMenuBar(window);
            return;
        }
        ++position;
    }
}

void MainWindow::focus(ControlId which) {
    if (HWND child = windowOf(which)) SetFocus(child);
}

}  // namespace korvan
