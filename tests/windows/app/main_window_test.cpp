/*
 * Drives the real main window on the test thread as a user would, with fakes for processes,
 * registry, protection, cycle counter, connector, key vault and command runner, then checks what
 * it shows, what it starts and what Remote.db holds afterwards. Each test opens the window through
 * open(), which builds a MainWindow on the fixture's ports and calls create(). Menu commands and
 * list notifications are sent synchronously, so any message box or program dialog they raise runs
 * its modal loop inside that call. The fixture's DialogAnswerer answers it there, from queued
 * replies and form scripts, and records it in `shown` for the test to read once the call returns.
 * Helpers print the list into a bitmap to check text colours, save pictures of dialogs, and work
 * dialog controls through their layout ids.
 */
#include "windows/app/main_window.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "common/scratch_folder.h"
#include "core/base/texts.h"
#include "core/editing/host_commands.h"
#include "core/forms/account_dialog_layout.h"
#include "core/forms/account_password_dialog_layout.h"
#include "core/forms/batch_edit_dialog_layout.h"
#include "core/forms/export_dialog_layout.h"
#include "core/forms/import_preview_dialog_layout.h"
#include "core/forms/password_progress_layout.h"
#include "core/settings/parameters_form.h"
#include "core/settings/settings_commands.h"
#include "core/store/cell_colour_table.h"
#include "core/store/config_store.h"
#include "core/store/sealed_envelope.h"
#include "dialog_answerer.h"
#include "fakes/fake_command_runner.h"
#include "fakes/fake_connector.h"
#include "fakes/fake_cycle_counter.h"
#include "fakes/fake_key_vault.h"
#include "fakes/fake_processes.h"
#include "fakes/fake_protection.h"
#include "fakes/fake_registry.h"
#include "windows/app/command_ids.h"
#include "windows/app/form_dialog.h"
#include "windows/app/wide_text.h"
#include "windows/app/win_dialogs.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using testing::DialogAnswerer;
using BoxIcon = DialogAnswerer::Shown::Icon;

// Converts a program text from its stored GBK bytes to UTF-16 with code page 936 named explicitly,
// so the result does not depend on the system's ANSI code page. The first call only measures the
// length and the second fills the buffer; an empty text gives n = 0 and so an empty string.
std::wstring W(TextId id) {
    const std::string& gbk = text(id);
    int n = MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), out.data(), n);
    return out;
}

using korvan::testing::readFile;

// Reads an item's label by its position in the menu. Labels longer than 127 characters come back
// cut, and a position past the end leaves the zeroed buffer untouched, so the result is empty.
std::wstring menuText(HMENU menu, UINT position) {
    wchar_t buffer[128] = {};
    GetMenuStringW(menu, position, buffer, 128, MF_BYPOSITION);
    return buffer;
}

// Asks the list view for a cell's text with LVM_GETITEMTEXTW, the row in wParam and the column in
// iSubItem. The list is owner-data, so the text comes from the window's answer to the list rather
// than from stored items. Texts are cut at 255 characters.
std::wstring cellText(HWND list, int row, int column) {
    wchar_t buffer[256] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

// Waits, dispatching messages, until `done` holds or ten seconds passed.
template <typename F>
bool pumpUntil(F done) {
    // The deadline is taken once, before the first check, so a condition that already holds
    // returns true without pumping at all; otherwise each round pumps for 10 and checks again, and
    // false means ten seconds went by without it holding.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        pumpMessagesFor(10);
    }
    return true;
}

// The list printed into a memory bitmap, as it would be painted.
class Snapshot {
public:
    // The bitmap is made compatible with the screen's DC rather than with the new memory DC, which
    // starts out holding a one-pixel monochrome bitmap; a bitmap compatible with that would lose
    // the colours the checks look for.
    explicit Snapshot(HWND list) {
        GetClientRect(list, &size);
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, size.right, size.bottom);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        // WM_PRINTCLIENT makes the list paint its client area, background included, into the
        // memory DC, so the pixels read back do not depend on the list being uncovered on the
        // screen.
        SendMessageW(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc),
                     PRF_CLIENT | PRF_ERASEBKGND);
    }
    ~Snapshot() {
        // The bitmap that was selected at construction is put back first, because a bitmap still
        // selected into a DC cannot be deleted.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // True when some pixel in the rectangle is clearly blue text.
    bool hasBlue(RECT r) const {
        // Scans every pixel of the rectangle with GetPixel and stops at the first match. A pixel
        // counts as blue when its blue part is above 160 and red and green are both below 90, so
        // black text and a white background do not count.
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                COLORREF c = GetPixel(dc, x, y);
                if (GetBValue(c) > 160 && GetRValue(c) < 90 && GetGValue(c) < 90) return true;
            }
        return false;
    }
    // Near-black means all three parts below 90. A blue pixel fails it, since its blue part is
    // above 160, so hasDark and hasBlue together tell black text from blue text in the same cell.
    bool hasDark(RECT r) const {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                COLORREF c = GetPixel(dc, x, y);
                if (GetBValue(c) < 90 && GetRValue(c) < 90 && GetGValue(c) < 90) return true;
            }
        return false;
    }

private:
    // The list's client rectangle at construction; the bitmap is made with its width and height.
    RECT size{};
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

// Shrinks the cell by two pixels on each side so the checks keep off the grid lines and the
// neighbouring cells. Column 0 uses LVIR_LABEL because, for sub-item 0, LVIR_BOUNDS gives the
// whole row and a check there would also see the other columns.
RECT cellRect(HWND list, int row, int column) {
    RECT r{};
    ListView_GetSubItemRect(list, row, column, column == 0 ? LVIR_LABEL : LVIR_BOUNDS, &r);
    InflateRect(&r, -2, -2);
    return r;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // A folder per process and per test, such as korvan_window_4120_3 for the fourth test run
        // in process 4120, since counter counts up across every test of the run.
        dir = fs::path(temp) / (L"korvan_window_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                                std::to_wstring(counter++));
        fs::create_directories(dir);
        db = dir / L"Remote.db";
        // The test executable appears once among the fake processes, which keeps the
        // single-instance check from refusing start-up; a second entry of the same name gives
        // AlreadyRunning, as SecondCopyIsRefusedButARenamedCopyIsNot shows.
        processes.running = {{"explorer.exe", 8}, {"window_test.exe", 12}};
        // Profiles go into the test's own folder: the fake counter draws the
        // same names in every run, and the names an earlier run left in the
        // shared temporary folder would be taken.
        SetEnvironmentVariableW(L"TMP", dir.c_str());
    }
    void TearDown() override {
        // The window is destroyed first, so it is gone before its folder is deleted; then TMP is
        // removed from the process environment and the folder removed with any error ignored.
        window.reset();
        SetEnvironmentVariableW(L"TMP", nullptr);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Stores hosts and settings as the program would have saved them.
    void storeFile(int hostCount, const std::string& startupAuth = "0",
                   const std::string& password = "") {
        // Writes through ConfigStore, as the program saves, so the file has its real format.
        // startupAuth "0" asks nothing at start-up; "1" with a password makes open() show the
        // prompt, as the password tests use.
        SessionSettings s;
        s.applyDefaults();
        s.startupAuth = startupAuth;
        s.startupPassword = password;
        HostList list;
        for (int i = 0; i < hostCount; ++i) {
            int row = list.appendRow();
            list.setCellText(row, kColumnNote, "host" + std::to_string(i));
            list.setCellText(row, kColumnAddress, "127.9.0." + std::to_string(i + 1));
            list.setCellText(row, kColumnUser, "administrator");
            list.setCellText(row, kColumnPassword, "pw");
        }
        ConfigStore writer(*files, db);
        // ASSERT_TRUE in a void helper only returns from the helper; the calling test goes on
        // after a failed save, with the failure recorded.
        ASSERT_TRUE(writer.save(s, list).ok());
    }

    StartupOutcome open(fs::path database = {}) {
        MainWindowOptions options;
        // An empty path means the fixture's own db; a test passes another path to open a file
        // elsewhere, such as one inside a folder that does not exist.
        options.session.databasePath = database.empty() ? db : database;
        options.session.executableName = "window_test.exe";
        options.session.importFolder = dir;
        options.quitOnDestroy = false;
        // One key derivation per protect or unlock: the smallest keeps the
        // tests quick, and the file records it, so later opens use it too.
        options.session.kdf = KdfParams{1, 8};
        // The new window is built while the old one, if any, still exists; assigning the
        // unique_ptr then destroys the old one.
        window = std::make_unique<MainWindow>(
            PlatformPorts{*files, *places, processes, registry, protection, cycles, connector,
                          vault, *cipher, commands},
            std::move(options));
        // create() returns the start-up outcome; on AlreadyRunning or WrongPassword the tests find
        // handle() null, so a test checks the outcome before touching the list.
        return window->create();
    }

    HWND list() const { return window->listHandle(); }
    // The id of a command's item in the window's own menus, found through
    // the core's menu tree; 0 when no menu has it.
    UINT menuItemId(Command wanted) const {
        // barPosition counts only the menus that sit in the bar, so the tray menu's place in the
        // tree does not shift the positions of the bar's popups.
        int barPosition = 0;
        for (const Menu& m : menuTree()) {
            HMENU popup = m.inMenuBar ? GetSubMenu(GetMenu(window->handle()), barPosition++)
                                      : window->trayMenu();
            // An item's index in the core's menu is taken as its position in the popup, so this
            // relies on both holding their items in the same order; the first menu holding the
            // command wins.
            for (size_t i = 0; i < m.items.size(); ++i)
                if (m.items[i].command == wanted) return GetMenuItemID(popup, static_cast<int>(i));
        }
        return 0;
    }
    // Chooses a menu item, as a click on it would.
    void command(Command wanted) {
        // ASSERT_NE ends the helper, not the test, when the command is in no menu, and nothing is
        // sent.
        UINT id = menuItemId(wanted);
        ASSERT_NE(id, 0u);
        // SendMessageW runs the command to its end before returning: every message box or dialog
        // it opens runs its modal loop inside this call and is answered by the DialogAnswerer, so
        // when command() returns, answers.shown holds every box it raised. A high word of 0 marks
        // the message as coming from a menu.
        SendMessageW(window->handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    }
    void notifyList(UINT code) {
        NMITEMACTIVATE note{};
        note.hdr.hwndFrom = list();
        note.hdr.idFrom = IDC_HOST_LIST;
        note.hdr.code = code;
        // iItem is -1, so the tests' double-clicks and right-clicks carry no row of their own;
        // which hosts they affect comes from the selection set beforehand.
        note.iItem = -1;
        SendMessageW(window->handle(), WM_NOTIFY, IDC_HOST_LIST, reinterpret_cast<LPARAM>(&note));
    }

    // static inline gives one counter for the whole run, shared by every fixture object, so each
    // test gets a folder of its own.
    static inline int counter = 0;
    fs::path dir;
    fs::path db;
    std::unique_ptr<Files> files = makeSystemFiles();
    std::unique_ptr<Places> places = makeSystemPlaces();
    testing::FakeProcesses processes;
    testing::FakeRegistry registry;
    testing::FakeProtection protection;
    testing::FakeCycleCounter cycles;
    testing::FakeConnector connector;
    testing::FakeKeyVault vault;
    std::unique_ptr<GcmCipher> cipher = makeSystemGcmCipher();
    testing::FakeCommandRunner commands;
    // Declared before window, so by the reverse order of destruction the answerer's hook outlives
    // any window the fixture still holds.
    DialogAnswerer answers;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, WithoutRemoteDbTheWindowShowsAnEmptyListAndDefaults) {
    // The run is meant to prove that the texts do not depend on a Chinese
    // code page for non-Unicode programs.
    EXPECT_NE(GetACP(), 936u);

    // Without a Remote.db start-up asks nothing: no box is recorded before the window appears.
    ASSERT_EQ(open(), StartupOutcome::Ready);
    HWND main = window->handle();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(answers.shown.empty());

    wchar_t caption[128] = {};
    GetWindowTextW(main, caption, 128);
    EXPECT_EQ(std::wstring(caption), L"Korvan3389远程桌面管理工具V2.2");
    wchar_t cls[64] = {};
    GetClassNameW(main, cls, 64);
    EXPECT_EQ(std::wstring(cls), L"3389_Remote");
    RECT bounds{};
    GetWindowRect(main, &bounds);
    EXPECT_EQ(bounds.right - bounds.left, 505);
    EXPECT_EQ(bounds.bottom - bounds.top, 640);
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_TRUE(IsWindowVisible(list()));

    EXPECT_EQ(ListView_GetItemCount(list()), 0);
    EXPECT_EQ(window->sessionSettings().desktopWidth, "1024");
    EXPECT_EQ(window->sessionSettings().sessionSwitch, "console");
    EXPECT_TRUE(window->sessionSettings().skin.empty());
    // Both timers start at 100 ms; the sweep test shows the online check moving to 60000 and the
    // window-state timer to 0 once the first sweep is done.
    EXPECT_EQ(window->timers().period(Timers::Id::OnlineCheck), 100);
    EXPECT_EQ(window->timers().period(Timers::Id::WindowState), 100);

    // Columns: titles and widths, the password column hidden and last.
    const std::pair<const wchar_t*, int> columns[] = {{L"备注", 80},    {L"服务器IP地址", 210},
                                                      {L"用户名", 130}, {L"状态", 70},
                                                      {L"分组", 120},   {L"密码", 0}};
    // LVM_GETCOLUMNW returns zero for a column that does not exist, so ASSERT_TRUE stops the test
    // if the list has fewer than six columns. The password column's width of 0 is what keeps it
    // out of sight.
    for (int i = 0; i < 6; ++i) {
        wchar_t title[64] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = title;
        column.cchTextMax = 64;
        ASSERT_TRUE(SendMessageW(list(), LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column)));
        EXPECT_EQ(std::wstring(title), columns[i].first);
        EXPECT_EQ(column.cx, columns[i].second);
    }
    LONG_PTR style = GetWindowLongPtrW(list(), GWL_STYLE);
    EXPECT_TRUE(style & LVS_OWNERDATA);
    EXPECT_TRUE(style & LVS_SHOWSELALWAYS);
    EXPECT_TRUE(style & LVS_NOSORTHEADER);
    // Multiple selection is on: the sort, batch and connect tests select several rows at once.
    EXPECT_FALSE(style & LVS_SINGLESEL);
    DWORD extended = ListView_GetExtendedListViewStyle(list());
    EXPECT_TRUE(extended & LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(extended & LVS_EX_GRIDLINES);

    // The bar in its order, without the tray menu; the tray menu apart.
    HMENU bar = GetMenu(main);
    const wchar_t* menus[] = {L"主机管理", L"连接参数", L"编辑排序",
                              L"启动密码", L"使用方法", L"皮肤设置"};
    // Six popups in the bar; the tray menu is not among them.
    ASSERT_EQ(GetMenuItemCount(bar), 6);
    for (UINT i = 0; i < 6; ++i) EXPECT_EQ(menuText(bar, i), menus[i]);
    HMENU hosts = GetSubMenu(bar, 0);
    const wchar_t* items[] = {L"连接主机", L"添加主机",        L"修改主机", L"批量修改",
                              L"账户管理", L"删除主机",        L"一键全连", L"一键关闭",
                              L"批量导入", L"导入其他工具...", L"导出...",  L"全部删除",
                              L"刷新列表", L"立即保存"};
    // Fourteen labels for fourteen items, so the host menu holds no separators, in the order
    // listed.
    ASSERT_EQ(GetMenuItemCount(hosts), 14);
    for (UINT i = 0; i < 14; ++i) EXPECT_EQ(menuText(hosts, i), items[i]);
    // The parameters menu ends with the RDP question, marked while it is asked.
    HMENU parameters = GetSubMenu(bar, 1);
    ASSERT_EQ(GetMenuItemCount(parameters), 2);
    EXPECT_EQ(menuText(parameters, 0), L"参数设置");
    EXPECT_EQ(menuText(parameters, 1), L"检测远程桌面协议");
    // The RDP check starts marked; each CheckRdp command flips both the menu mark and the
    // checker's askRdp option, and a second call brings both back.
    EXPECT_TRUE(GetMenuState(parameters, 1, MF_BYPOSITION) & MF_CHECKED);
    command(Command::CheckRdp);
    EXPECT_FALSE(GetMenuState(parameters, 1, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_FALSE(window->session().checker().currentOptions().askRdp);
    command(Command::CheckRdp);
    EXPECT_TRUE(GetMenuState(parameters, 1, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_TRUE(window->session().checker().currentOptions().askRdp);
    // The tray menu is reached through trayMenu(), with show at position 0 and exit at position 1.
    EXPECT_EQ(menuText(window->trayMenu(), 0), L"显示程序");
    EXPECT_EQ(menuText(window->trayMenu(), 1), L"退出程序");

    // The search strip.
    wchar_t label[64] = {};
    GetWindowTextW(window->control(IDC_SEARCH_BUTTON), label, 64);
    EXPECT_EQ(std::wstring(label), L"快速定位(Enter)");
    RECT button{};
    GetWindowRect(window->control(IDC_SEARCH_BUTTON), &button);
    // MapWindowPoints with the RECT cast to two POINTs turns the button's screen corners into
    // coordinates of the main window's client area, which is what 340 and 94 are measured in.
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&button), 2);
    EXPECT_EQ(button.left, 340);
    EXPECT_EQ(button.top, 94);
    EXPECT_EQ(button.right - button.left, 152);
}

TEST_F(MainWindowTest, SecondCopyIsRefusedButARenamedCopyIsNot) {
    // Two processes with the test's own name mean another copy runs: start-up stops with one
    // information box and never creates the window or writes Remote.db.
    processes.running = {{"window_test.exe", 12}, {"window_test.exe", 40}};
    EXPECT_EQ(open(), StartupOutcome::AlreadyRunning);
    EXPECT_EQ(window->handle(), nullptr);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].text, L"程序已经运行！");
    EXPECT_EQ(answers.shown[0].title, L"信息：");
    EXPECT_FALSE(fs::exists(db));

    answers.shown.clear();
    // Only the third entry has exactly the test's name; a name differing in case or carrying a
    // suffix is expected not to count as a second copy, so start-up succeeds.
    processes.running = {
        {"Window_test.exe", 12}, {"window_test - copy.exe", 40}, {"window_test.exe", 41}};
    EXPECT_EQ(open(), StartupOutcome::Ready);
    EXPECT_TRUE(answers.shown.empty());
}

TEST_F(MainWindowTest, WrongStartupPasswordEndsWithoutTouchingRemoteDb) {
    storeFile(2, "1", "secret");
    const std::string before = readFile(db);
    // One reply is queued, for the prompt. The error box after it finds the queue empty and gets
    // the default answer, IDCANCEL, which becomes IDOK because that box has no Cancel button.
    answers.queue(IDOK, L"guess");
    EXPECT_EQ(open(), StartupOutcome::WrongPassword);
    EXPECT_EQ(window->handle(), nullptr);
    ASSERT_EQ(answers.shown.size(), 2u);
    EXPECT_TRUE(answers.shown[0].hasEdit);
    EXPECT_EQ(answers.shown[0].title, L"请输入启动密码");
    EXPECT_EQ(answers.shown[0].text, L"请输入启动密码");
    EXPECT_EQ(answers.shown[1].text, L"密码错误！");
    // No icon is found on the wrong-password box, unlike the information and warning boxes
    // elsewhere.
    EXPECT_EQ(answers.shown[1].icon, BoxIcon::None);
    // The window is destroyed before the file is read, so anything it writes on the way out is
    // part of the comparison.
    window.reset();
    EXPECT_EQ(readFile(db), before);
}

TEST_F(MainWindowTest, RightStartupPasswordLetsTheUserIn) {
    storeFile(1, "1", "secret");
    answers.queue(IDOK, L"secret");
    EXPECT_EQ(open(), StartupOutcome::Ready);
    EXPECT_EQ(ListView_GetItemCount(list()), 1);
}

TEST_F(MainWindowTest, LoadedRowsShowCheckingInBlueNotesUntilTheFirstSweep) {
    storeFile(2);
    connector.reachable["127.9.0.1"] = true;
    ASSERT_EQ(open(), StartupOutcome::Ready);
    ASSERT_EQ(ListView_GetItemCount(list()), 2);
    EXPECT_EQ(cellText(list(), 0, 0), L"host0");
    EXPECT_EQ(cellText(list(), 1, 1), L"127.9.0.2");
    EXPECT_EQ(cellText(list(), 0, 3), L"检测中");
    EXPECT_EQ(cellText(list(), 1, 3), L"检测中");
    {
        Snapshot shot(list());
        EXPECT_TRUE(shot.hasBlue(cellRect(list(), 0, 0)));   // note: blue
        EXPECT_FALSE(shot.hasBlue(cellRect(list(), 0, 2)));  // user: default black
        EXPECT_TRUE(shot.hasDark(cellRect(list(), 0, 2)));
    }

    // The first tick (100 ms) starts the sweep; the results come back
    // through the window's message queue.
    ASSERT_TRUE(pumpUntil([&] { return cellText(list(), 1, 3) == L"离线"; }));
    EXPECT_EQ(cellText(list(), 0, 3), L"在线");
    EXPECT_EQ(window->timers().period(Timers::Id::OnlineCheck), 60000);
    EXPECT_EQ(window->timers().period(Timers::Id::WindowState), 0);
    Snapshot shot(list());
    EXPECT_TRUE(shot.hasBlue(cellRect(list(), 0, 3)));   // online: blue
    EXPECT_FALSE(shot.hasBlue(cellRect(list(), 1, 3)));  // offline: black
}

TEST_F(MainWindowTest, CloseBoxAnsweredNoStillSaves) {
    ASSERT_EQ(open(), StartupOutcome::Ready);
    HostList& hosts = window->hostList();
    int row = hosts.appendRow();
    hosts.setCellText(row, kColumnAddress, "127.1.1.1");
    hosts.setCellText(row, kColumnUser, "admin");
    pumpMessagesFor(0);  // row-count changes reach the view through the queue
    EXPECT_EQ(ListView_GetItemCount(list()), 1);

    // No to the exit question keeps the window open, yet the close saved anyway: the reloaded file
    // holds the row added above.
    answers.queue(IDNO);
    SendMessageW(window->handle(), WM_CLOSE, 0, 0);
    ASSERT_NE(window->handle(), nullptr);
    EXPECT_TRUE(IsWindow(window->handle()));
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].text, L"确定要退出Korvan3389批量远程桌面工具？");
    EXPECT_TRUE(answers.shown[0].hasYes);
    EXPECT_EQ(answers.shown[0].icon, BoxIcon::Information);

    HostList reloaded;
    SessionSettings s;
    ConfigStore(*files, db).load(s, reloaded);
    ASSERT_EQ(reloaded.rowCount(), 1);
    EXPECT_EQ(reloaded.cellText(0, kColumnAddress), "127.1.1.1");

    // Yes closes the window, and handle() then reports null.
    answers.queue(IDYES);
    SendMessageW(window->handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(window->handle(), nullptr);
}

// The hosts and the address of the first, as Remote.db holds them now.
HostList storedHosts(Files& files, const fs::path& db) {
    // Loads Remote.db into a fresh HostList through ConfigStore and returns the hosts, dropping
    // the settings; the load's report is not checked here, the callers check the rows.
    SessionSettings s;
    HostList hosts;
    ConfigStore(files, db).load(s, hosts);
    return hosts;
}

TEST_F(MainWindowTest, ExitFromTheTrayMenuSavesWhatChanged) {
    ASSERT_EQ(open(), StartupOutcome::Ready);
    answers.queue(IDNO);
    // Nothing changed since start-up, so exiting writes nothing: the file is still absent, and No
    // keeps the window.
    command(Command::TrayExit);
    EXPECT_FALSE(fs::exists(db));  // nothing changed: nothing written

    int row = window->hostList().appendRow();
    window->hostList().setCellText(row, kColumnAddress, "127.1.1.1");
    window->hostList().setCellText(row, kColumnUser, "admin");
    // Yes this time, after a change: the row reaches the file and the window is gone. shown[0] is
    // the first exit question, so this one is at index 1.
    answers.queue(IDYES);
    command(Command::TrayExit);
    EXPECT_EQ(window->handle(), nullptr);
    ASSERT_EQ(answers.shown.size(), 2u);
    EXPECT_EQ(answers.shown[1].text, L"确定要退出Korvan3389批量远程桌面工具？");
    HostList stored = storedHosts(*files, db);
    ASSERT_EQ(stored.rowCount(), 1);
    EXPECT_EQ(stored.cellText(0, kColumnAddress), "127.1.1.1");
}

TEST_F(MainWindowTest, TheEndOfTheSessionSavesWithoutAQuestion) {
    ASSERT_EQ(open(), StartupOutcome::Ready);
    // WM_ENDSESSION with wParam FALSE means the session is not ending after all, so nothing is
    // saved.
    SendMessageW(window->handle(), WM_ENDSESSION, FALSE, 0);
    EXPECT_FALSE(fs::exists(db));  // the log-off was cancelled

    // Saved when the system asks, and the answer lets the session end.
    int row = window->hostList().appendRow();
    window->hostList().setCellText(row, kColumnAddress, "127.1.1.2");
    window->hostList().setCellText(row, kColumnUser, "admin");
    // WM_QUERYENDSESSION saves at once and returns TRUE, letting the log-off go ahead, with no box
    // shown.
    EXPECT_EQ(SendMessageW(window->handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    HostList stored = storedHosts(*files, db);
    ASSERT_EQ(stored.rowCount(), 1);
    EXPECT_EQ(stored.cellText(0, kColumnAddress), "127.1.1.2");

    // A change between the question and the end is written at the end.
    window->hostList().setCellText(row, kColumnUser, "root");
    // wParam TRUE: the session does end, and the change made since the question is written then.
    SendMessageW(window->handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_EQ(storedHosts(*files, db).cellText(0, kColumnUser), "root");
    EXPECT_TRUE(answers.shown.empty());
}

TEST_F(MainWindowTest, SaveNowReportsSuccessAndNamesTheFileOnFailure) {
    ASSERT_EQ(open(), StartupOutcome::Ready);
    // Save now writes the file even with nothing changed and reports it in an information box.
    command(Command::SaveNow);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].text, L"主机信息保存成功！");
    EXPECT_EQ(answers.shown[0].title, L"信息：");
    EXPECT_EQ(answers.shown[0].icon, BoxIcon::Information);
    EXPECT_TRUE(fs::exists(db));

    // A database in a folder that does not exist cannot be written.
    fs::path unwritable = dir / L"missing" / L"Remote.db";
    answers.shown.clear();
    // The fixture's window is replaced by one whose Remote.db lies in a folder that does not
    // exist.
    ASSERT_EQ(open(unwritable), StartupOutcome::Ready);
    command(Command::SaveNow);
    ASSERT_EQ(answers.shown.size(), 1u);
    // rfind(prefix, 0) == 0 checks that the text starts with the prefix, here the save-failure
    // text, which the next check shows is followed by the file's path.
    EXPECT_EQ(answers.shown[0].text.rfind(W(TextId::SaveFailed), 0), 0u);
    EXPECT_NE(answers.shown[0].text.find(unwritable.wstring()), std::wstring::npos);
    EXPECT_EQ(answers.shown[0].icon, BoxIcon::Warning);

    // The close box warns before its question.
    answers.shown.clear();
    // Replies are taken in order: OK for the warning that the save failed, then No to the exit
    // question, which keeps the window.
    answers.queue(IDOK);
    answers.queue(IDNO);
    SendMessageW(window->handle(), WM_CLOSE, 0, 0);
    ASSERT_EQ(answers.shown.size(), 2u);
    EXPECT_EQ(answers.shown[0].text.rfind(W(TextId::SaveFailedOnClose), 0), 0u);
    EXPECT_EQ(answers.shown[1].text, W(TextId::AskExit));
}

TEST_F(MainWindowTest, HelpItemsShowTheirTexts) {
    ASSERT_EQ(open(), StartupOutcome::Ready);
    command(Command::HelpUsage);
    command(Command::HelpImport);
    command(Command::HelpAbout);
    ASSERT_EQ(answers.shown.size(), 3u);
    EXPECT_EQ(answers.shown[0].text, W(TextId::HelpUsage));
    EXPECT_EQ(answers.shown[1].text, W(TextId::HelpImport));
    EXPECT_EQ(answers.shown[2].text, W(TextId::HelpAbout));
    // Every help box is a plain information box with the same title and no Yes button.
    for (const auto& box : answers.shown) {
        EXPECT_EQ(box.title, L"信息：");
        EXPECT_EQ(box.icon, BoxIcon::Information);
        EXPECT_FALSE(box.hasYes);
    }
}

TEST_F(MainWindowTest, SelectionFollowsTheListBothWays) {
    storeFile(5);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    // The list is owner-data, so item states reach the host list only through the window's
    // handling of the list's notifications. selectedRows() comes back in row order although row 3
    // was selected first, and selectedIndex() is the lower row.
    ListView_SetItemState(list(), 3, LVIS_SELECTED, LVIS_SELECTED);
    ListView_SetItemState(list(), 1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(window->hostList().selectedRows(), (std::vector<int>{1, 3}));
    EXPECT_EQ(window->hostList().selectedIndex(), 1);
    // Item -1 applies the state to every row, so this clears the whole selection.
    ListView_SetItemState(list(), -1, 0, LVIS_SELECTED);
    EXPECT_EQ(window->hostList().selectedCount(), 0);

    // A shift-click range arrives as one notification for the whole range.
    NMLVODSTATECHANGE range{};
    // A shift-click range arrives as LVN_ODSTATECHANGED from iFrom to iTo inclusive: 1 to 3
    // selects three rows.
    range.hdr.hwndFrom = list();
    range.hdr.idFrom = IDC_HOST_LIST;
    range.hdr.code = LVN_ODSTATECHANGED;
    range.iFrom = 1;
    range.iTo = 3;
    range.uNewState = LVIS_SELECTED;
    SendMessageW(window->handle(), WM_NOTIFY, IDC_HOST_LIST, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(window->hostList().selectedRows(), (std::vector<int>{1, 2, 3}));
    // The other way: clearing the host list's selection is mirrored in the list view.
    window->hostList().clearSelection();
    EXPECT_EQ(ListView_GetSelectedCount(list()), 0u);

    window->hostList().selectRow(4);
    EXPECT_EQ(ListView_GetNextItem(list(), -1, LVNI_SELECTED), 4);
    // Deleting a row above moves the selection mark with the host.
    window->hostList().deleteRow(0);
    // After deleting row 0 the host that was row 4 is row 3 and keeps its mark; the new item count
    // reaches the view only once the queue is pumped.
    pumpMessagesFor(0);
    EXPECT_EQ(ListView_GetItemCount(list()), 4);
    EXPECT_EQ(ListView_GetNextItem(list(), -1, LVNI_SELECTED), 3);
}

TEST_F(MainWindowTest, ConnectWithoutSelectionSaysSo) {
    storeFile(1);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    // Connect from the menu and a double-click without a selection each show the same notice and
    // start nothing.
    command(Command::Connect);
    notifyList(NM_DBLCLK);
    ASSERT_EQ(answers.shown.size(), 2u);
    EXPECT_EQ(answers.shown[0].text, W(TextId::NoHostSelected));
    EXPECT_EQ(answers.shown[1].text, W(TextId::NoHostSelected));
    EXPECT_TRUE(processes.started.empty());

    // In sort mode a double-click is ignored: no further box appears.
    window->hostList().setSortMode(true);
    notifyList(NM_DBLCLK);
    EXPECT_EQ(answers.shown.size(), 2u);
}

TEST_F(MainWindowTest, ConnectCommandsStartTheClientForTheRightRows) {
    storeFile(3);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    // A double-click with row 2 selected starts one client at once, without a question, and the
    // command line carries the console switch of the default session setting.
    ListView_SetItemState(list(), 2, LVIS_SELECTED, LVIS_SELECTED);
    notifyList(NM_DBLCLK);
    ASSERT_EQ(processes.started.size(), 1u);
    EXPECT_EQ(processes.started[0].rfind("mstsc.exe ", 0), 0u);
    EXPECT_NE(processes.started[0].find(" /console"), std::string::npos);
    EXPECT_TRUE(answers.shown.empty());

    // Connect all asks first; Yes starts one client per host, three more here, and the window is
    // enabled again when the command returns.
    answers.queue(IDYES);
    command(Command::ConnectAll);
    EXPECT_EQ(processes.started.size(), 4u);
    EXPECT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].text, W(TextId::AskConnectAll));
    EXPECT_TRUE(IsWindowEnabled(window->handle()));
}

// A row whose account's password comes from a command: "获取密码" shows
// over the disabled window while the command runs, and its "取消" stops the
// command and connects nothing.
TEST_F(MainWindowTest, PasswordProgressShowsAndItsCancelStopsTheCommand) {
    storeFile(2);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    HostList& hosts = window->session().hosts();
    // add and assign return an empty optional on success, so the ASSERT_EQs fail on any returned
    // error. The account takes its password from the vault-get command, and only row 1 uses it.
    ASSERT_EQ(hosts.accounts().add({"vault", "svc", {}, AccountCommand{{"vault-get"}}}),
              std::nullopt);
    ASSERT_EQ(hosts.accounts().assign("vault", std::vector<int>{1}, hosts), std::nullopt);
    // The fake command keeps running until it is stopped, so the progress dialog stays up until
    // its cancel button is clicked.
    commands.untilStopped = true;
    std::wstring title, line;
    bool mainEnabled = true;
    // The script runs inside the progress dialog's modal loop, while the double-click below is
    // still being handled: it captures the title, the progress line and whether the main window is
    // disabled, then clicks cancel.
    answers.queueForm([&](HWND dialog) {
        auto textOf = [](HWND w) {
            wchar_t buffer[256] = {};
            GetWindowTextW(w, buffer, 256);
            return std::wstring(buffer);
        };
        title = textOf(dialog);
        line = textOf(GetDlgItem(dialog, FormDialog::childId(kProgressLine)));
        mainEnabled = IsWindowEnabled(window->handle());
        SendMessageW(GetDlgItem(dialog, FormDialog::childId(kProgressCancel)), BM_CLICK, 0, 0);
    });
    ListView_SetItemState(list(), 1, LVIS_SELECTED, LVIS_SELECTED);
    notifyList(NM_DBLCLK);
    // formsOpened counts the progress dialog the script received; cancel stopped the command, no
    // client started and no message box came.
    EXPECT_EQ(answers.formsOpened, 1);
    EXPECT_TRUE(commands.stopped);
    EXPECT_EQ(title, L"获取密码");
    EXPECT_EQ(line, L"正在获取账户 vault 的密码……");
    EXPECT_FALSE(mainEnabled);
    EXPECT_TRUE(processes.started.empty());
    EXPECT_TRUE(answers.shown.empty());
    EXPECT_TRUE(IsWindowEnabled(window->handle()));
}

TEST_F(MainWindowTest, CloseAllAsksAndEndsOnlyTheRdpClients) {
    ASSERT_EQ(open(), StartupOutcome::Ready);
    // Only the exact name mstsc.exe, process 90, is expected to be killed; MSTSC.exe, 91, is left
    // running.
    processes.running.push_back({"mstsc.exe", 90});
    processes.running.push_back({"MSTSC.exe", 91});
    answers.queue(IDYES);
    command(Command::CloseAll);
    EXPECT_EQ(processes.killed, (std::vector<uint32_t>{90}));
    EXPECT_TRUE(IsWindowEnabled(window->handle()));
}

// Ends a pop-up menu from inside its own modal loop.
void CALLBACK endMenu(HWND, UINT, UINT_PTR id, DWORD) {
    // A thread timer, with no window, fires inside the pop-up menu's own modal loop; killing it
    // first makes it fire once, and EndMenu then closes the menu so the call that showed it can
    // return.
    KillTimer(nullptr, id);
    EndMenu();
}

TEST_F(MainWindowTest, SortModeIdlesTheListMenuButNotTheTrayMenu) {
    ASSERT_EQ(open(), StartupOutcome::Ready);
    HMENU bar = GetMenu(window->handle());
    // OK answers the notice that sort mode begins.
    answers.queue(IDOK);
    command(Command::SortStart);
    // Every bar menu but position 2, the sort menu, is greyed while sorting.
    for (UINT position : {0u, 1u, 3u, 4u, 5u})
        EXPECT_TRUE(GetMenuState(bar, position, MF_BYPOSITION) & MF_GRAYED) << position;
    EXPECT_FALSE(GetMenuState(bar, 2, MF_BYPOSITION) & MF_GRAYED);

    // A right-click on the list shows no menu in sort mode, so no timer is needed to end one; the
    // tray menu still opens, so a timer set beforehand closes it from inside its loop.
    notifyList(NM_RCLICK);
    EXPECT_EQ(window->lastPopupShown(), nullptr);
    SetTimer(nullptr, 0, 50, endMenu);
    SendMessageW(window->handle(), WM_KORVAN_TRAY, 0, WM_RBUTTONUP);
    EXPECT_EQ(window->lastPopupShown(), window->trayMenu());

    answers.queue(IDOK);
    command(Command::SortEnd);
    EXPECT_FALSE(GetMenuState(bar, 0, MF_BYPOSITION) & MF_GRAYED);
    SetTimer(nullptr, 0, 50, endMenu);
    // With sort mode over, the right-click shows the host menu again, and the timer set just
    // before ends it.
    notifyList(NM_RCLICK);
    EXPECT_EQ(window->lastPopupShown(), window->hostsMenu());
}

TEST_F(MainWindowTest, MinimisingHidesAndTheTrayIconBringsItBack) {
    ASSERT_EQ(open(), StartupOutcome::Ready);
    HWND main = window->handle();
    // Minimising hides the window; a left click on the tray icon, sent as WM_KORVAN_TRAY with
    // WM_LBUTTONUP in lParam, shows it again restored and not topmost.
    ShowWindow(main, SW_MINIMIZE);
    EXPECT_FALSE(IsWindowVisible(main));
    SendMessageW(main, WM_KORVAN_TRAY, 0, WM_LBUTTONUP);
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_FALSE(IsIconic(main));
    EXPECT_FALSE(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOPMOST);

    ShowWindow(main, SW_MINIMIZE);
    // The tray menu's show item restores it the same way.
    command(Command::TrayShow);
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_FALSE(IsIconic(main));
}

TEST_F(MainWindowTest, ChangedCellColourIsPainted) {
    storeFile(2);
    // With holdAfter = 0 the connector holds the sweep, so no status cell is written that could
    // overwrite the colour set below; release() at the end lets it go.
    connector.holdAfter = 0;  // keep the sweep from writing
    ASSERT_EQ(open(), StartupOutcome::Ready);
    UpdateWindow(list());
    // Only row 1's status cell is set to blue on white, so the printed list has blue there and not
    // in row 0's.
    window->cellColours().setCellColour(1, kColumnStatus, kColourBlue, kColourWhite);
    Snapshot shot(list());
    EXPECT_TRUE(shot.hasBlue(cellRect(list(), 1, 3)));
    EXPECT_FALSE(shot.hasBlue(cellRect(list(), 0, 3)));
    connector.release();
}

// The program's dialogs, worked through their controls as a user would.
HWND item(HWND dialog, int layoutId) { return GetDlgItem(dialog, FormDialog::childId(layoutId)); }
// Reads a dialog control's text through its layout id, at most 255 characters.
std::wstring itemText(HWND dialog, int layoutId) {
    wchar_t buffer[256] = {};
    GetWindowTextW(item(dialog, layoutId), buffer, 256);
    return buffer;
}
// Sets the whole text in one step, without sending any key messages, unlike typeKeys.
void type(HWND dialog, int layoutId, const wchar_t* text) {
    SetWindowTextW(item(dialog, layoutId), text);
}
// Typing, key by key, at the box's caret.
void typeKeys(HWND dialog, int layoutId, std::wstring_view keys) {
    // Each character is sent as WM_CHAR with a repeat count of 1 in lParam, so it goes through the
    // box's own handling of a typed key, its byte limit included.
    for (wchar_t key : keys) SendMessageW(item(dialog, layoutId), WM_CHAR, key, 1);
}
// EM_GETSEL gives the selection's start and end as character positions; equal values mean a bare
// caret.
std::pair<DWORD, DWORD> selection(HWND dialog, int layoutId) {
    DWORD start = 0, end = 0;
    SendMessageW(item(dialog, layoutId), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return {start, end};
}
// EM_SETSEL with end -1 selects to the end of the text, so 0, -1 selects everything.
void select(HWND dialog, int layoutId, int start, int end) {
    SendMessageW(item(dialog, layoutId), EM_SETSEL, static_cast<WPARAM>(start), end);
}
// BM_CLICK presses the button as a mouse click would, so its WM_COMMAND reaches the dialog before
// the call returns.
void click(HWND dialog, int layoutId) { SendMessageW(item(dialog, layoutId), BM_CLICK, 0, 0); }
bool isChecked(HWND dialog, int layoutId) {
    return SendMessageW(item(dialog, layoutId), BM_GETCHECK, 0, 0) == BST_CHECKED;
}
// The outer size, frame and caption included, which is what the dialogs' size checks compare.
SIZE sizeOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return {r.right - r.left, r.bottom - r.top};
}

// Keeps a picture of the dialog in the test's folder, to be looked at.
void keepPicture(HWND window, const wchar_t* name) {
    // Copies the window's rectangle from the screen DC, so the picture is whatever is on the
    // screen there, including any window lying over it.
    RECT r{};
    GetWindowRect(window, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    // A negative height asks GetDIBits for a top-down image at 24 bits per pixel, the row order in
    // which the file is written.
    BITMAPINFOHEADER info{sizeof info, w, -h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Each row is padded to a multiple of four bytes: a width of 381 has 1143 bytes of pixels and
    // a stride of (1143 + 3) & ~3 = 1144, while 380 gives exactly 1140.
    std::vector<char> pixels(static_cast<size_t>(((w * 3 + 3) & ~3) * h));
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(h), pixels.data(),
              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    // The file header's type field holds the bitmap signature, its size counts both headers and
    // the pixels, and its offset puts the pixel data right after the two headers.
    BITMAPFILEHEADER file{
        0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof info + pixels.size()), 0, 0,
        static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof info)};
    // replace_extension adds .bmp to the given name, so dialog_add_host becomes
    // dialog_add_host.bmp.
    std::ofstream out(fs::path(name).replace_extension(L".bmp"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
}

TEST_F(MainWindowTest, AddHostKeepsARefusedDialogOpenAndAppendsTheHost) {
    ASSERT_EQ(open(), StartupOutcome::Ready);
    bool stayedOpen = false;
    HWND dialog = nullptr;
    // The script runs when the add dialog is first activated, inside the modal loop of the AddHost
    // command sent below.
    answers.queueForm([&](HWND d) {
        dialog = d;
        wchar_t title[64] = {};
        GetWindowTextW(d, title, 64);
        EXPECT_EQ(std::wstring(title), L"添加主机");
        // Outer size 380 by 347, and the focus starts in the address box.
        EXPECT_EQ(sizeOf(d).cx, 380);
        EXPECT_EQ(sizeOf(d).cy, 347);
        EXPECT_EQ(itemText(d, kHostNote), L"主机");
        EXPECT_EQ(itemText(d, kHostUser), L"administrator");
        EXPECT_EQ(itemText(d, kHostButton), L"添加主机");
        EXPECT_EQ(GetFocus(), item(d, kHostAddress));
        // Centred on the main window.
        RECT main{}, box{};
        GetWindowRect(window->handle(), &main);
        GetWindowRect(d, &box);
        // Centred across the main window: with the default width of 505, box.left is main.left +
        // (505 − 380) / 2 = main.left + 62.
        EXPECT_EQ(box.left, main.left + (main.right - main.left - 380) / 2);
        keepPicture(d, L"dialog_add_host");

        // An address of one space counts as missing: the click is refused with a box, answered by
        // default, and the dialog stays open for another try.
        type(d, kHostAddress, L" ");
        click(d, kHostButton);
        stayedOpen = IsWindow(d) && IsWindowVisible(d);
        type(d, kHostAddress, L"127.2.2.2:3390");
        // After selecting all, typeKeys replaces the note key by key, and its 40 bytes are cut
        // where the 30-byte limit is reached.
        select(d, kHostNote, 0, -1);
        typeKeys(d, kHostNote, L"机房一号机柜里的那台服务器的备注很长很长");  // 40 bytes
        type(d, kHostPassword, L"p w");
        click(d, kHostButton);
    });
    command(Command::AddHost);
    EXPECT_EQ(answers.formsOpened, 1);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].text, W(TextId::HostIncomplete));
    // The refusal blocks the dialog that raised it, not the main window.
    EXPECT_EQ(answers.shown[0].owner, dialog);
    // The owner was disabled while the refusal showed, as a modal box over the dialog leaves it.
    EXPECT_FALSE(answers.shown[0].ownerEnabled);
    ASSERT_EQ(window->hostList().rowCount(), 1);
    EXPECT_EQ(window->hostList().cellText(0, kColumnAddress), "127.2.2.2:3390");
    EXPECT_EQ(window->hostList().cellText(0, kColumnPassword), "p w");
    // Typing stopped at 30 bytes.
    EXPECT_EQ(window->hostList().cellText(0, kColumnNote),
              gbkFromWide(L"机房一号机柜里的那台服务器的备"));
    // A new host starts with the checking status until a sweep reaches it.
    EXPECT_EQ(window->hostList().cellText(0, kColumnStatus), text(TextId::StatusChecking));
    // The row count reaches the owner-data list only once its message is pumped.
    pumpMessagesFor(0);
    EXPECT_EQ(ListView_GetItemCount(list()), 1);
}

TEST_F(MainWindowTest, EditHostWorksOnTheLowestSelectedRowAndItsCloseBoxChangesNothing) {
    storeFile(3);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    // Rows 2 and 1 are selected, in that order; the edit dialog fills in from row 1, the lowest
    // selected row, not the last one selected.
    ListView_SetItemState(list(), 2, LVIS_SELECTED, LVIS_SELECTED);
    ListView_SetItemState(list(), 1, LVIS_SELECTED, LVIS_SELECTED);
    answers.queueForm([&](HWND d) {
        keepPicture(d, L"dialog_edit_host");
        EXPECT_EQ(itemText(d, kHostNote), L"host1");
        EXPECT_EQ(itemText(d, kHostAddress), L"127.9.0.2");
        EXPECT_EQ(itemText(d, kHostPassword), L"pw");
        // The note is changed but the dialog is closed by its close box, so the row keeps host1.
        type(d, kHostNote, L"改过的");
        PostMessageW(d, WM_CLOSE, 0, 0);
    });
    command(Command::EditHost);
    EXPECT_EQ(window->hostList().cellText(1, kColumnNote), "host1");

    answers.queueForm([&](HWND d) {
        type(d, kHostNote, L"改过的");
        // Saved this time: the note shows in the list, the status goes back to checking, and row 2
        // is untouched.
        click(d, kHostButton);
    });
    command(Command::EditHost);
    EXPECT_EQ(cellText(list(), 1, 3), W(TextId::StatusChecking));
    EXPECT_EQ(cellText(list(), 1, 0), L"改过的");
    EXPECT_EQ(cellText(list(), 2, 0), L"host2");
    EXPECT_EQ(answers.formsOpened, 2);
}

TEST_F(MainWindowTest, EditingKeepsLongCellsThatTheUserLeavesAlone) {
    // Longer than the boxes take by typing, as an import, korvanctl or an
    // older file may leave them: 42, 40 and 40 bytes.
    const std::string note = gbkFromWide(L"北京机房备份域控制器二号机柜上层那台服务器");
    const std::string address = "gateway-1.branch-office.example.lan:3390";
    const std::string user = "domain-administrator-of-branch-office-07";
    ASSERT_EQ(open(), StartupOutcome::Ready);
    HostList& hosts = window->hostList();
    int row = hosts.appendRow();
    hosts.setCellText(row, kColumnNote, note);
    hosts.setCellText(row, kColumnAddress, address);
    hosts.setCellText(row, kColumnUser, user);
    hosts.setCellText(row, kColumnPassword, "old");
    // The new row reaches the list before it is selected.
    pumpMessagesFor(0);
    hosts.selectRow(row);

    // Only the password changes.
    answers.queueForm([&](HWND d) {
        EXPECT_EQ(itemText(d, kHostAddress), wideFromGbk(address));  // shown whole
        EXPECT_EQ(itemText(d, kHostNote), wideFromGbk(note));
        type(d, kHostPassword, L"new");
        // Only the password box was touched, so the long note, address and user are kept whole
        // although typing could not have produced them.
        click(d, kHostButton);
    });
    command(Command::EditHost);
    EXPECT_EQ(hosts.cellText(row, kColumnNote), note);
    EXPECT_EQ(hosts.cellText(row, kColumnAddress), address);
    EXPECT_EQ(hosts.cellText(row, kColumnUser), user);
    EXPECT_EQ(hosts.cellText(row, kColumnPassword), "new");

    // Nothing changes; no box beeps or refuses anything either.
    answers.queueForm([&](HWND d) { click(d, kHostButton); });
    // Saving with nothing changed shows no refusal box and leaves every cell as it was.
    command(Command::EditHost);
    EXPECT_EQ(answers.formsOpened, 2);
    EXPECT_TRUE(answers.shown.empty());
    EXPECT_EQ(hosts.cellText(row, kColumnNote), note);
    EXPECT_EQ(hosts.cellText(row, kColumnAddress), address);
    EXPECT_EQ(hosts.cellText(row, kColumnUser), user);
    EXPECT_EQ(hosts.cellText(row, kColumnPassword), "new");
}

TEST_F(MainWindowTest, AKeyThatWouldOverfillABoxIsRefusedWhereTheCaretIs) {
    ASSERT_EQ(open(), StartupOutcome::Ready);
    // 15 double-byte characters fill the note's 30-byte limit exactly.
    const std::wstring full = L"一二三四五六七八九十壹贰叁肆伍";  // 30 bytes
    answers.queueForm([&](HWND d) {
        select(d, kHostNote, 0, -1);
        typeKeys(d, kHostNote, full);
        ASSERT_EQ(itemText(d, kHostNote), full);

        // In the middle and at the end: the box and its caret stay.
        select(d, kHostNote, 2, 2);
        // The caret sits at position 2; one more byte would make 31, so x is dropped and the caret
        // stays where it was.
        typeKeys(d, kHostNote, L"x");
        EXPECT_EQ(itemText(d, kHostNote), full);
        EXPECT_EQ(selection(d, kHostNote), std::make_pair(DWORD{2}, DWORD{2}));
        // Position 15 is the end of the text; a double-byte character there is refused the same
        // way.
        select(d, kHostNote, 15, 15);
        typeKeys(d, kHostNote, L"陆");
        EXPECT_EQ(itemText(d, kHostNote), full);
        EXPECT_EQ(selection(d, kHostNote), std::make_pair(DWORD{15}, DWORD{15}));

        // Keys that replace a selection: "a" for "四" fits (29 bytes), then
        // "b" (30); a double-byte "乙" for the "a" does not, and the
        // selection stays as it was.
        select(d, kHostNote, 3, 4);
        // Replacing 四 with a gives 30 − 2 + 1 = 29 bytes, and b then brings it to 30; the caret
        // ends at 5, after the two letters typed at 3.
        typeKeys(d, kHostNote, L"ab");
        EXPECT_EQ(itemText(d, kHostNote), L"一二三ab五六七八九十壹贰叁肆伍");
        EXPECT_EQ(selection(d, kHostNote), std::make_pair(DWORD{5}, DWORD{5}));
        // Selecting a (3 to 4) and typing 乙 would give 30 − 1 + 2 = 31 bytes: refused, and the
        // selection is left as it was.
        select(d, kHostNote, 3, 4);
        typeKeys(d, kHostNote, L"乙");
        EXPECT_EQ(itemText(d, kHostNote), L"一二三ab五六七八九十壹贰叁肆伍");
        EXPECT_EQ(selection(d, kHostNote), std::make_pair(DWORD{3}, DWORD{4}));
        // Deleting is not typing: the box takes it.
        typeKeys(d, kHostNote, L"\b");
        // Backspace deletes the selected a, leaving 29 bytes.
        EXPECT_EQ(itemText(d, kHostNote), L"一二三b五六七八九十壹贰叁肆伍");
        // Posted rather than sent, WM_CLOSE is handled by the dialog's loop after the script has
        // returned; no host is added.
        PostMessageW(d, WM_CLOSE, 0, 0);
    });
    command(Command::AddHost);
    EXPECT_EQ(answers.formsOpened, 1);
}

TEST_F(MainWindowTest, ParametersStoreEachClickAtOnceAndCheckTheResolution) {
    ASSERT_EQ(open(), StartupOutcome::Ready);
    SessionSettings& settings = window->sessionSettings();
    HWND dialog = nullptr;
    answers.queueForm([&](HWND d) {
        dialog = d;
        keepPicture(d, L"dialog_parameters");
        // The parameters dialog opens on the defaults: 1024 by 768, console session, 16-bit
        // colour, keys sent in full screen, no audio and no drives.
        EXPECT_EQ(sizeOf(d).cx, 452);
        EXPECT_EQ(sizeOf(d).cy, 545);
        EXPECT_EQ(itemText(d, kParamWidth), L"1024");
        EXPECT_EQ(itemText(d, kParamHeight), L"768");
        EXPECT_TRUE(isChecked(d, kParamConsole));
        EXPECT_TRUE(isChecked(d, kParamDepth16));
        EXPECT_TRUE(isChecked(d, kParamKeysFullScreen));
        EXPECT_TRUE(isChecked(d, kParamAudioNone));
        EXPECT_TRUE(isChecked(d, kParamDrivesOff));
        EXPECT_FALSE(isChecked(d, kParamFullScreen));

        // Each click is stored in the session settings at once, without a save: 32-bit colour, the
        // Admin session, and screen mode 2 for full screen, which also disables the width box.
        click(d, kParamDepth32);
        EXPECT_EQ(settings.colourDepth, "32");
        EXPECT_FALSE(isChecked(d, kParamDepth16));
        click(d, kParamAdmin);
        EXPECT_EQ(settings.sessionSwitch, "Admin");
        click(d, kParamFullScreen);
        EXPECT_EQ(settings.screenMode, "2");
        EXPECT_FALSE(IsWindowEnabled(item(d, kParamWidth)));

        // A width of 639 is refused on save: the dialog stays, a box reports the resolution as too
        // small, and the stored width stays 1024; 1280 is then accepted and the dialog closes.
        type(d, kParamWidth, L"639");
        click(d, kParamSave);
        EXPECT_TRUE(IsWindow(d));
        EXPECT_EQ(settings.desktopWidth, "1024");
        type(d, kParamWidth, L"1280");
        click(d, kParamSave);
    });
    command(Command::Parameters);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].text, W(TextId::ResolutionTooSmall));
    // The refusal box is owned by the parameters dialog, which it disabled while it showed.
    EXPECT_EQ(answers.shown[0].owner, dialog);
    EXPECT_FALSE(answers.shown[0].ownerEnabled);
    EXPECT_EQ(settings.desktopWidth, "1280");

    // The close box keeps the clicks and drops the typed width.
    answers.queueForm([&](HWND d) {
        EXPECT_TRUE(isChecked(d, kParamDepth32));
        EXPECT_TRUE(isChecked(d, kParamFullScreen));
        click(d, kParamKeysLocal);
        type(d, kParamWidth, L"800");
        // Closed by its close box: the click on local keys is already stored, keyboard mode 0,
        // while the typed 800 is dropped and 1280 stays.
        PostMessageW(d, WM_CLOSE, 0, 0);
    });
    command(Command::Parameters);
    EXPECT_EQ(settings.keyboardMode, "0");
    EXPECT_EQ(settings.desktopWidth, "1280");
}

TEST_F(MainWindowTest, StartupPasswordIsMaskedAndTakesEffectAfterASave) {
    ASSERT_EQ(open(), StartupOutcome::Ready);
    answers.queueForm([&](HWND d) {
        keepPicture(d, L"dialog_startup_password");
        EXPECT_EQ(sizeOf(d).cy, 270);
        // The password box is an ES_PASSWORD edit, so its text shows masked, and it has the focus
        // from the start.
        EXPECT_TRUE(GetWindowLongPtrW(item(d, kPasswordEdit), GWL_STYLE) & ES_PASSWORD);
        EXPECT_EQ(GetFocus(), item(d, kPasswordEdit));
        type(d, kPasswordEdit, L"开门 123");
        click(d, kPasswordButton);
    });
    // Setting the password reports it in a box but asks nothing in this run; it takes effect once
    // the file is saved and opened again.
    command(Command::SetPassword);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].text, W(TextId::PasswordSet));
    // The classic skin is chosen too, so the save carries a second setting for the next start to
    // be checked against.
    command(Command::SkinClassic);
    command(Command::SaveNow);
    window.reset();

    answers.shown.clear();
    // The next start asks in the input box, and the same text, space and Chinese characters
    // included, lets it in.
    answers.queue(IDOK, L"开门 123");
    ASSERT_EQ(open(), StartupOutcome::Ready);
    EXPECT_EQ(window->sessionSettings().startupAuth, "1");
    EXPECT_FALSE(SkinIsOn(window->sessionSettings()));
}

TEST_F(MainWindowTest, SortModeMovesABlockOfRowsWithTheArrowKeys) {
    storeFile(5);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    // OK answers the notice that sort mode begins; while it lasts the search box and button are
    // disabled.
    answers.queue(IDOK);
    command(Command::SortStart);
    EXPECT_FALSE(IsWindowEnabled(window->control(IDC_SEARCH_EDIT)));
    EXPECT_FALSE(IsWindowEnabled(window->control(IDC_SEARCH_BUTTON)));
    ListView_SetItemState(list(), 2, LVIS_SELECTED, LVIS_SELECTED);
    ListView_SetItemState(list(), 3, LVIS_SELECTED, LVIS_SELECTED);
    // Rows 2 and 3 move up as a block: host0 host1 host2 host3 host4 becomes host0 host2 host3
    // host1 host4, then host2 host3 host0 host1 host4, and the selection follows to rows 0 and 1.
    SendMessageW(list(), WM_KEYDOWN, VK_UP, 0);
    SendMessageW(list(), WM_KEYDOWN, VK_UP, 0);
    // The view learns of the moved rows through the queue, so it is pumped before the cells are
    // read.
    pumpMessagesFor(0);
    EXPECT_EQ(cellText(list(), 0, 0), L"host2");
    EXPECT_EQ(cellText(list(), 1, 0), L"host3");
    EXPECT_EQ(cellText(list(), 2, 0), L"host0");
    EXPECT_EQ(window->hostList().selectedRows(), (std::vector<int>{0, 1}));
    EXPECT_EQ(ListView_GetSelectedCount(list()), 2u);
    SendMessageW(list(), WM_KEYDOWN, VK_UP, 0);  // the top row is in the block: nothing moves
    EXPECT_EQ(cellText(list(), 0, 0), L"host2");

    answers.queue(IDOK);
    // Sort mode ends with another notice, answered OK, and the search box is enabled again.
    command(Command::SortEnd);
    EXPECT_TRUE(IsWindowEnabled(window->control(IDC_SEARCH_EDIT)));
    SendMessageW(list(), WM_KEYDOWN, VK_DOWN, 0);  // the list's own business now
    EXPECT_EQ(cellText(list(), 0, 0), L"host2");
}

TEST_F(MainWindowTest, TheListHasTheKeysAgainAfterSortModeBegins) {
    storeFile(5);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    // The layout's first control to focus has it once the window shows.
    EXPECT_EQ(GetFocus(), window->control(IDC_SEARCH_EDIT));

    // The rows were picked in the list; the message box takes the focus and
    // gives it back to the list, so Up moves the block at once.
    ListView_SetItemState(list(), 2, LVIS_SELECTED, LVIS_SELECTED);
    ListView_SetItemState(list(), 3, LVIS_SELECTED, LVIS_SELECTED);
    // The list gets the focus before sort mode begins; the notice box takes it while it shows, and
    // the list must have it back when the command returns.
    SetFocus(list());
    answers.queue(IDOK);
    command(Command::SortStart);
    ASSERT_EQ(GetFocus(), list());
    // Up moves rows 2 and 3 to rows 1 and 2 at the first key.
    SendMessageW(GetFocus(), WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(window->hostList().selectedRows(), (std::vector<int>{1, 2}));
    EXPECT_EQ(cellText(list(), 1, 0), L"host2");

    // From the search box, which sort mode locks, the focus goes to the list.
    answers.queue(IDOK);
    command(Command::SortEnd);
    // With the focus in the search box, which sort mode disables, starting sort mode moves the
    // focus to the list and leaves the selection as it was.
    SetFocus(window->control(IDC_SEARCH_EDIT));
    answers.queue(IDOK);
    command(Command::SortStart);
    EXPECT_EQ(GetFocus(), list());
    EXPECT_EQ(window->hostList().selectedRows(), (std::vector<int>{1, 2}));
}

// Ends a pop-up menu the way a user would: Down to its first item, then
// Enter, which stays down until the test lets it go.
void CALLBACK chooseFirstMenuItem(HWND, UINT, UINT_PTR id, DWORD) {
    // Kills its thread timer so it fires once, then sends Down and Enter through the system's
    // input queue; Enter stays down until the test calls releaseEnter().
    KillTimer(nullptr, id);
    DialogAnswerer::pressKey(VK_DOWN);
    DialogAnswerer::pressKey(VK_RETURN, false);
}

TEST_F(MainWindowTest, EnterLocatesOnlyWhenTheMainWindowGetsIt) {
    storeFile(4);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    SetWindowTextW(window->control(IDC_SEARCH_EDIT), L"host3");
    // Waits 100 ms, lets go of the Enter key still held down, then waits 50 ms so the key-up has
    // been handled by whatever window has the focus.
    auto settle = [] {
        pumpMessagesFor(100);
        DialogAnswerer::releaseEnter();
        pumpMessagesFor(50);
    };

    // In the main window, Enter runs quick locate.
    SetFocus(window->control(IDC_SEARCH_EDIT));
    // Enter goes down as real keyboard input and is not let go here; the box reads host3, the note
    // of row 3, which the locate selects.
    DialogAnswerer::pressKey(VK_RETURN, false);
    EXPECT_TRUE(
        pumpUntil([&] { return window->hostList().selectedRows() == std::vector<int>{3}; }));
    settle();

    // A question answered with Enter: the row goes, the search does not run
    // although the key is still down when the box has gone.
    window->hostList().clearSelection();
    window->hostList().selectRow(0);
    window->hostList().selectRow(1);
    // The delete question is answered by pressing Enter on its default button; the key is still
    // down when the box has gone, and the settle below releases it.
    answers.queueEnter();
    command(Command::DeleteHost);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].text, W(TextId::AskDeleteHost));
    EXPECT_EQ(window->hostList().rowCount(), 3);
    const std::vector<int> afterDelete = window->hostList().selectedRows();
    // One row fewer is left and only row 0 is selected. A locate run by the lingering Enter would
    // move the selection to the host3 row, so equality after settling shows none ran.
    EXPECT_EQ(afterDelete, std::vector<int>{0});
    settle();
    EXPECT_EQ(window->hostList().selectedRows(), afterDelete);

    // A menu item chosen with Enter.
    SetTimer(nullptr, 0, 50, chooseFirstMenuItem);
    // The timer chooses the tray menu's first item with Down and Enter from inside the menu's
    // loop, and that Enter must not reach the search either.
    SendMessageW(window->handle(), WM_KORVAN_TRAY, 0, WM_RBUTTONUP);
    ASSERT_EQ(window->lastPopupShown(), window->trayMenu());
    settle();
    EXPECT_EQ(window->hostList().selectedRows(), afterDelete);
}

TEST_F(MainWindowTest, AnUnexpectedFailureIsShownOnceAndTheWindowGoesOn) {
    storeFile(1);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    ListView_SetItemState(list(), 0, LVIS_SELECTED, LVIS_SELECTED);
    // Starting the client throws: the window shows the unexpected-failure warning, owned by the
    // main window, and carries on.
    processes.onStart = [](const std::string&) { throw std::runtime_error("no memory left"); };
    notifyList(NM_DBLCLK);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].text, W(TextId::UnexpectedFailure));
    EXPECT_EQ(answers.shown[0].title, L"信息：");
    EXPECT_EQ(answers.shown[0].icon, BoxIcon::Warning);
    EXPECT_EQ(answers.shown[0].owner, window->handle());

    // Work posted to the window that fails: one box, also when the next
    // failure comes while it is open.
    for (int i = 0; i < 2; ++i)
        PostMessageW(window->handle(), WM_KORVAN_POSTED, 0,
                     reinterpret_cast<LPARAM>(
                         new std::function<void()>([] { throw std::logic_error("broken"); })));
    // Two posted work items, both throwing: the second failure comes while the first box is open
    // and adds no box of its own, so shown grows by one.
    pumpMessagesFor(200);
    ASSERT_EQ(answers.shown.size(), 2u);
    EXPECT_EQ(answers.shown[1].text, W(TextId::UnexpectedFailure));

    // The window still works.
    processes.onStart = nullptr;
    // Without the throwing hook a double-click starts the client; two starts are counted in all,
    // the first being the one whose hook threw.
    notifyList(NM_DBLCLK);
    EXPECT_EQ(processes.started.size(), 2u);
    command(Command::HelpUsage);
    ASSERT_EQ(answers.shown.size(), 3u);
    EXPECT_EQ(answers.shown[2].text, W(TextId::HelpUsage));
    EXPECT_TRUE(IsWindowEnabled(window->handle()));
}

TEST_F(MainWindowTest, ImportReadsTheFileChosenInTheOpenFileDialog) {
    ASSERT_EQ(open(), StartupOutcome::Ready);
    const fs::path scratch = dir / L"import";
    fs::create_directories(scratch);
    // Wine names files in the Unix locale's character set, which the tests'
    // English (or C) locale keeps to ASCII.
    const fs::path file = scratch / L"hosts.txt";
    {
        std::ofstream out(file, std::ios::binary);
        // Written in GBK, one host per line as note/address/user/password.
        out << gbkFromWide(
            L"一号机/127.0.0.1/administrator/807192\r\n"
            L"二号机/127.0.0.2:3390/管理员/290573\r\n");
    }
    // Enter in the file dialog opens the file and must not also locate.
    SetWindowTextW(window->control(IDC_SEARCH_EDIT), L"127.0.0.2");
    answers.queueEnter(file.wstring());
    command(Command::Import);
    ASSERT_EQ(answers.shown.size(), 1u);
    // The open-file dialog is recognised by its name box; its title and owner come from the import
    // command.
    EXPECT_TRUE(answers.shown[0].isFileDialog);
    EXPECT_EQ(answers.shown[0].title, L"批量导入主机信息");
    EXPECT_EQ(answers.shown[0].owner, window->handle());

    HostList& hosts = window->hostList();
    ASSERT_EQ(hosts.rowCount(), 2);
    EXPECT_EQ(hosts.cellText(0, kColumnNote), gbkFromWide(L"一号机"));
    EXPECT_EQ(hosts.cellText(1, kColumnAddress), "127.0.0.2:3390");
    EXPECT_EQ(hosts.cellText(1, kColumnUser), gbkFromWide(L"管理员"));
    EXPECT_EQ(hosts.cellText(1, kColumnPassword), "290573");
    // After an import the online check runs every 1000 ms.
    EXPECT_EQ(window->timers().period(Timers::Id::OnlineCheck), 1000);
    pumpMessagesFor(100);
    // Only after the held Enter is let go and the queue pumped can the test tell that no locate
    // ran: no host is selected.
    DialogAnswerer::releaseEnter();
    pumpMessagesFor(50);
    EXPECT_EQ(ListView_GetItemCount(list()), 2);
    EXPECT_EQ(cellText(list(), 1, 1), L"127.0.0.2:3390");
    EXPECT_EQ(hosts.selectedCount(), 0);

    // Cancelled: nothing more.
    command(Command::Import);
    // No reply is queued, so the dialog gets the default Cancel: one more box recorded and no rows
    // added.
    EXPECT_EQ(answers.shown.size(), 2u);
    EXPECT_EQ(hosts.rowCount(), 2);
}

TEST_F(MainWindowTest, SearchButtonLocatesAndTheBoxShowsItsTipTwice) {
    storeFile(4);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    SetWindowTextW(window->control(IDC_SEARCH_EDIT), L"127.9.0.3");
    SendMessageW(window->handle(), WM_COMMAND, MAKEWPARAM(IDC_SEARCH_BUTTON, BN_CLICKED),
                 reinterpret_cast<LPARAM>(window->control(IDC_SEARCH_BUTTON)));
    EXPECT_EQ(window->hostList().selectedRows(), std::vector<int>{2});
    EXPECT_EQ(GetFocus(), list());

    // Each round announces that the search box got the focus and then hides the tip; the tip shows
    // the first time, and after the third round it is not visible.
    for (int i = 0; i < 3; ++i) {
        SendMessageW(window->handle(), WM_COMMAND, MAKEWPARAM(IDC_SEARCH_EDIT, EN_SETFOCUS),
                     reinterpret_cast<LPARAM>(window->control(IDC_SEARCH_EDIT)));
        if (i == 0) {
            ASSERT_NE(window->searchTip(), nullptr);
            EXPECT_TRUE(IsWindowVisible(window->searchTip()));
        }
        if (window->searchTip()) SendMessageW(window->searchTip(), TTM_TRACKACTIVATE, FALSE, 0);
    }
    EXPECT_FALSE(IsWindowVisible(window->searchTip()));
    EXPECT_EQ(window->session().searchBoxFocused({0, 0, 505, 580}), std::nullopt);
}

TEST_F(MainWindowTest, ThePasswordColumnCannotBeDraggedOpen) {
    ASSERT_EQ(open(), StartupOutcome::Ready);
    HWND header = ListView_GetHeader(list());
    // A header drag starts with HDN_BEGINTRACKW, and a non-zero result refuses it; only the
    // password column is refused, so the user and group columns can still be dragged.
    for (int column : {2, int{kColumnGroup}, int{kColumnPassword}}) {
        NMHEADERW note{};
        note.hdr.hwndFrom = header;
        note.hdr.code = HDN_BEGINTRACKW;
        note.iItem = column;
        LRESULT refused =
            SendMessageW(window->handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
        EXPECT_EQ(refused != 0, column == kColumnPassword) << column;
    }
}

// The protected Remote.db through the window: the boxes the user answers,
// the file on disk and the check marks of the menu bar.
class ProtectedDatabaseTest : public MainWindowTest {
protected:
    // GetMenuState returns -1 for a command in no menu; that counts as unchecked instead of being
    // read as flags.
    bool checked(Command item) const {
        UINT state = GetMenuState(GetMenu(window->handle()), menuItemId(item), MF_BYCOMMAND);
        return state != static_cast<UINT>(-1) && (state & MF_CHECKED);
    }
    // "加密数据库" answered as a user who means it: the password twice, Yes
    // to the warning, OK to the notice.
    void protectWith(const std::wstring& password) {
        // Four replies in order: the new password, its repetition, Yes to the warning and OK to
        // the closing notice.
        answers.queue(IDOK, password);
        answers.queue(IDOK, password);
        answers.queue(IDYES);
        answers.queue(IDOK);
        command(Command::ProtectDatabase);
    }
    // Starts again; the prompt, when one comes, is answered with `typed`.
    StartupOutcome restart(const std::wstring& typed) {
        // The old window goes first and the record of boxes is cleared, so shown holds only what
        // this start shows; the queued reply answers a prompt if one comes and stays queued if
        // none does.
        window.reset();
        answers.shown.clear();
        answers.queue(IDOK, typed);
        return open();
    }
    // Reads the file from disk and checks it with isSealed, independent of the window's own state.
    bool fileIsProtected() const { return isSealed(readFile(db)); }
};

TEST_F(ProtectedDatabaseTest, ProtectingAsksTwiceWarnsOnceAndIsAskedAtEveryStart) {
    storeFile(2);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    EXPECT_FALSE(checked(Command::ProtectDatabase));

    // Two different passwords protect nothing.
    answers.queue(IDOK, L"one");
    // Different passwords at the two prompts stop before the warning; the third reply, OK, answers
    // the box that follows, and the file stays unprotected.
    answers.queue(IDOK, L"two");
    answers.queue(IDOK);
    command(Command::ProtectDatabase);
    EXPECT_FALSE(fileIsProtected());
    EXPECT_FALSE(checked(Command::ProtectDatabase));

    answers.shown.clear();
    protectWith(L"开门 9");
    ASSERT_EQ(answers.shown.size(), 4u);
    EXPECT_TRUE(answers.shown[0].hasEdit);
    EXPECT_EQ(answers.shown[0].text, W(TextId::ProtectNewPassword));
    EXPECT_EQ(answers.shown[1].text, W(TextId::ProtectRepeatPassword));
    EXPECT_EQ(answers.shown[2].text, W(TextId::ProtectWarning));
    EXPECT_TRUE(answers.shown[2].hasYes);
    EXPECT_EQ(answers.shown[3].text, W(TextId::ProtectDone));
    // Saved at once, and nothing of the hosts readable in it.
    const std::string sealed = readFile(db);
    // The sealed file must hold none of the stored hosts' plain strings.
    ASSERT_TRUE(isSealed(sealed));
    for (const char* plain : {"host0", "127.9.0.1", "administrator"})
        EXPECT_EQ(sealed.find(plain), std::string::npos) << plain;
    EXPECT_TRUE(checked(Command::ProtectDatabase));

    // The next start asks in the start-up password's box.
    ASSERT_EQ(restart(L"开门 9"), StartupOutcome::Ready);
    // The start-up prompt asks for the database password, and with it both rows come back.
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_TRUE(answers.shown[0].hasEdit);
    EXPECT_EQ(answers.shown[0].title, L"请输入启动密码");
    EXPECT_EQ(ListView_GetItemCount(list()), 2);
    EXPECT_EQ(cellText(list(), 1, 0), L"host1");
    EXPECT_TRUE(checked(Command::ProtectDatabase));
    EXPECT_FALSE(checked(Command::RememberOnThisComputer));

    // A wrong one ends the program, and the file stays as it was.
    const std::string before = readFile(db);
    // A wrong password: WrongPassword, the error box after the prompt, and an untouched file once
    // the window is gone.
    EXPECT_EQ(restart(L"开门 8"), StartupOutcome::WrongPassword);
    EXPECT_EQ(window->handle(), nullptr);
    ASSERT_EQ(answers.shown.size(), 2u);
    EXPECT_EQ(answers.shown[1].text, L"密码错误！");
    window.reset();
    EXPECT_EQ(readFile(db), before);
}

TEST_F(ProtectedDatabaseTest, TheStartupPasswordItemsChangeThePasswordAndExplain) {
    storeFile(1);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    protectWith(L"old");
    // The sealed file's id before the password changes; value() throws if the file has none.
    const std::string id = sealedFileId(readFile(db)).value();

    answers.shown.clear();
    // With the file protected, the start-up password dialog sets the database password: the script
    // types the new one, then the repetition prompt and the notice are answered from the queue.
    answers.queueForm([&](HWND d) {
        type(d, kPasswordEdit, L"new");
        click(d, kPasswordButton);
    });
    answers.queue(IDOK, L"new");
    answers.queue(IDOK);
    command(Command::SetPassword);
    ASSERT_EQ(answers.shown.size(), 2u);
    EXPECT_EQ(answers.shown[0].text, W(TextId::ProtectRepeatPassword));
    EXPECT_EQ(answers.shown[1].text, W(TextId::ProtectedPasswordChanged));
    // A new password seals under a new key and salt, and so a new id.
    EXPECT_NE(sealedFileId(readFile(db)).value(), id);

    answers.shown.clear();
    // Cancel and recover only explain, each with one box answered OK; the file stays protected.
    answers.queue(IDOK);
    command(Command::CancelPassword);
    answers.queue(IDOK);
    command(Command::RecoverPassword);
    ASSERT_EQ(answers.shown.size(), 2u);
    EXPECT_EQ(answers.shown[0].text, W(TextId::ProtectedCancelPassword));
    EXPECT_EQ(answers.shown[1].text, W(TextId::ProtectedRecovery));
    EXPECT_TRUE(fileIsProtected());

    // Only the new password opens the file now.
    EXPECT_EQ(restart(L"old"), StartupOutcome::WrongPassword);
    EXPECT_EQ(restart(L"new"), StartupOutcome::Ready);
}

TEST_F(ProtectedDatabaseTest, ARememberedKeyOpensWithoutAskingUntilForgotten) {
    storeFile(1);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    protectWith(L"pw");
    // OK answers the box the remember item shows; the vault then keeps one key under the sealed
    // file's id.
    answers.queue(IDOK);
    command(Command::RememberOnThisComputer);
    EXPECT_TRUE(checked(Command::RememberOnThisComputer));
    EXPECT_EQ(vault.kept.count(sealedFileId(readFile(db)).value()), 1u);

    window.reset();
    answers.shown.clear();
    // With the key in the vault, start-up asks nothing and loads the host.
    ASSERT_EQ(open(), StartupOutcome::Ready);
    EXPECT_TRUE(answers.shown.empty());
    EXPECT_EQ(ListView_GetItemCount(list()), 1);
    EXPECT_TRUE(checked(Command::RememberOnThisComputer));

    answers.queue(IDOK);
    // Choosing the item again forgets: the mark goes and the vault is empty, so the next start
    // asks once more.
    command(Command::RememberOnThisComputer);
    EXPECT_FALSE(checked(Command::RememberOnThisComputer));
    EXPECT_TRUE(vault.kept.empty());
    EXPECT_EQ(restart(L"pw"), StartupOutcome::Ready);
    EXPECT_EQ(answers.shown.size(), 1u);

    // Without a vault the item says so and keeps nothing.
    vault.unavailable = true;
    answers.shown.clear();
    answers.queue(IDOK);
    // With the vault unavailable the item shows one box saying so and stays unchecked.
    command(Command::RememberOnThisComputer);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].text, W(TextId::VaultUnavailable));
    EXPECT_FALSE(checked(Command::RememberOnThisComputer));
}

TEST_F(ProtectedDatabaseTest, RemovingTheProtectionWritesTheOldFormatAgain) {
    storeFile(2);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    protectWith(L"pw");
    ASSERT_TRUE(fileIsProtected());

    // The wrong password removes nothing.
    answers.queue(IDYES);
    // Yes to the question, a wrong password, and OK for the box that follows: the file stays
    // sealed and the mark stays.
    answers.queue(IDOK, L"nope");
    answers.queue(IDOK);
    command(Command::ProtectDatabase);
    EXPECT_TRUE(fileIsProtected());
    EXPECT_TRUE(checked(Command::ProtectDatabase));

    answers.shown.clear();
    // The same with the right password: three boxes, and the file is written in the unprotected
    // format.
    answers.queue(IDYES);
    answers.queue(IDOK, L"pw");
    answers.queue(IDOK);
    command(Command::ProtectDatabase);
    ASSERT_EQ(answers.shown.size(), 3u);
    EXPECT_EQ(answers.shown[0].text, W(TextId::UnprotectQuestion));
    EXPECT_EQ(answers.shown[2].text, W(TextId::UnprotectDone));
    EXPECT_FALSE(checked(Command::ProtectDatabase));

    // The old format: readable without any key, hosts and all.
    EXPECT_FALSE(fileIsProtected());
    SessionSettings settings;
    HostList hosts;
    ConfigStore reader(*files, db);
    // A fresh ConfigStore with no key loads both rows, and its report says the file was not
    // sealed.
    LoadReport report = reader.load(settings, hosts);
    EXPECT_FALSE(report.sealed);
    EXPECT_EQ(hosts.rowCount(), 2);
    window.reset();
    answers.shown.clear();
    // The next start asks nothing.
    EXPECT_EQ(open(), StartupOutcome::Ready);
    EXPECT_TRUE(answers.shown.empty());
}

// Hosts with these notes and groups (empty: none) on 127.0.0.1, .2, ...,
// user "u" and password "pw".
void storeGroups(Files& files, const fs::path& db,
                 std::vector<std::pair<std::wstring, std::wstring>> hosts) {
    // Each pair is a note and a group, given in UTF-16 and stored in GBK: the second pair, web in
    // 北京/机房A, becomes the host at 127.0.0.2.
    SessionSettings s;
    s.applyDefaults();
    HostList list;
    for (size_t i = 0; i < hosts.size(); ++i) {
        int row = list.appendRow();
        list.setCellText(row, kColumnNote, gbkFromWide(hosts[i].first));
        list.setCellText(row, kColumnAddress, "127.0.0." + std::to_string(i + 1));
        list.setCellText(row, kColumnUser, "u");
        list.setCellText(row, kColumnPassword, "pw");
        list.setCellText(row, kColumnGroup, gbkFromWide(hosts[i].second));
    }
    ConfigStore writer(files, db);
    ASSERT_TRUE(writer.save(s, list).ok());
}

// Types into a box of the main window key by key, as the keyboard would.
void typeInto(HWND box, std::wstring_view keys) {
    // The same as typeKeys, for a control of the main window given by its handle.
    for (wchar_t key : keys) SendMessageW(box, WM_CHAR, key, 1);
}

// The note column of every row the list shows, in display order; with a filter these are the rows
// left, not all stored hosts.
std::vector<std::wstring> shownNotes(HWND list) {
    std::vector<std::wstring> notes;
    for (int row = 0; row < ListView_GetItemCount(list); ++row)
        notes.push_back(cellText(list, row, kColumnNote));
    return notes;
}

TEST_F(MainWindowTest, TheFilterNarrowsTheListAndConnectAllTakesTheRowsShown) {
    storeGroups(*files, db,
                {{L"mail", L"上海"},
                 {L"web", L"北京/机房A"},
                 {L"备份", L""},
                 {L"db", L"北京/机房B"},
                 {L"北京旧机", L""}});
    connector.holdAfter = 0;  // keep the sweep from writing the status cells
    ASSERT_EQ(open(), StartupOutcome::Ready);
    // The filter box is a control of the main window, read by its id.
    HWND filter = window->control(IDC_FILTER_EDIT);
    ASSERT_NE(filter, nullptr);
    wchar_t label[32] = {};
    GetWindowTextW(window->control(IDC_FILTER_LABEL), label, 32);
    EXPECT_EQ(std::wstring(label), L"筛选：");
    EXPECT_EQ(cellText(list(), 1, kColumnGroup), L"北京/机房A");

    // The box says what it takes, and beside it how many rows it shows.
    wchar_t cue[64] = {};
    // EM_GETCUEBANNER returns TRUE only when a cue banner is set, so the ASSERT fails when there
    // is none.
    ASSERT_TRUE(SendMessageW(filter, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 64));
    EXPECT_EQ(std::wstring(cue), W(TextId::FilterPlaceholder));
    auto countShown = [&] {
        wchar_t shown[64] = {};
        GetWindowTextW(window->control(IDC_TIME_LABEL), shown, 64);
        return std::wstring(shown);
    };
    // With no filter the count label is empty.
    EXPECT_EQ(countShown(), L"");

    // Row 0, mail, is selected before filtering; the filter hides it and the selection lets it go.
    ListView_SetItemState(list(), 0, LVIS_SELECTED, LVIS_SELECTED);
    // 北京 matches web and db by their groups and 北京旧机 by its note: three of five rows.
    typeInto(filter, L"北京");
    EXPECT_EQ(shownNotes(list()), (std::vector<std::wstring>{L"web", L"db", L"北京旧机"}));
    EXPECT_EQ(countShown(), L"显示 3 / 共 5 台");
    // The text now reads 北京 g:北京; the g: term is matched against the group, so 北京旧机, whose group
    // is empty, drops out.
    typeInto(filter, L" g:北京");
    EXPECT_EQ(shownNotes(list()), (std::vector<std::wstring>{L"web", L"db"}));
    EXPECT_EQ(cellText(list(), 1, kColumnGroup), L"北京/机房B");
    EXPECT_EQ(window->hostList().selectedCount(), 0);  // the hidden row let go
    // Repainted and pumped so the picture below shows the filtered window.
    RedrawWindow(window->handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pumpMessagesFor(200);
    keepPicture(window->handle(), L"main_window_filtered");

    // A row picked in the list is the host it shows, and back.
    ListView_SetItemState(list(), 1, LVIS_SELECTED, LVIS_SELECTED);
    // List row 1 is the second row shown, db, which is host row 3; selecting host row 1, web,
    // marks list row 0.
    EXPECT_EQ(window->hostList().selectedRows(), std::vector<int>{3});
    window->hostList().clearSelection();
    window->hostList().selectRow(1);
    EXPECT_EQ(ListView_GetNextItem(list(), -1, LVNI_SELECTED), 0);
    EXPECT_EQ(ListView_GetSelectedCount(list()), 1u);

    std::vector<std::string> profiles;
    // Each started command line is taken apart to read its profile: the text after the first
    // space, up to the last " /", with surrounding quotes removed, so mstsc.exe "C:\t\a.rdp"
    // /console gives C:\t\a.rdp.
    processes.onStart = [&](const std::string& line) {
        std::string path = line.substr(line.find(' ') + 1);
        path = path.substr(0, path.rfind(" /"));
        if (path.size() > 1 && path.front() == '"') path = path.substr(1, path.size() - 2);
        profiles.push_back(readFile(fs::path(path)));
    };
    answers.queue(IDYES);
    command(Command::ConnectAll);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_NE(profiles[0].find("full address:s:127.0.0.2:"), std::string::npos);
    EXPECT_NE(profiles[1].find("full address:s:127.0.0.4:"), std::string::npos);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_NE(answers.shown[0].text.find(L"2"), std::wstring::npos);

    // Sort mode would move rows past hidden ones.
    command(Command::SortStart);
    // Sort mode is refused while filtered, with a box, and stays off.
    EXPECT_FALSE(window->hostList().sortMode());
    EXPECT_EQ(answers.shown.back().text, W(TextId::SortRefusedFiltered));

    // Escape in the filter box clears it: all five rows return, the count label empties, and the
    // selected host 1 shows at list row 1.
    SendMessageW(filter, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(GetWindowTextLengthW(filter), 0);
    EXPECT_EQ(ListView_GetItemCount(list()), 5);
    EXPECT_EQ(countShown(), L"");
    EXPECT_EQ(ListView_GetNextItem(list(), -1, LVNI_SELECTED), 1);
    connector.release();
}

// The window can be resized and maximised; the list fills it with its
// scroll bar inside already at the default size, and the size the user
// gave it comes back at the next start.
TEST_F(MainWindowTest, TheWindowResizesAroundTheListAndKeepsItsSize) {
    // 200 rows, more than the default size shows, so the list needs its vertical scroll bar.
    storeFile(200);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    HWND main = window->handle();
    const LONG style = GetWindowLongW(main, GWL_STYLE);
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
    // The list's right edge, its scroll bar included, inside the client area.
    auto listInside = [&] {
        // Both rectangles in client coordinates of the main window: the list's outer right and
        // bottom edges must not pass the client area's, and the list must carry WS_VSCROLL.
        RECT client{}, placed{};
        GetClientRect(main, &client);
        GetWindowRect(list(), &placed);
        MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&placed), 2);
        return placed.right <= client.right && placed.bottom <= client.bottom &&
               (GetWindowLongW(list(), GWL_STYLE) & WS_VSCROLL);
    };
    EXPECT_TRUE(listInside());
    RECT outer{};
    GetWindowRect(main, &outer);
    EXPECT_EQ(outer.right - outer.left, MainWindowLayout().width);
    EXPECT_EQ(outer.bottom - outer.top, MainWindowLayout().height);

    // Resized to 900 by 760, the list keeps a 2-pixel margin on both sides and the filter box sits
    // below it, widened past 700.
    SetWindowPos(main, nullptr, 0, 0, 900, 760, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{}, placed{};
    GetClientRect(main, &client);
    GetWindowRect(list(), &placed);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, 2);
    EXPECT_EQ(placed.right, client.right - 2);
    RECT filter{};
    GetWindowRect(window->control(IDC_FILTER_EDIT), &filter);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&filter), 2);
    EXPECT_GT(filter.top, placed.bottom);
    EXPECT_LE(filter.bottom, client.bottom);
    EXPECT_GT(filter.right, 700);
    EXPECT_TRUE(listInside());

    // Maximised and back: the size kept is the one it comes back to.
    ShowWindow(main, SW_MAXIMIZE);
    EXPECT_TRUE(listInside());
    // Back from maximised, the size saved is the restored 900 by 760, which the next start uses.
    ShowWindow(main, SW_RESTORE);
    command(Command::SaveNow);
    window.reset();
    ASSERT_EQ(open(), StartupOutcome::Ready);
    GetWindowRect(window->handle(), &outer);
    EXPECT_EQ(outer.right - outer.left, 900);
    EXPECT_EQ(outer.bottom - outer.top, 760);
}

TEST_F(MainWindowTest, TheHostDialogsOfferTheGroupsInUse) {
    storeGroups(*files, db, {{L"a", L"北京/机房A"}, {L"b", L"上海"}, {L"c", L"北京/机房A"}});
    ASSERT_EQ(open(), StartupOutcome::Ready);
    // Row 1, b in 上海, is edited; the group box offers each group in use once, two lines for three
    // rows.
    ListView_SetItemState(list(), 1, LVIS_SELECTED, LVIS_SELECTED);
    answers.queueForm([&](HWND d) {
        EXPECT_EQ(itemText(d, kHostGroupBox), L"上海");
        // Each group once, in the order of their GBK bytes.
        EXPECT_EQ(SendMessageW(item(d, kHostGroupBox), CB_GETCOUNT, 0, 0), 2);
        SendMessageW(item(d, kHostGroupBox), CB_SETCURSEL, 0, 0);
        EXPECT_EQ(itemText(d, kHostGroupBox), L"北京/机房A");
        keepPicture(d, L"dialog_edit_host_group");
        click(d, kHostButton);
    });
    command(Command::EditHost);
    EXPECT_EQ(cellText(list(), 1, kColumnGroup), L"北京/机房A");
    answers.queueForm([&](HWND d) {
        EXPECT_EQ(itemText(d, kHostGroupBox), L"");
        type(d, kHostAddress, L"127.0.0.9");
        type(d, kHostPassword, L"p");
        // A new group typed whole is stored as typed, in GBK.
        type(d, kHostGroupBox, L"广州/机房C");
        click(d, kHostButton);
    });
    command(Command::AddHost);
    EXPECT_EQ(window->hostList().cellText(3, kColumnGroup), gbkFromWide(L"广州/机房C"));
    // Typed key by key, the start of a group in use stays what was typed.
    answers.queueForm([&](HWND d) {
        type(d, kHostAddress, L"127.0.0.10");
        type(d, kHostPassword, L"p");
        typeKeys(d, kHostGroupBox, L"北京");
        click(d, kHostButton);
    });
    command(Command::AddHost);
    EXPECT_EQ(window->hostList().cellText(4, kColumnGroup), gbkFromWide(L"北京"));
}

TEST_F(MainWindowTest, BatchEditChangesTheSelectedRowsAndTheGroupsSurviveARestart) {
    storeGroups(*files, db, {{L"a", L"北京"}, {L"b", L""}, {L"c", L""}, {L"d", L""}});
    ASSERT_EQ(open(), StartupOutcome::Ready);
    // Rows 0, 1 and 3 are selected; No then Yes answer the two confirmations raised by the apply
    // button and by Enter.
    for (int row : {0, 1, 3}) ListView_SetItemState(list(), row, LVIS_SELECTED, LVIS_SELECTED);
    answers.queue(IDNO);
    answers.queue(IDYES);
    bool stayedOpen = false;
    answers.queueForm([&](HWND d) {
        wchar_t title[64] = {};
        GetWindowTextW(d, title, 64);
        EXPECT_EQ(std::wstring(title), L"批量修改");
        EXPECT_NE(itemText(d, kBatchCount).find(L"3"), std::wstring::npos);
        // Windows has no credential check to offer.
        EXPECT_FALSE(IsWindowVisible(item(d, kBatchVerify)));
        // One group in use, 北京, is offered.
        EXPECT_EQ(SendMessageW(item(d, kBatchGroupBox), CB_GETCOUNT, 0, 0), 1);
        type(d, kBatchUser, L"ops");
        type(d, kBatchGroupBox, L"上海/机房B");
        RedrawWindow(d, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        keepPicture(d, L"dialog_batch_edit");
        click(d, kBatchApply);  // No
        stayedOpen = IsWindow(d) && IsWindowVisible(d);
        // Enter presses the change, the dialog's default button.
        SendMessageW(d, WM_COMMAND, IDOK, 0);  // Yes
    });
    command(Command::BatchEdit);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(answers.shown.size(), 2u);
    // Every selected row takes the new user and group, the password stays pw, and row 2 is
    // untouched.
    for (int row : {0, 1, 3}) {
        EXPECT_EQ(cellText(list(), row, kColumnUser), L"ops") << row;
        EXPECT_EQ(cellText(list(), row, kColumnGroup), L"上海/机房B") << row;
        EXPECT_EQ(window->hostList().cellText(row, kColumnPassword), "pw");  // left alone
    }
    EXPECT_EQ(cellText(list(), 2, kColumnUser), L"u");
    EXPECT_EQ(cellText(list(), 2, kColumnGroup), L"");

    // The group column's width goes with the file too: closed as a drag
    // to nothing leaves it.
    HDITEMW closed{};
    // HDM_SETITEMW with width 0 closes the group column as a drag would, and the session reads the
    // width back as 0.
    closed.mask = HDI_WIDTH;
    closed.cxy = 0;
    SendMessageW(ListView_GetHeader(list()), HDM_SETITEMW, kColumnGroup,
                 reinterpret_cast<LPARAM>(&closed));
    EXPECT_EQ(window->session().groupColumnWidth(), 0);
    // OK for the save notice; the file carries the group and the closed width to the next start,
    // where the filter finds the three rows by group.
    answers.queue(IDOK);
    command(Command::SaveNow);
    window.reset();
    ASSERT_EQ(open(), StartupOutcome::Ready);
    EXPECT_EQ(cellText(list(), 3, kColumnGroup), L"上海/机房B");
    EXPECT_EQ(ListView_GetColumnWidth(list(), kColumnGroup), 0);
    typeInto(window->control(IDC_FILTER_EDIT), L"g:上海");
    EXPECT_EQ(shownNotes(list()), (std::vector<std::wstring>{L"a", L"b", L"d"}));
}

// Chooses a line of a combo box or drop-down list as the user would: the
// box tells its dialog.
void chooseLine(HWND dialog, int layoutId, int line) {
    // CB_SETCURSEL changes the selection without sending CBN_SELCHANGE, so the notification the
    // user's choice would cause is sent to the dialog by hand.
    HWND box = item(dialog, layoutId);
    SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(line), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(FormDialog::childId(layoutId), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(box));
}

// The window's caption, cut at 63 characters.
std::wstring titleOf(HWND window) {
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    return title;
}

TEST_F(MainWindowTest, AccountsAreKeptInTheManagerAndChosenInTheHostDialogs) {
    storeFile(3);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    const std::string account = gbkFromWide(L"域管理员");
    ListView_SetItemState(list(), 0, LVIS_SELECTED, LVIS_SELECTED);
    // Without accounts the edit dialog is as it always was.
    answers.queueForm([&](HWND d) {
        EXPECT_EQ(item(d, kHostAccountBox), nullptr);
        // IDCANCEL closes the dialog as its cancel button would.
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    command(Command::EditHost);

    // The manager adds an account through its dialog, which keeps a
    // refused entry open and enables the controls of the chosen source.
    bool stayedOpen = false;
    // The manager's add button opens the add-account dialog inside this click; the next queued
    // script works it, and only once that dialog has gone does the click return here, with one row
    // in the table.
    answers.queueForm([&](HWND manager) {
        EXPECT_EQ(titleOf(manager), L"账户管理");
        HWND table = item(manager, kAccountsTable);
        EXPECT_EQ(ListView_GetItemCount(table), 0);
        click(manager, kAccountsAdd);
        ASSERT_EQ(ListView_GetItemCount(table), 1);
        EXPECT_EQ(cellText(table, 0, 0), L"域管理员");
        EXPECT_EQ(cellText(table, 0, 1), L"ops");
        EXPECT_EQ(cellText(table, 0, 2), W(TextId::AccountSourceStored));
        // Column 3 counts the rows that use the account: none yet.
        EXPECT_EQ(cellText(table, 0, 3), L"0");
        RedrawWindow(manager, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        keepPicture(manager, L"dialog_account_manager");
        click(manager, kAccountsClose);
    });
    // The add-account dialog: the stored source enables the password box, the command source the
    // program and timeout boxes, and clicking back to stored disables them again.
    answers.queueForm([&](HWND d) {
        EXPECT_EQ(titleOf(d), L"添加账户");
        EXPECT_TRUE(isChecked(d, kAccountStored));
        EXPECT_TRUE(IsWindowEnabled(item(d, kAccountPassword)));
        EXPECT_FALSE(IsWindowEnabled(item(d, kAccountProgram)));
        click(d, kAccountCommand);
        EXPECT_FALSE(isChecked(d, kAccountStored));
        EXPECT_FALSE(IsWindowEnabled(item(d, kAccountPassword)));
        EXPECT_TRUE(IsWindowEnabled(item(d, kAccountProgram)));
        EXPECT_TRUE(IsWindowEnabled(item(d, kAccountTimeout)));
        click(d, kAccountStored);
        EXPECT_FALSE(IsWindowEnabled(item(d, kAccountProgram)));
        type(d, kAccountName, L"域管理员");
        type(d, kAccountUser, L"ops");
        type(d, kAccountPassword, L"p1");
        type(d, kAccountConfirm, L"p2");
        click(d, kAccountButton);  // refused: the confirmation differs
        stayedOpen = IsWindow(d) && IsWindowVisible(d);
        type(d, kAccountConfirm, L"p1");
        RedrawWindow(d, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        keepPicture(d, L"dialog_account_add");
        click(d, kAccountButton);
    });
    // OK answers the mismatch box. Three forms were opened: the edit dialog, the manager and the
    // add dialog.
    answers.queue(IDOK);
    command(Command::AccountManager);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].text, W(TextId::AccountPasswordMismatch));
    EXPECT_EQ(answers.formsOpened, 3);

    // The edit dialog now offers it: chosen, the user box shows the
    // account's user name and takes no typing; none again gives back the
    // row's own.
    answers.queueForm([&](HWND d) {
        ASSERT_NE(item(d, kHostAccountBox), nullptr);
        // Two lines, none and the new account; the box starts empty because row 0 uses no account.
        EXPECT_EQ(SendMessageW(item(d, kHostAccountBox), CB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(itemText(d, kHostAccountBox), L"");
        chooseLine(d, kHostAccountBox, 1);
        EXPECT_EQ(itemText(d, kHostUser), L"ops");
        EXPECT_FALSE(IsWindowEnabled(item(d, kHostUser)));
        chooseLine(d, kHostAccountBox, 0);
        EXPECT_EQ(itemText(d, kHostUser), L"administrator");
        EXPECT_TRUE(IsWindowEnabled(item(d, kHostUser)));
        chooseLine(d, kHostAccountBox, 1);
        keepPicture(d, L"dialog_edit_host_account");
        click(d, kHostButton);
    });
    command(Command::EditHost);
    // Saved with the account: the row references it, shows its user and takes its password p1.
    EXPECT_EQ(window->hostList().accountOf(0), account);
    EXPECT_EQ(cellText(list(), 0, kColumnUser), L"ops");
    EXPECT_EQ(window->hostList().cellText(0, kColumnPassword), "p1");
    // Opened again, the box shows the row's account.
    answers.queueForm([&](HWND d) {
        EXPECT_EQ(itemText(d, kHostAccountBox), L"域管理员");
        EXPECT_FALSE(IsWindowEnabled(item(d, kHostUser)));
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    command(Command::EditHost);

    // The batch dialog's account box: its last line makes the rows
    // reference the account.
    ListView_SetItemState(list(), 0, 0, LVIS_SELECTED);
    // Row 0 was deselected just above; rows 1 and 2 are selected for the batch dialog.
    for (int row : {1, 2}) ListView_SetItemState(list(), row, LVIS_SELECTED, LVIS_SELECTED);
    answers.shown.clear();
    answers.queue(IDYES);
    answers.queueForm([&](HWND d) {
        ASSERT_NE(item(d, kBatchAccountBox), nullptr);
        EXPECT_EQ(SendMessageW(item(d, kBatchAccountBox), CB_GETCOUNT, 0, 0), 3);
        EXPECT_EQ(SendMessageW(item(d, kBatchAccountBox), CB_GETCURSEL, 0, 0), 0);
        SetWindowTextW(item(d, kBatchUser), L"typed");
        chooseLine(d, kBatchAccountBox, 2);
        // The account gives the user name and password: their boxes wait.
        EXPECT_FALSE(IsWindowEnabled(item(d, kBatchUser)));
        EXPECT_FALSE(IsWindowEnabled(item(d, kBatchPassword)));
        EXPECT_EQ(GetWindowTextLengthW(item(d, kBatchUser)), 0);
        keepPicture(d, L"dialog_batch_edit_account");
        click(d, kBatchApply);
    });
    command(Command::BatchEdit);
    // Both rows reference the account and show its user.
    for (int row : {1, 2}) {
        EXPECT_EQ(window->hostList().accountOf(row), account) << row;
        EXPECT_EQ(cellText(list(), row, kColumnUser), L"ops") << row;
    }

    // Deleting it in the manager asks, naming how many rows use it; the
    // rows keep their cells as plain rows.
    answers.shown.clear();
    answers.queue(IDYES);
    answers.queueForm([&](HWND manager) {
        HWND table = item(manager, kAccountsTable);
        ASSERT_EQ(ListView_GetItemCount(table), 1);
        // The account is now used by all three rows, so its count reads 3 and the deletion
        // question begins with that number.
        EXPECT_EQ(cellText(table, 0, 3), L"3");
        ListView_SetItemState(table, 0, LVIS_SELECTED, LVIS_SELECTED);
        click(manager, kAccountsDelete);
        EXPECT_EQ(ListView_GetItemCount(table), 0);
        click(manager, kAccountsClose);
    });
    command(Command::AccountManager);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].text.find(L"3"), 0u);
    // After the deletion the rows reference no account but keep the user and password cells it
    // gave them.
    for (int row : {0, 1, 2}) {
        EXPECT_EQ(window->hostList().accountOf(row), "") << row;
        EXPECT_EQ(cellText(list(), row, kColumnUser), L"ops") << row;
        EXPECT_EQ(window->hostList().cellText(row, kColumnPassword), "p1") << row;
    }
}

// "修改账户密码", opened by the manager's button for the chosen account and
// owned by the manager: a confirmation that differs is refused and the
// dialog stays; after Yes every row of the account, and no other, takes the
// new password, Remote.db keeps it, and the dialog closes.
TEST_F(MainWindowTest, TheAccountPasswordDialogChangesEveryRowOfTheAccount) {
    const std::string account = gbkFromWide(L"域管理员");
    {
        SessionSettings settings;
        settings.applyDefaults();
        HostList hosts;
        for (int i = 0; i < 3; ++i) {
            int row = hosts.appendRow();
            hosts.setCellText(row, kColumnNote, "host" + std::to_string(i));
            hosts.setCellText(row, kColumnAddress, "127.9.0." + std::to_string(i + 1));
            hosts.setCellText(row, kColumnUser, "administrator");
            hosts.setCellText(row, kColumnPassword, "pw");
        }
        // Built directly rather than through the dialogs: an account with user ops and password
        // old; a falsy result from add or assign means success.
        ASSERT_FALSE(hosts.accounts().add({account, "ops", "old", std::nullopt}));
        const int rows[] = {0, 2};
        // Rows 0 and 2 reference the account; row 1 stays a plain row.
        ASSERT_FALSE(hosts.accounts().assign(account, rows, hosts));
        ASSERT_TRUE(ConfigStore(*files, db).save(settings, hosts).ok());
    }
    ASSERT_EQ(open(), StartupOutcome::Ready);
    const std::string newPassword = gbkFromWide(L"新密码1");

    HWND manager = nullptr;
    HWND dialog = nullptr;
    bool stayedOpen = false;
    bool closedOnYes = false;
    // The manager's script clicks the password button with the account selected; the dialog opens
    // inside that click and is worked by the next script, so once the click returns the test can
    // check that the dialog is already destroyed.
    answers.queueForm([&](HWND m) {
        manager = m;
        ListView_SetItemState(item(m, kAccountsTable), 0, LVIS_SELECTED, LVIS_SELECTED);
        click(m, kAccountsPassword);
        closedOnYes = dialog && !IsWindow(dialog);
        click(m, kAccountsClose);
    });
    answers.queueForm([&](HWND d) {
        dialog = d;
        EXPECT_EQ(titleOf(d), L"修改账户密码");
        EXPECT_EQ(GetWindow(d, GW_OWNER), manager);
        // Two rows use the account, so the dialog says two hosts will be updated.
        EXPECT_EQ(itemText(d, kAccountPasswordCount), L"将更新 2 台主机");
        // Windows has no credential check: "先验证" stays hidden.
        EXPECT_FALSE(IsWindowVisible(item(d, kAccountPasswordVerify)));
        EXPECT_TRUE(IsWindowVisible(item(d, kAccountPasswordApply)));
        for (int box : {kAccountPasswordNew, kAccountPasswordConfirm})
            EXPECT_TRUE(GetWindowLongW(item(d, box), GWL_STYLE) & ES_PASSWORD) << box;
        type(d, kAccountPasswordNew, L"新密码1");
        type(d, kAccountPasswordConfirm, L"新密码2");
        click(d, kAccountPasswordApply);  // refused: the confirmation differs
        stayedOpen = IsWindow(d) && IsWindowVisible(d);
        // The refused apply has changed nothing yet.
        EXPECT_EQ(window->hostList().accounts().find(account)->password, "old");
        type(d, kAccountPasswordConfirm, L"新密码1");
        RedrawWindow(d, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        keepPicture(d, L"dialog_account_password");
        click(d, kAccountPasswordApply);
    });
    answers.queue(IDOK);   // the refusal
    answers.queue(IDYES);  // the question
    answers.queue(IDOK);   // how many hosts were updated
    command(Command::AccountManager);
    // Two forms: the manager and the password dialog.
    EXPECT_EQ(answers.formsOpened, 2);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(closedOnYes);
    ASSERT_EQ(answers.shown.size(), 3u);
    EXPECT_EQ(answers.shown[0].text, W(TextId::AccountPasswordMismatch));
    EXPECT_EQ(answers.shown[0].owner, dialog);
    EXPECT_EQ(answers.shown[1].text, L"将修改账户 域管理员 的密码并更新 2 台主机，是否继续？");
    EXPECT_EQ(answers.shown[2].text, L"已更新 2 台主机");

    EXPECT_EQ(window->hostList().accounts().find(account)->password, newPassword);
    const HostList& shown = window->hostList();
    const HostList stored = storedHosts(*files, db);
    // Both the window's list and the file reloaded from disk hold the new password in rows 0 and 2
    // only, and row 2 still references the account.
    for (const HostList* hosts : {&shown, &stored}) {
        EXPECT_EQ(hosts->cellText(0, kColumnPassword), newPassword);
        EXPECT_EQ(hosts->cellText(1, kColumnPassword), "pw");
        EXPECT_EQ(hosts->cellText(2, kColumnPassword), newPassword);
        EXPECT_EQ(hosts->accountOf(2), account);
    }
}

// A line of the import preview's list, its cells joined by "|".
std::wstring previewLine(HWND dialog, int row) {
    // Six columns joined by | with none at the end; an empty cell leaves two | side by side, as
    // with the group and reason of a new row from the top folder.
    std::wstring line;
    for (int c = 0; c < 6; ++c) {
        if (c) line += L'|';
        line += cellText(item(dialog, kPreviewTable), row, c);
    }
    return line;
}

TEST_F(MainWindowTest, ImportPreviewShowsTheFolderAndExportComesBackIn) {
    storeFile(1);  // host0, 127.9.0.1, administrator
    ASSERT_EQ(open(), StartupOutcome::Ready);
    // Wine names files in the Unix locale's character set, which the tests'
    // English (or C) locale keeps to ASCII.
    const fs::path folder = dir / L"hosts";
    fs::create_directories(folder / L"beijing");
    // Writes a minimal profile of just an address line and a user name line.
    auto rdp = [](const fs::path& file, const char* address, const char* user) {
        std::ofstream out(file, std::ios::binary);
        out << "full address:s:" << address << "\r\nusername:s:" << user << "\r\n";
    };
    rdp(folder / L"web.rdp", "127.0.0.1:3390", "ops");
    rdp(folder / L"beijing" / L"db.rdp", "127.0.0.2", "dba");
    rdp(folder / L"same.rdp", "127.9.0.1", "administrator");
    // Port 99999 is out of range, and this file is expected to fail; same.rdp repeats row 1's
    // address and user and is expected to be skipped.
    rdp(folder / L"bad.rdp", "127.0.0.3:99999", "x");
    const std::string savedBefore = readFile(db);

    // Cancel: the plan is shown and nothing changes.
    window->filePicker().nextImports = {{folder}};
    // nextImports supplies the chosen paths, so no file dialog appears; the folder is read with
    // its sub-folder, whose name beijing becomes db's group.
    answers.queueForm([&](HWND d) {
        wchar_t title[64] = {};
        GetWindowTextW(d, title, 64);
        EXPECT_EQ(std::wstring(title), L"导入预览");
        // Two new, none updated, one skipped, one failed; the failure is expected first in the
        // list, then db, same and web.
        EXPECT_EQ(itemText(d, kPreviewCounts), L"新增 2　更新 0　跳过 1　失败 1");
        ASSERT_EQ(ListView_GetItemCount(item(d, kPreviewTable)), 4);
        EXPECT_EQ(previewLine(d, 0).substr(0, 3), L"失败|");
        EXPECT_EQ(previewLine(d, 1), L"新增|db|127.0.0.2|dba|beijing|");
        EXPECT_EQ(previewLine(d, 2), L"跳过|same|127.9.0.1|administrator||列表中已有（第 1 行）");
        EXPECT_EQ(previewLine(d, 3), L"新增|web|127.0.0.1:3390|ops||");
        RedrawWindow(d, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        keepPicture(d, L"dialog_import_preview");
        click(d, kPreviewCancel);
    });
    command(Command::ImportOtherTools);
    EXPECT_EQ(ListView_GetItemCount(list()), 1);
    // Cancel leaves the list and the file unchanged.
    EXPECT_EQ(readFile(db), savedBefore);

    // The preview opens with the focus and the default frame on "导入", and
    // Enter, as the keyboard sends it, imports.
    window->filePicker().nextImports = {{folder}};
    answers.queueForm([&](HWND d) {
        HWND import = item(d, kPreviewImport);
        EXPECT_EQ(GetFocus(), import);
        EXPECT_EQ(GetWindowLongW(import, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
        EXPECT_EQ(GetWindowLongW(item(d, kPreviewCancel), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
        // Enter pressed and let go as real input reaches the focused default button, which
        // imports.
        DialogAnswerer::pressKey(VK_RETURN);
    });
    command(Command::ImportOtherTools);
    // The list hears of new rows through a posted message.
    ASSERT_TRUE(pumpUntil([&] { return ListView_GetItemCount(list()) == 3; }));
    EXPECT_EQ(shownNotes(list()), (std::vector<std::wstring>{L"host0", L"db", L"web"}));
    EXPECT_EQ(cellText(list(), 1, kColumnGroup), L"beijing");
    EXPECT_NE(readFile(db), savedBefore);
    EXPECT_TRUE(answers.shown.empty());  // saved, and nothing to say

    // Export to CSV with the passwords; the warning shows once ticked.
    const fs::path csv = dir / L"out.csv";
    window->filePicker().nextExportTargets = {csv};
    answers.queueForm([&](HWND d) {
        // CSV is the default format and passwords are off; ticking them shows the warning.
        EXPECT_TRUE(isChecked(d, kExportCsv));
        wchar_t count[64] = {};
        GetWindowTextW(item(d, kExportCount), count, 64);
        EXPECT_EQ(std::wstring(count), L"将导出 3 台主机");
        EXPECT_FALSE(isChecked(d, kExportPasswords));
        EXPECT_FALSE(IsWindowVisible(item(d, kExportWarning)));
        click(d, kExportPasswords);
        EXPECT_TRUE(IsWindowVisible(item(d, kExportWarning)));
        click(d, kExportGo);
    });
    // OK answers the box that names the written file.
    answers.queue(IDOK);
    command(Command::Export);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_NE(answers.shown[0].text.find(L"out.csv"), std::wstring::npos);

    // Into an empty list: the same hosts, groups and passwords.
    window.reset();
    // The fixture's window is destroyed and the file removed, so the next start has an empty list
    // to import into.
    fs::remove(db);
    ASSERT_EQ(open(), StartupOutcome::Ready);
    window->filePicker().nextImports = {{csv}};
    answers.queueForm([&](HWND d) {
        // All three rows of the CSV count as new, and they bring back the groups and passwords
        // written by the export.
        EXPECT_EQ(itemText(d, kPreviewCounts), L"新增 3　更新 0　跳过 0　失败 0");
        click(d, kPreviewImport);
    });
    command(Command::ImportOtherTools);
    ASSERT_TRUE(pumpUntil([&] { return ListView_GetItemCount(list()) == 3; }));
    EXPECT_EQ(shownNotes(list()), (std::vector<std::wstring>{L"host0", L"db", L"web"}));
    EXPECT_EQ(window->hostList().cellText(0, kColumnPassword), "pw");
    EXPECT_EQ(cellText(list(), 2, kColumnAddress), L"127.0.0.1:3390");
    EXPECT_EQ(cellText(list(), 1, kColumnGroup), L"beijing");
}

}  // namespace
}  // namespace korvan
