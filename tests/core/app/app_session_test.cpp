#include "core/app/app_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "core/base/gbk.h"
#include "core/base/texts.h"
#include "core/connect/rdp_file.h"
#include "core/ports/gcm_cipher.h"
#include "fakes/fake_command_runner.h"
#include "fakes/fake_connector.h"
#include "fakes/fake_credential_check.h"
#include "fakes/fake_cycle_counter.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_file_picker.h"
#include "fakes/fake_files.h"
#include "fakes/fake_gcm_cipher.h"
#include "fakes/fake_gui_thread.h"
#include "fakes/fake_key_vault.h"
#include "fakes/fake_places.h"
#include "fakes/fake_processes.h"
#include "fakes/fake_protection.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_session_window.h"
#include "fakes/fake_timers.h"
#include "fakes/fake_window_controls.h"

namespace korvan {
namespace {

using namespace std::chrono_literals;

using namespace korvan::testing;
using Strings = std::vector<std::string>;

// The window notes every call in the dialogs' log, and its modal dialogs
// run a script the test gives them.
class FakeWindow : public FakeSessionWindow {
public:
    // `log` is a reference, so the FakeDialogs must outlive the window; Session declares `dialogs`
    // before `window`, so it exists first and is destroyed last.
    explicit FakeWindow(FakeDialogs& events) : log(events) {}

    void createColumns() override { log.note("columns"); }
    void showWindowAndList() override { log.note("show"); }
    // Always reports Normal, so the session never takes the minimised or maximised branch here.
    State windowState() override { return State::Normal; }
    void setWindowState(State) override { log.note("state"); }
    void setWindowVisible(bool visible) override { log.note(visible ? "visible" : "hidden"); }
    void activate() override { log.note("activate"); }
    void bringToFront() override { log.note("front"); }

    // The note is written before the callback runs, so a trace shows the dialog opening ("edit:2"
    // or "add") ahead of any box that the callback's submitHost calls raise.
    void openHostDialog(const HostForm& form) override {
        log.note(form.editedRow ? "edit:" + std::to_string(*form.editedRow) : "add");
        if (onHostDialog) onHostDialog(form);
    }
    void openParametersDialog() override { log.note("parameters"); }
    void openStartupPasswordDialog() override { log.note("password"); }
    void popUpMenu(MenuId menu) override { log.note("menu:" + std::to_string(int(menu))); }
    // Returns whatever the test stored in `search`, which is the text that Enter and QuickLocate
    // look for.
    std::string searchText() override { return search; }
    void destroyWindow() override { log.note("destroy"); }
    // Logs only how many rows the form carries, e.g. "batch:2" for two selected rows; the callback
    // then submits or verifies the form.
    void openBatchEditDialog(const BatchEditForm& form) override {
        log.note("batch:" + std::to_string(form.rows.size()));
        if (onBatchDialog) onBatchDialog(form);
    }
    // Counted rather than logged, so that redraw notices never appear in the traces the tests
    // compare.
    void visibleRowsChanged() override { ++visibleChanges; }
    void clearFilterBox() override { log.note("clear filter"); }
    // Kept instead of logged, so tests can read the preview's plan and lines after the import
    // command returns.
    void openImportPreviewDialog(const ImportPreview& shown) override { preview = shown; }
    // Stores the last text verbatim; "" means the window was told to show no count.
    void showFilterCount(const std::string& gbk) override { filterCount = gbk; }
    // Counted, so a test can bound how many result batches reached the window without fixing the
    // exact number.
    void checkBatchApplied() override { ++batchesApplied; }
    void openExportDialog() override { log.note("export"); }
    void showPasswordProgress(const std::string& line) override { log.note("progress:" + line); }
    void hidePasswordProgress() override { log.note("progress end"); }
    // The callback runs while the manager is "open", which is when accountManagerAdd and the other
    // manager calls are made.
    void openAccountManagerDialog() override {
        log.note("accounts");
        if (onAccountManager) onAccountManager();
    }
    // Logs "account:<name>" when an existing account is edited and plain "account" for a new one.
    void openAccountDialog(const AccountForm& form) override {
        log.note(form.editedName ? "account:" + *form.editedName : "account");
        if (onAccountDialog) onAccountDialog(form);
    }
    // Only logged; no test submits this form through the window.
    void openAccountPasswordDialog(const AccountPasswordForm&) override {
        log.note("account password");
    }

    FakeDialogs& log;
    std::string search;
    std::function<void(const HostForm&)> onHostDialog;
    std::function<void(const BatchEditForm&)> onBatchDialog;
    std::function<void()> onAccountManager;
    std::function<void(const AccountForm&)> onAccountDialog;
    int visibleChanges = 0;
    std::optional<ImportPreview> preview;
    // Starts as a sentinel, so an empty string afterwards shows the window really was told to
    // clear the count, not merely left alone.
    std::string filterCount = "never told";
    int batchesApplied = 0;
};

// Members are built in declaration order, so every fake exists before `session`, declared last, is
// given references to them; the same FakeDialogs is both the dialogs port and the log that the
// window and controls write into.
struct Session {
    FakeDialogs dialogs;
    FakeTimers timers;
    FakeGuiThread gui;
    FakeWindowControls controls{&dialogs};
    FakeFilePicker picker;
    FakeWindow window{dialogs};
    FakeFiles files;
    FakePlaces places;
    FakeProcesses processes;
    FakeRegistry registry;
    FakeProtection protection;
    FakeCycleCounter counter;
    FakeConnector connector;
    FakeKeyVault vault;
    FakeGcmCipher cipher;
    FakeCommandRunner commands;
    // The first option is the Remote.db path that the tests read back from `files.contents`.
    AppSession session{SessionPorts{dialogs,
                                    timers,
                                    gui,
                                    controls,
                                    picker,
                                    window,
                                    {files, places, processes, registry, protection, counter,
                                     connector, vault, cipher, commands}},
                       SessionOptions{"/opt/k/Remote.db", "Korvan3389.exe", "/home/user/Desktop/"}};

    // Runs before set-up, to prepare the file or the answers.
    static inline std::function<void(Session&)> next;

    // `rows` hosts are appended after setUp, so they follow any hosts the prepared file already
    // held.
    explicit Session(int rows = 0) {
        // Set-up sees a process list holding the executable name that was passed in
        // SessionOptions.
        processes.running = {{"Korvan3389.exe", 7}};
        // Runs after the fakes exist but before setUp, so files placed here are what setUp loads
        // and queued answers are there for its questions, such as the start-up password.
        if (next) next(*this);
        // EXPECT rather than ASSERT, so a failed set-up is reported and the test still goes on to
        // show what followed.
        EXPECT_EQ(session.setUp(), StartupOutcome::Ready);
        // With rows = 3 this writes note h0..h2, address 127.0.0.0..127.0.0.2, user "u" and
        // password "p", which later tests match by note or address.
        for (int i = 0; i < rows; ++i) {
            int r = session.hosts().appendRow();
            WriteHostRow(session.hosts(), r,
                         {"h" + std::to_string(i), "127.0.0." + std::to_string(i), "u", "p"});
        }
        // Set-up's own notes would otherwise open every trace.
        dialogs.events.clear();
    }
};

// The form a message box takes in the trace: "box:" followed by the message text.
std::string box(TextId id) { return "box:" + text(id); }

// Each command runs on a fresh Session with no hosts, so the "no selection" and empty-list
// branches are the ones reached.
TEST(AppSession, EveryMenuItemReachesItsCommand) {
    struct Case {
        Command command;
        Strings trace;  // the start of what the command does
    } cases[] = {
        {Command::Connect, {box(TextId::NoHostSelected)}},
        {Command::AddHost, {"add"}},
        {Command::EditHost, {box(TextId::EditNoSelection)}},
        {Command::DeleteHost, {box(TextId::DeleteNoSelection)}},
        {Command::ConnectAll, {"wait:10", box(TextId::AskConnectAll)}},
        {Command::CloseAll, {box(TextId::AskCloseAll)}},
        {Command::DeleteAll, {box(TextId::AskDeleteAll)}},
        {Command::Refresh, {box(TextId::RefreshedPrefix) + "0" + text(TextId::RefreshedSuffix)}},
        {Command::SaveNow, {box(TextId::SaveSucceeded)}},
        {Command::Parameters, {"parameters"}},
        {Command::SortStart, {box(TextId::SortModeEntered)}},
        {Command::SortEnd, {box(TextId::SortModeLeft)}},
        {Command::SetPassword, {"password"}},
        {Command::CancelPassword, {box(TextId::PasswordNotSet)}},
        {Command::RecoverPassword, {box(TextId::PasswordRecovery)}},
        {Command::HelpUsage, {box(TextId::HelpUsage)}},
        {Command::HelpImport, {box(TextId::HelpImport)}},
        {Command::HelpAbout, {box(TextId::HelpAbout)}},
        {Command::HelpFeatures, {box(TextId::HelpFeatures)}},
        {Command::SkinClassic, {box(TextId::SkinClassicChosen)}},
        {Command::SkinWin8, {box(TextId::SkinWin8Chosen)}},
        {Command::TrayShow, {"visible", "state", "activate"}},
        {Command::TrayExit, {box(TextId::AskExit)}},
        {Command::BatchEdit, {box(TextId::BatchNoSelection)}},
        {Command::Export, {"export"}},
        {Command::AccountManager, {"accounts"}},
    };
    // A new Session per case keeps one command's effects, such as sort mode or an exit, from
    // reaching the next case.
    for (const auto& c : cases) {
        Session s;
        s.session.run(c.command);
        Strings trace = s.dialogs.trace();
        // Only the start of the trace is compared; a longer trace is cut to the expected length,
        // while a shorter one stays short and fails the comparison.
        trace.resize(std::min(trace.size(), c.trace.size()));
        EXPECT_EQ(trace, c.trace) << static_cast<int>(c.command);
    }
    // Import is checked apart because its first effect is a file picker call, which does not
    // appear in the log.
    Session s;
    s.session.run(Command::Import);
    EXPECT_EQ(s.picker.calls.size(), 1u);
}

// The window's connect tells a client's failure when it ends; the program's
// own old profiles go at start, whoever wrote them.
TEST(AppSession, ClientsAreFollowedAndOldProfilesRemovedAtStart) {
    // The stale name has the program's profile form and `other` does not; both are made 48 hours
    // old below, so the name alone decides which one set-up deletes.
    const auto stale = FakePlaces().temp / "Korvan_abCD0246.KV";
    const auto other = FakePlaces().temp / "notes.txt";
    // Placed through `next` so the files are there before setUp runs its clean-up.
    Session::next = [&](Session& s) {
        for (const auto& p : {stale, other}) {
            s.files.contents[p] = "x";
            s.files.modified[p] = std::filesystem::file_time_type::clock::now() - 48h;
        }
    };
    Session s(1);
    Session::next = nullptr;
    EXPECT_FALSE(s.files.contents.count(stale));
    EXPECT_TRUE(s.files.contents.count(other));

    s.session.hosts().selectRow(0);
    s.session.run(Command::Connect);
    // Connecting registers one exit watch on the started client; calling it with an exit code
    // stands in for the client ending.
    ASSERT_EQ(s.processes.watches.size(), 1u);
    s.processes.watches[0](kClientExitPasswordRefused);
    // The failure box appears only after the pending GUI work runs, so the watch's report reaches
    // the window through the GUI thread's queue.
    s.gui.runPending();
    EXPECT_EQ(s.dialogs.trace().back(),
              "box:" + ClientFailureMessage({"127.0.0.0", "h0", ClientOutcome::PasswordRefused}));
}

// A multiset, so a command placed in two menus counts 2 and fails the check.
TEST(AppSession, TheMenuTreeHoldsEveryCommandOnce) {
    std::multiset<Command> seen;
    for (const auto& m : menuTree())
        for (const auto& item : m.items) seen.insert(item.command);
    // Command::Count_ bounds the enum; QuickLocate is the one command with no menu item, reached
    // by Enter and the search button in a later test.
    for (int i = 0; i < static_cast<int>(Command::Count_); ++i) {
        auto command = static_cast<Command>(i);
        EXPECT_EQ(seen.count(command), command == Command::QuickLocate ? 0u : 1u) << i;
    }
    // Sort mode locks every menu in the bar but the one that leaves it.
    std::set<ControlId> locked(SortModeLock().begin(), SortModeLock().end());
    for (const auto& m : menuTree()) {
        // A menu is expected in the lock set exactly when it sits in the menu bar and is not
        // SortEdit, the menu that holds the way out of sort mode.
        bool shouldLock = m.inMenuBar && m.id != MenuId::SortEdit;
        EXPECT_EQ(locked.count(m.control), shouldLock ? 1u : 0u) << static_cast<int>(m.id);
    }
    // The tray menu is a pop-up, so sort mode's lock set does not cover it.
    EXPECT_FALSE(menu(MenuId::Tray).inMenuBar);
}

// Rows 5, 2 and 7 are selected; the lowest, 2, is the one edited.
TEST(AppSession, EditOpensOnTheLowestSelectedRowAndSubmitsThere) {
    Session s(8);
    s.session.hosts().selectRow(5);
    s.session.hosts().selectRow(2);
    s.session.hosts().selectRow(7);
    // Inside the dialog the selection moves to row 6, yet the submits still act on row 2, because
    // the form carries its own edited row.
    s.window.onHostDialog = [&](const HostForm& form) {
        s.session.hosts().clearSelection();  // cannot redirect the edit
        s.session.hosts().selectRow(6);
        // An address of a single space is treated as empty: the submit fails and raises the
        // HostIncomplete box seen in the trace.
        EXPECT_FALSE(s.session.submitHost(form, {form.note, " ", form.user, form.password}));
        EXPECT_TRUE(s.session.submitHost(form, {"n", "a", "u", "p"}));
    };
    s.session.run(Command::EditHost);
    EXPECT_EQ(s.dialogs.trace(), (Strings{"edit:2", box(TextId::HostIncomplete)}));
    EXPECT_EQ(s.session.hosts().cellText(2, kColumnNote), "n");
    EXPECT_EQ(s.session.hosts().cellText(6, kColumnNote), "h6");
    // The row edited through the dialog gets a blue note.
    EXPECT_EQ(s.session.colours().lookup(2, kColumnNote).text, kColourBlue);
}

// The first right-click and tray release happen outside sort mode; their notes are cleared before
// sort mode starts.
TEST(AppSession, PopUpMenusFollowSortMode) {
    Session s(2);
    s.session.listRightClicked();
    s.session.trayRightReleased();
    s.session.run(Command::SortStart);
    s.dialogs.events.clear();
    s.session.listRightClicked();
    s.session.trayRightReleased();
    s.session.listDoubleClicked();
    // In sort mode only the tray menu opens: the list's menu is withheld and a double-click starts
    // no client.
    EXPECT_EQ(s.dialogs.trace(), Strings{"menu:" + std::to_string(int(MenuId::Tray))});
    EXPECT_EQ(s.processes.started.size(), 0u);
}

// Rows 2 and 3 are selected so that a block of two moves together.
TEST(AppSession, SortModeMovesRowsByTheArrowKeysOnly) {
    Session s(4);
    s.session.hosts().selectRow(2);
    s.session.hosts().selectRow(3);
    // Returning false leaves the key to the list control itself.
    EXPECT_FALSE(s.session.listKeyDown(kKeyUp));  // not in sort mode: the list's own business
    EXPECT_EQ(s.session.hosts().cellText(1, kColumnNote), "h1");
    s.session.run(Command::SortStart);
    EXPECT_FALSE(s.session.listKeyDown(37));  // Left stays the list's
    // Up moves the block h2,h3 above h1: the order becomes h0,h2,h3,h1 and the selection follows,
    // to rows 1 and 2.
    EXPECT_TRUE(s.session.listKeyDown(kKeyUp));
    EXPECT_EQ(s.session.hosts().cellText(1, kColumnNote), "h2");
    EXPECT_EQ(s.session.hosts().cellText(2, kColumnNote), "h3");
    EXPECT_EQ(s.session.hosts().cellText(3, kColumnNote), "h1");
    EXPECT_EQ(s.session.hosts().selectedRows(), (std::vector<int>{1, 2}));
    // The hosts menu is disabled, while SortEdit is never touched, because it holds the command
    // that leaves sort mode.
    EXPECT_EQ(s.controls.enabled[ControlId::MenuHosts], false);
    EXPECT_EQ(s.controls.enabled.count(ControlId::MenuSortEdit), 0u);
}

// Colours are kept per row index in `colours`, so the session must shift them whenever rows move
// or are deleted.
TEST(AppSession, StatusColoursStayWithTheirHostsWhenRowsMoveOrGo) {
    Session s(4);
    auto& colours = s.session.colours();
    colours.setCellColour(1, kColumnStatus, kColourBlue, kColourWhite);  // h1 online
    s.session.hosts().selectRow(1);
    s.session.run(Command::SortStart);
    // h1 moves from row 1 to row 0 and its blue status colour goes with it, while h0, now at row
    // 1, keeps the status colour black.
    EXPECT_TRUE(s.session.listKeyDown(kKeyUp));
    EXPECT_EQ(colours.lookup(0, kColumnStatus).text, kColourBlue);   // h1
    EXPECT_EQ(colours.lookup(1, kColumnStatus).text, kColourBlack);  // h0
    s.session.run(Command::SortEnd);

    s.session.hosts().clearSelection();
    s.session.hosts().selectRow(1);  // h0
    // Yes answers the delete confirmation.
    s.dialogs.answers = {Dialogs::Answer::Yes};
    s.session.run(Command::DeleteHost);
    // The order was h1,h0,h2,h3; deleting h0 at row 1 leaves h1,h2,h3, so h2's black status colour
    // now sits at row 1.
    ASSERT_EQ(s.session.hosts().cellText(1, kColumnNote), "h2");
    EXPECT_EQ(colours.lookup(0, kColumnStatus).text, kColourBlue);  // h1
    EXPECT_EQ(colours.lookup(1, kColumnStatus).text, kColourBlack);
}

TEST(AppSession, EnterAndTheSearchButtonLocateTheSearchText) {
    Session s(5);
    s.window.search = "127.0.0.3";
    // A key other than the one that locates leaves the selection empty, reported as -1.
    s.session.keyReported(65);
    EXPECT_EQ(s.session.hosts().selectedIndex(), -1);
    // The search text matches row 3 by its address.
    s.session.keyReported(13);
    EXPECT_EQ(s.session.hosts().selectedRows(), std::vector<int>{3});
    s.window.search = "h1";
    // The search button runs QuickLocate, which finds "h1" by its note.
    s.session.run(Command::QuickLocate);
    EXPECT_EQ(s.session.hosts().selectedRows(), std::vector<int>{1});
}

// Rows "h0".."h5", the even ones in group "a/x", the odd ones in "b".
void putInGroups(Session& s) {
    // With 6 rows, h0, h2 and h4 are in a/x and h1, h3 and h5 in b.
    for (int r = 0; r < s.session.hosts().rowCount(); ++r)
        s.session.hosts().setCellText(r, kColumnGroup, r % 2 ? "b" : "a/x");
}

TEST(AppSession, WithAFilterConnectAllAndDeleteAllTakeTheRowsShown) {
    Session s(6);
    putInGroups(s);
    // "g:a" shows the three even rows, whose group is a/x.
    s.session.filterChanged("g:a");
    EXPECT_EQ(s.window.visibleChanges, 1);
    std::vector<std::string> connected;
    // The host of each profile, as the wait after its building sees it.
    s.dialogs.onWait = [&](int) {
        if (s.files.written.empty() ||
            !isProfileFileName(s.files.written.back().filename().string()))
            return;
        auto address = parseRdpFile(s.files.contents.at(s.files.written.back()))
                           .value("full address")
                           .value_or("");
        std::string host = address.substr(0, address.rfind(':'));
        if (!host.empty() && (connected.empty() || connected.back() != host))
            connected.push_back(host);
    };
    // Yes answers the connect-all question, which is trace entry 1, after the wait note.
    s.dialogs.answers.push_back(Dialogs::Answer::Yes);
    s.session.run(Command::ConnectAll);
    EXPECT_EQ(s.dialogs.trace().at(1), "box:" + gbk("将连接筛选出的 3 台主机，是否继续？"));
    // Only the shown rows are connected, in list order, and three clients start.
    EXPECT_EQ(connected, (Strings{"127.0.0.0", "127.0.0.2", "127.0.0.4"}));
    EXPECT_EQ(s.processes.started.size(), 3u);

    s.dialogs.events.clear();
    s.dialogs.answers.push_back(Dialogs::Answer::Yes);
    // Under the filter, delete-all asks a question naming the shown count and deletes only those
    // rows.
    s.session.run(Command::DeleteAll);
    EXPECT_EQ(s.dialogs.trace(),
              Strings{"box:" + gbk("将删除筛选出的 3 台主机（未显示的主机不受影响），是否继续？")});
    std::string left;
    for (int r = 0; r < s.session.hosts().rowCount(); ++r)
        left += s.session.hosts().cellText(r, kColumnNote);
    // The odd rows h1, h3 and h5 remain, and the filter still shows nothing.
    EXPECT_EQ(left, "h1h3h5");
    EXPECT_EQ(s.session.visibleRows().visibleCount(), 0);

    // Esc empties the box, and the commands are those of old again.
    s.session.filterEscape();
    // After Esc the three remaining rows are all shown, and delete-all asks its unfiltered
    // question again.
    EXPECT_EQ(s.session.visibleRows().visibleCount(), 3);
    s.dialogs.events.clear();
    s.session.run(Command::DeleteAll);
    EXPECT_EQ(s.dialogs.trace(), Strings{box(TextId::AskDeleteAll)});
}

// Moving rows while some are hidden would reorder rows the user cannot see, so sort mode is
// refused while a filter is active.
TEST(AppSession, SortModeIsRefusedWhileTheListIsFiltered) {
    Session s(4);
    putInGroups(s);
    s.session.filterChanged("g:b");
    s.session.run(Command::SortStart);
    EXPECT_EQ(s.dialogs.trace(), Strings{box(TextId::SortRefusedFiltered)});
    EXPECT_FALSE(s.session.hosts().sortMode());
    // Refused before any control is locked.
    EXPECT_TRUE(s.controls.enabled.empty());

    s.session.filterEscape();
    s.session.run(Command::SortStart);
    EXPECT_TRUE(s.session.hosts().sortMode());
    // Entering sort mode disables the filter box, so that no filter can begin while rows are being
    // moved.
    EXPECT_EQ(s.controls.enabled[ControlId::FilterBox], false);
    s.session.filterChanged("g:b");  // a text that still arrives hides nothing
    EXPECT_FALSE(s.session.visibleRows().active());
}

TEST(AppSession, QuickLocateSearchesTheRowsShown) {
    Session s(6);
    putInGroups(s);
    s.session.hosts().selectRow(0);
    // Upper-case "G:B" filters like "g:b"; the selected row 0 is hidden by it and is dropped from
    // the selection.
    s.session.filterChanged("G:B");
    EXPECT_EQ(s.session.hosts().selectedCount(), 0);  // row 0 is hidden
    // "h" matches every note, but the first row shown, row 1, is chosen rather than the hidden row
    // 0.
    s.window.search = "h";
    s.session.run(Command::QuickLocate);
    EXPECT_EQ(s.session.hosts().selectedRows(), std::vector<int>{1});
}

TEST(AppSession, BatchEditChangesTheSelectedRowsAndOffersTheGroupsInUse) {
    Session s(4);
    putInGroups(s);
    // Distinct groups, sorted: a/x and b.
    EXPECT_EQ(s.session.groupsInUse(), (Strings{"a/x", "b"}));
    s.session.hosts().selectRow(1);
    s.session.hosts().selectRow(2);
    s.window.onBatchDialog = [&](const BatchEditForm& form) {
        // The Yes is queued inside the callback, before submitBatchEdit asks its confirmation.
        s.dialogs.answers.push_back(Dialogs::Answer::Yes);
        // Only the third field, the group, is given; the two empty fields leave those columns as
        // they were.
        EXPECT_TRUE(s.session.submitBatchEdit(form, {"", "", "c"}));
    };
    s.session.run(Command::BatchEdit);
    EXPECT_EQ(s.dialogs.trace().at(0), "batch:2");
    EXPECT_EQ(s.session.groupsInUse(), (Strings{"a/x", "b", "c"}));
    EXPECT_EQ(s.session.hosts().cellText(2, kColumnGroup), "c");

    // "先验证" is there only with a check, and changes no row.
    EXPECT_FALSE(s.session.credentialCheckAvailable());
    FakeCredentialCheck check;
    s.session.setCredentialCheck(&check);
    EXPECT_TRUE(s.session.credentialCheckAvailable());
    s.window.onBatchDialog = [&](const BatchEditForm& form) {
        // Verifying asks the check once for each of the two selected rows, with the new user
        // "other" and each row's own stored password "p".
        EXPECT_TRUE(s.session.verifyBatchCredentials(form, {"other", "", ""}));
    };
    s.session.run(Command::BatchEdit);
    ASSERT_EQ(check.asked.size(), 2u);
    EXPECT_EQ(check.asked[0].user, "other");
    EXPECT_EQ(check.asked[0].password, "p");
    check.answer({{CredentialAnswer::Accepted, CredentialReason::None},
                  {CredentialAnswer::Accepted, CredentialReason::None}});
    // Answering the check changes no row: row 1's user is still "u".
    EXPECT_EQ(s.session.hosts().cellText(1, kColumnUser), "u");
    // Availability is read from the check each time it is asked, not only when the check was set.
    check.present = false;
    EXPECT_FALSE(s.session.credentialCheckAvailable());
}

TEST(AppSession, TheGroupColumnsWidthIsKeptOnlyOnceChanged) {
    Session first(1);
    // The width the column table gives is what an untouched file yields.
    const int standard = hostListColumns()[kColumnGroup].width;
    EXPECT_EQ(first.session.groupColumnWidth(), standard);
    first.session.setGroupColumnWidth(standard);
    first.session.run(Command::SaveNow);
    // Saved while the width is still the standard one, so these bytes are the baseline.
    const std::string untouched = first.files.contents.at("/opt/k/Remote.db");
    first.session.setGroupColumnWidth(0);  // dragged shut
    first.session.run(Command::SaveNow);
    EXPECT_NE(first.files.contents.at("/opt/k/Remote.db"), untouched);

    // The second start loads the file saved with width 0, and 0 comes back as 0 rather than being
    // replaced by the standard width.
    Session::next = [&](Session& s) { s.files.contents = first.files.contents; };
    Session second;
    Session::next = nullptr;
    EXPECT_EQ(second.session.groupColumnWidth(), 0);
    second.session.setGroupColumnWidth(standard);
    second.session.run(Command::SaveNow);
    // Setting the standard width again gives the baseline bytes, so the standard width is kept in
    // the file as if never changed.
    EXPECT_EQ(second.files.contents.at("/opt/k/Remote.db"), untouched);
    // An unreadable stored value gives the standard width.
    second.session.settings().groupColumnWidth = "wide";  // a hand-edited file
    EXPECT_EQ(second.session.groupColumnWidth(), standard);
}

TEST(AppSession, TheWindowSizeIsKeptOnlyOnceChanged) {
    const FormLayout& layout = MainWindowLayout();
    Session first(1);
    auto size = first.session.mainWindowSize();
    EXPECT_EQ(size.width, layout.width);
    EXPECT_EQ(size.height, layout.height);
    first.session.setMainWindowSize(layout.width, layout.height);
    first.session.run(Command::SaveNow);
    // The baseline, saved at the layout's own size.
    const std::string untouched = first.files.contents.at("/opt/k/Remote.db");
    first.session.setMainWindowSize(900, 700);
    first.session.run(Command::SaveNow);
    EXPECT_NE(first.files.contents.at("/opt/k/Remote.db"), untouched);

    Session::next = [&](Session& s) { s.files.contents = first.files.contents; };
    Session second;
    Session::next = nullptr;
    size = second.session.mainWindowSize();
    EXPECT_EQ(size.width, 900);
    EXPECT_EQ(size.height, 700);
    // Back to the default: the file is what it was before any resizing.
    second.session.setMainWindowSize(layout.width, layout.height);
    second.session.run(Command::SaveNow);
    EXPECT_EQ(second.files.contents.at("/opt/k/Remote.db"), untouched);

    // Too small a size is the smallest window; a hand-edited value that
    // does not read is the default.
    second.session.setMainWindowSize(10, 10);
    size = second.session.mainWindowSize();
    EXPECT_EQ(size.width, kMainMinWidth);
    EXPECT_EQ(size.height, kMainMinHeight);
    // Only a stored "width,height" pair that reads is used; "100,100" reads as numbers yet gives
    // the default, not the minimum, unlike the setter above.
    for (const char* edited : {"wide", "900", "900,", "900,700,1", "100,100", ",700", "900x700"}) {
        second.session.settings().windowSize = edited;
        size = second.session.mainWindowSize();
        EXPECT_EQ(size.width, layout.width) << edited;
        EXPECT_EQ(size.height, layout.height) << edited;
    }
}

// Under a filter the window is told how many rows it shows of how many,
// as rows come and go; without one, nothing.
TEST(AppSession, TheFilterCountFollowsTheRows) {
    Session s(3);
    // Builds the expected count text from its three fixed pieces, e.g. count(1, 3) for one row
    // shown out of three.
    auto count = [](int shown, int all) {
        return text(TextId::FilterCountPrefix) + std::to_string(shown) +
               text(TextId::FilterCountMiddle) + std::to_string(all) +
               text(TextId::FilterCountSuffix);
    };
    // No filter means no count text, while the export count simply states all 3 rows.
    EXPECT_EQ(s.session.filterCountText(), "");
    EXPECT_EQ(s.session.exportCountText(),
              text(TextId::ExportCountPrefix) + "3" + text(TextId::ExportCountSuffix));
    // "h1" shows one of the three rows; the export count then says 1 and adds the filtered remark.
    s.session.filterChanged("h1");
    EXPECT_EQ(s.window.filterCount, count(1, 3));
    EXPECT_EQ(gbkToUtf8Lenient(s.window.filterCount), "显示 1 / 共 3 台");
    EXPECT_EQ(s.session.exportCountText(), text(TextId::ExportCountPrefix) + "1" +
                                               text(TextId::ExportCountSuffix) +
                                               text(TextId::ExportCountFiltered));
    // A host the filter hides still counts in the total.
    WriteHostRow(s.session.hosts(), s.session.hosts().appendRow(), {"x", "127.0.0.9", "u", "p"});
    // Row x does not match "h1", so only the total grows: 1 of 4.
    EXPECT_EQ(s.window.filterCount, count(1, 4));
    WriteHostRow(s.session.hosts(), s.session.hosts().appendRow(), {"h1b", "127.0.0.8", "u", "p"});
    // h1b matches, so both numbers grow: 2 of 5.
    EXPECT_EQ(s.window.filterCount, count(2, 5));
    s.session.hosts().deleteRow(1);
    // Row 1 is h1, a shown row: 1 of 4.
    EXPECT_EQ(s.window.filterCount, count(1, 4));
    s.session.filterEscape();
    EXPECT_EQ(s.window.filterCount, "");
}

// What the window says of a file it could not read or write is Chinese:
// the readers' English details are for korvanctl.
TEST(AppSession, ImportAndExportFailuresAreToldInChinese) {
    struct Case {
        const char* name;
        const char* contents;  // nullptr: no such file
        TextId why;
    } cases[] = {
        {"/in/hosts.csv", "name,user\r\na,b\r\n", TextId::CsvNoAddressColumn},
        {"/in/gone.csv", nullptr, TextId::FileNotFound},
        {"/in/bad.rdg", "<RDCMan><file>", TextId::FileFormatUnknown},
    };
    // Each case runs on a fresh Session, so one case's file cannot reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(1);
        if (c.contents) s.files.contents[c.name] = c.contents;
        // One picker call, choosing the single file.
        s.picker.importChoices = {{c.name}};
        s.session.run(Command::ImportOtherTools);
        // Exactly one box: the title, CRLF, the path, CRLF, and the reason's text.
        ASSERT_EQ(s.dialogs.trace().size(), 1u);
        EXPECT_EQ(s.dialogs.trace()[0],
                  box(TextId::ImportUnreadable) + "\r\n" + c.name + "\r\n" + text(c.why));
    }

    // A row's reason names its field in Chinese.
    Session s(1);
    // The user field holds a character that the test expects GBK to be unable to represent.
    s.files.contents["/in/hosts.csv"] = "address,user\r\n127.0.0.5,a\xF0\x9F\x98\x80\r\n";
    s.picker.importChoices = {{"/in/hosts.csv"}};
    s.session.run(Command::ImportOtherTools);
    ASSERT_TRUE(s.window.preview);
    ASSERT_EQ(s.window.preview->lines.size(), 1u);
    // The reason is the last entry of the preview line, with the field named in Chinese.
    EXPECT_EQ(gbkToUtf8Lenient(s.window.preview->lines[0].back()),
              "含有 GBK 无法表示的字符：用户名");

    // From here on, writes to the fake files fail, so the export below cannot write its target.
    s.files.failWritesFrom = 0;
    s.dialogs.events.clear();
    s.picker.exportTargets = {"/out/a.csv"};
    // A failed export returns false and shows a single box, which ends with the FileNotWritable
    // reason.
    EXPECT_FALSE(s.session.exportHosts({ExportKind::Csv, false}));
    ASSERT_EQ(s.dialogs.trace().size(), 1u);
    EXPECT_EQ(s.dialogs.trace()[0],
              box(TextId::ExportFailed) + "/out/a.csv\r\n" + text(TextId::FileNotWritable));
}

// Runs one sweep of the session's checker to its end and gives the options
// the connector was handed.
ProbeOptions sweepOptions(Session& s) {
    // The tick starts a sweep; runUntil pumps the GUI queue until the checker is idle and reports
    // false when it never gets there.
    s.session.onlineCheckTick();
    EXPECT_TRUE(s.gui.runUntil([&] { return s.session.checker().idle(); }));
    return s.connector.optionsSeen();
}

// The window hears of each batch of check results once it is written, and
// the status tip says what the check of the row saw.
TEST(AppSession, CheckResultsReachTheWindowByTheBatchWithTheirTips) {
    Session s(2);
    const ProbeResult nla{ProbeOutcome::Open, RdpSecurity::Nla, 3};
    s.connector.results["127.0.0.1"] = nla;
    EXPECT_EQ(s.session.statusTip(1), std::nullopt);
    sweepOptions(s);
    // Results reach the window in batches, so one sweep of two rows may take one or two.
    EXPECT_GE(s.window.batchesApplied, 1);
    EXPECT_LE(s.window.batchesApplied, 2);
    EXPECT_EQ(s.session.statusTip(1), statusTip(nla));
    EXPECT_EQ(s.session.statusTip(0), statusTip(ProbeResult{ProbeOutcome::Silent}));
}

TEST(AppSession, TheRdpQuestionIsAMarkedSettingEverySweepFollows) {
    Session first(1);
    // The CheckRdp item starts marked, and the sweep's options ask about RDP.
    EXPECT_TRUE(first.window.marks.at(Command::CheckRdp));
    EXPECT_TRUE(sweepOptions(first).askRdp);
    EXPECT_EQ(first.connector.optionsSeen().startsPerSecond, 4000);
    first.session.run(Command::SaveNow);
    const std::string untouched = first.files.contents.at("/opt/k/Remote.db");

    first.dialogs.events.clear();
    // Toggling only stores "0" and moves the mark: no box opens, and the next sweep stops asking.
    first.session.run(Command::CheckRdp);
    EXPECT_FALSE(first.window.marks.at(Command::CheckRdp));
    EXPECT_EQ(first.session.settings().checkRdp, "0");
    EXPECT_FALSE(sweepOptions(first).askRdp);
    EXPECT_TRUE(first.dialogs.trace().empty());  // no message box, just the mark
    first.session.run(Command::SaveNow);
    EXPECT_NE(first.files.contents.at("/opt/k/Remote.db"), untouched);

    // The next start reads it back: unmarked, and its sweeps do not ask; a
    // pace set by a script is kept for them too.
    Session::next = [&](Session& s) {
        s.files.contents = first.files.contents;
        s.window.marks[Command::CheckRdp] = true;
    };
    Session second;  // its one row comes from the file
    Session::next = nullptr;
    EXPECT_FALSE(second.window.marks.at(Command::CheckRdp));
    // A stored rate of "250" becomes 250 starts per second, where the default had given 4000.
    second.session.settings().checkRate = "250";
    ProbeOptions seen = sweepOptions(second);
    EXPECT_FALSE(seen.askRdp);
    EXPECT_EQ(seen.startsPerSecond, 250);

    // Toggled back on, the file is the one that never changed it.
    second.session.settings().checkRate.clear();
    second.session.run(Command::CheckRdp);
    EXPECT_TRUE(second.window.marks.at(Command::CheckRdp));
    EXPECT_TRUE(sweepOptions(second).askRdp);
    second.session.run(Command::SaveNow);
    EXPECT_EQ(second.files.contents.at("/opt/k/Remote.db"), untouched);
}

TEST(AppSession, TrayExitSavesAnAddedHostDestroysTheWindowAndThenIgnoresCommands) {
    Session no;
    // No keeps the program running and writes nothing.
    no.dialogs.answers.push_back(Dialogs::Answer::No);
    no.session.run(Command::TrayExit);
    EXPECT_FALSE(no.session.exiting());
    EXPECT_EQ(no.dialogs.trace(), Strings{box(TextId::AskExit)});
    EXPECT_TRUE(no.files.written.empty());

    Session s;
    // A host is added so that there is something unsaved when the exit is confirmed.
    s.window.onHostDialog = [&](const HostForm& form) {
        EXPECT_TRUE(s.session.submitHost(form, {"web", "127.0.0.8", "admin", "pw"}));
    };
    s.session.run(Command::AddHost);
    s.dialogs.events.clear();
    s.dialogs.answers.push_back(Dialogs::Answer::Yes);
    s.session.run(Command::TrayExit);
    // The wait is noted before the exit question, and the window is destroyed after the Yes.
    EXPECT_EQ(s.dialogs.trace(), (Strings{"wait:20", box(TextId::AskExit), "destroy"}));
    EXPECT_EQ(s.dialogs.messageBoxes().at(0).owner, Dialogs::Owner::None);
    EXPECT_TRUE(s.session.exiting());
    // The file is read back through ConfigStore from the fake disk, which shows the added host was
    // saved.
    HostList reloaded;
    SessionSettings settings;
    ConfigStore(s.files, "/opt/k/Remote.db").load(settings, reloaded);
    ASSERT_EQ(reloaded.rowCount(), 1);
    EXPECT_EQ(reloaded.cellText(0, kColumnAddress), "127.0.0.8");
    // After the exit, commands and keys are ignored: the trace still holds only its three entries.
    s.session.run(Command::HelpAbout);
    s.session.keyReported(13);
    EXPECT_EQ(s.dialogs.trace().size(), 3u);
}

TEST(AppSession, TheCheckTickTrimsTheWorkingSetOutsideSortMode) {
    Session s(1);
    // Outside sort mode a tick trims the working set once.
    s.session.onlineCheckTick();
    EXPECT_EQ(s.processes.trims, 1);
    EXPECT_EQ(s.timers.period(Timers::Id::OnlineCheck), 60000);
    // The sweep started by the first tick is stopped before sort mode is entered.
    s.session.checker().stop();
    s.session.run(Command::SortStart);
    s.session.onlineCheckTick();
    // In sort mode the tick does not trim, so the count stays 1.
    EXPECT_EQ(s.processes.trims, 1);
}

TEST(AppSession, ChoicesSurviveASaveAndTheNextStart) {
    Session first;
    // Each choice goes through its own call: a colour depth radio, a start-up password, the
    // classic skin and an added host.
    first.session.parameters().RadioClicked(kParamDepth32);
    first.session.setStartupPassword("pw");
    first.session.run(Command::SkinClassic);
    EXPECT_TRUE(first.session.submitHost(AddHostForm(), {"n", "10.1.1.1", "u", "p"}));
    first.session.run(Command::SaveNow);
    // One save, one write.
    ASSERT_EQ(first.files.written.size(), 1u);

    // The next start reads the same file and asks for the password.
    Session::next = [&](Session& s) {
        s.files.contents = first.files.contents;
        // The second start asks the password the first set, so the answer is queued before setUp.
        s.dialogs.maskedAnswers.push_back(std::string("pw"));
    };
    Session second;
    Session::next = nullptr;
    EXPECT_EQ(second.session.settings().colourDepth, "32");
    EXPECT_EQ(second.session.settings().startupAuth, "1");
    EXPECT_EQ(second.session.settings().skin, gbk("经典"));
    ASSERT_EQ(second.session.hosts().rowCount(), 1);
    EXPECT_EQ(second.session.hosts().cellText(0, kColumnAddress), "10.1.1.1");
    // A host read from the file has the same blue note as one added through the dialog.
    EXPECT_EQ(second.session.colours().lookup(0, kColumnNote).text, kColourBlue);
}

// Under a filter the export writes the rows shown, as the other whole-list
// commands act on them; passwords only when chosen; a cancelled save
// dialog writes nothing, and a folder is asked for .rdp profiles.
TEST(AppSession, ExportWritesTheRowsShownAndPasswordsOnlyWhenAsked) {
    Session s(3);
    // Only row 1 has a distinct password, so the exported text shows whether passwords went out.
    s.session.hosts().setCellText(1, kColumnPassword, "secret1");
    s.session.filterChanged("h1");
    // The picker hands out these targets one per export, in order.
    s.picker.exportTargets = {"/out/a.csv", "/out/b.csv", "/out/c.json"};
    ASSERT_TRUE(s.session.exportHosts({ExportKind::Csv, false}));
    ASSERT_TRUE(s.session.exportHosts({ExportKind::Csv, true}));
    ASSERT_TRUE(s.session.exportHosts({ExportKind::Json, false}));
    const std::string& plain = s.files.contents["/out/a.csv"];
    EXPECT_NE(plain.find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(plain.find("127.0.0.0"), std::string::npos);
    EXPECT_EQ(plain.find("127.0.0.2"), std::string::npos);
    EXPECT_EQ(plain.find("secret1"), std::string::npos);
    EXPECT_NE(s.files.contents["/out/b.csv"].find("secret1"), std::string::npos);
    const std::string& json = s.files.contents["/out/c.json"];
    // The single shown row, index 1, is written as row 2.
    EXPECT_NE(json.find("\"row\": 2"), std::string::npos);
    EXPECT_EQ(json.find("secret1"), std::string::npos);
    // None of the three file exports asks for a folder.
    EXPECT_EQ(s.picker.exportAskedFolder, (std::vector<bool>{false, false, false}));

    const size_t written = s.files.written.size();
    // The three targets are used up, so this export gets none and writes nothing.
    EXPECT_FALSE(s.session.exportHosts({ExportKind::RdpFolder, false}));  // cancelled
    EXPECT_EQ(s.picker.exportAskedFolder.back(), true);
    EXPECT_EQ(s.files.written.size(), written);
}

// A file that is not its format at all is one message; the list and the
// file stay as they are, and no preview opens.
TEST(AppSession, AnUnreadableImportFileIsOneMessageAndChangesNothing) {
    Session s(1);
    s.files.contents["/in/good.rdp"] = "full address:s:127.0.0.1\r\n";
    s.files.contents["/in/bad.rdg"] = "<RDCMan><file>";
    // Both files are chosen in one picker call; the bad one makes the whole import fail, so the
    // good one adds no row either.
    s.picker.importChoices = {{"/in/good.rdp", "/in/bad.rdg"}};
    s.session.run(Command::ImportOtherTools);
    ASSERT_EQ(s.dialogs.trace().size(), 1u);
    // rfind with position 0 tests that the box text starts with the ImportUnreadable title.
    EXPECT_EQ(s.dialogs.trace()[0].rfind(box(TextId::ImportUnreadable), 0), 0u);
    EXPECT_NE(s.dialogs.trace()[0].find("bad.rdg"), std::string::npos);
    EXPECT_EQ(s.session.hosts().rowCount(), 1);
    EXPECT_TRUE(s.files.written.empty());
}

// An mRemoteNG file under a master password of its own: the default
// opens nothing, so the password is asked until it opens the file; a
// cancelled question leaves the rows without their passwords.
TEST(AppSession, ImportAsksMRemoteNGsOwnMasterPasswordUntilItOpens) {
    // The fixture is read from the tests' data folder, given by KORVAN_TEST_DATA.
    std::ifstream in(std::string(KORVAN_TEST_DATA) + "/transfer/confCons_custom_master.xml",
                     std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(xml.empty());
    // A real GCM cipher, so the fixture's encrypted passwords are actually opened.
    auto cipher = makeSystemGcmCipher();
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered);
        Session s(1);
        s.session.setTransferKeys(cipher.get(), nullptr);
        s.files.contents["/in/confCons.xml"] = xml;
        s.picker.importChoices = {{"/in/confCons.xml"}};
        // "wrong" is answered first; the correct password is queued only when `answered` is true,
        // and otherwise the second question gets no answer.
        s.dialogs.maskedAnswers.push_back(std::string("wrong"));
        if (answered) s.dialogs.maskedAnswers.push_back(std::string("korvan-master"));
        s.session.run(Command::ImportOtherTools);
        ASSERT_TRUE(s.window.preview);
        const auto& rows = s.window.preview->plan.rows;
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].host.cells[kColumnNote], gbk("数据库"));
        // Without the correct password the rows still come in, with empty password cells.
        EXPECT_EQ(rows[0].host.cells[kColumnPassword], answered ? gbk("容器密码") : "");
        // Asked twice either way: after the wrong answer, and once more.
        EXPECT_TRUE(s.dialogs.maskedAnswers.empty());
    }
}

// A conflict in one run, and its hosts taken back in the next through
// "导入其他工具...": the host edited in the window is
// updated, the one added there is added. The copy of a protected file is
// protected too, and opens with the key the window holds.
TEST(AppSession, AConflictCopysHostsComeBackThroughTheImportAddedOrUpdated) {
    const std::filesystem::path kDb = "/opt/k/Remote.db";
    const std::filesystem::path kCopy = "/opt/k/Remote.db.conflict";
    // Builds a HostList with one row for each note, address, user and password entry.
    auto hostsAt = [](std::vector<std::array<std::string, 4>> rows) {
        HostList list;
        for (const auto& r : rows) WriteHostRow(list, list.appendRow(), {r[0], r[1], r[2], r[3]});
        return list;
    };
    // Holds a protected Remote.db with hosts a and b, carried from one Session to the next.
    FakeFiles disk;
    {
        SessionSettings settings;
        settings.applyDefaults();
        ASSERT_TRUE(ConfigStore(disk, kDb).saveProtected(
            settings, hostsAt({{"a", "127.0.0.1", "u", "p"}, {"b", "127.0.0.2", "u", "p"}}), "pw",
            KdfParams{1, 8}));
    }
    // Every start in this test copies `disk` and answers the start-up password with "pw".
    Session::next = [&disk](Session& s) {
        s.files.contents = disk.contents;
        s.dialogs.maskedAnswers.push_back(std::string("pw"));
    };
    {
        Session first;
        HostList& hosts = first.session.hosts();
        ASSERT_EQ(hosts.rowCount(), 2);
        // In memory, a becomes "edited" and c is added; neither is saved yet.
        hosts.setCellText(0, kColumnNote, "edited");
        WriteHostRow(hosts, hosts.appendRow(), {"c", "127.0.0.3", "u", "p"});
        {
            // korvanctl adds a host meanwhile.
            ConfigStore other(first.files, kDb);
            // A second store on the same fake files locks, loads, adds d and saves, as another
            // writer would.
            ASSERT_TRUE(other.lock());
            SessionSettings settings;
            HostList list;
            ASSERT_TRUE(
                other
                    .load(settings, list,
                          [](std::string_view sealed) { return unlockEnvelope(sealed, "pw"); })
                    .documentRead);
            WriteHostRow(list, list.appendRow(), {"d", "127.0.0.4", "u", "p"});
            ASSERT_TRUE(other.save(settings, list));
        }
        // The file changed since it was loaded, so the save writes the list to the .conflict copy
        // beside it and says so.
        first.session.run(Command::SaveNow);
        EXPECT_EQ(first.dialogs.trace(), Strings{box(TextId::SavedBeside) + kCopy.string()});
        ASSERT_TRUE(first.files.contents.count(kCopy));
        EXPECT_TRUE(isSealed(first.files.contents.at(kCopy)));
        // The copy is sealed with the key the session already holds, so no extra password question
        // is asked.
        EXPECT_TRUE(first.dialogs.maskedAnswers.empty());
        disk.contents = first.files.contents;
    }

    for (bool keyHeld : {true, false}) {
        SCOPED_TRACE(keyHeld ? "the window holds the copy's key" : "an unprotected list");
        // With the key, the start opens the protected file holding a, b and d; without it, the
        // file is replaced by an unprotected list of a and b.
        Session::next = [&disk, &kDb, keyHeld](Session& s) {
            s.files.contents = disk.contents;
            if (keyHeld) {
                s.dialogs.maskedAnswers.push_back(std::string("pw"));
            } else {
                SessionSettings settings;
                settings.applyDefaults();
                HostList list;
                WriteHostRow(list, list.appendRow(), {"a", "127.0.0.1", "u", "p"});
                WriteHostRow(list, list.appendRow(), {"b", "127.0.0.2", "u", "p"});
                s.files.contents.erase(kDb);
                ASSERT_TRUE(ConfigStore(s.files, kDb).save(settings, list));
            }
        };
        Session next;
        Session::next = nullptr;
        if (!keyHeld) {
            // Without a held key the sealed copy needs its password: "wrong" is refused and "pw"
            // opens it.
            next.dialogs.maskedAnswers.push_back(std::string("wrong"));
            next.dialogs.maskedAnswers.push_back(std::string("pw"));
        }
        next.picker.importChoices = {{kCopy}};
        next.session.run(Command::ImportOtherTools);
        EXPECT_TRUE(next.dialogs.maskedAnswers.empty());
        ASSERT_TRUE(next.window.preview);
        const ImportPlan& plan = next.window.preview->plan;
        EXPECT_EQ(plan.added, 1);
        EXPECT_EQ(plan.updated, 1);
        ASSERT_TRUE(next.session.applyImportPreview(*next.window.preview));
        const HostList& hosts = next.session.hosts();
        std::vector<std::string> notes;
        for (int r = 0; r < hosts.rowCount(); ++r) notes.push_back(hosts.cellText(r, kColumnNote));
        // With the key the list was a,b,d and becomes edited,b,d,c; without it, a,b becomes
        // edited,b,c.
        EXPECT_EQ(notes,
                  (keyHeld ? Strings{"edited", "b", "d", "c"} : Strings{"edited", "b", "c"}));
    }
    Session::next = nullptr;
}

// "修改账户密码": the sample rows are those whose last check saw RDP with
// NLA; a No leaves Remote.db as it was, a Yes saves every row's new
// password at once.
TEST(AppSession, AnAccountsNewPasswordIsSavedOnceOnYesAndNotBefore) {
    Session s(3);
    auto& hosts = s.session.hosts();
    // A false result from add and assign means they succeeded.
    ASSERT_FALSE(hosts.accounts().add({"adm", "u", "old", std::nullopt}));
    const int rows[] = {0, 1, 2};
    ASSERT_FALSE(hosts.accounts().assign("adm", rows, hosts));
    // Row 1 answers with NLA and row 2 with TLS; row 0 has no result, so only row 1 becomes a
    // sample row.
    s.connector.results["127.0.0.1"] = {ProbeOutcome::Open, RdpSecurity::Nla, 1};
    s.connector.results["127.0.0.2"] = {ProbeOutcome::Open, RdpSecurity::Tls, 1};
    sweepOptions(s);
    s.session.run(Command::SaveNow);
    const std::string before = s.files.contents.at("/opt/k/Remote.db");
    s.dialogs.events.clear();

    auto form = s.session.accountPasswordForm("adm");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->sampleRows, std::vector<int>{1});
    // Without a credential check there is nothing to verify with, so this returns false.
    EXPECT_FALSE(s.session.verifyAccountPassword(*form, "new"));  // no check here
    FakeCredentialCheck check;
    s.session.setCredentialCheck(&check);
    EXPECT_TRUE(s.session.verifyAccountPassword(*form, "new"));
    ASSERT_EQ(check.asked.size(), 1u);
    EXPECT_EQ(check.asked[0].address, "127.0.0.1");

    // The No refuses the first submit; the second fails because the two passwords differ, and
    // neither changes the file or leaves unsaved changes.
    s.dialogs.answers.push_back(Dialogs::Answer::No);
    EXPECT_FALSE(s.session.submitAccountPassword(*form, "new", "new"));
    EXPECT_FALSE(s.session.submitAccountPassword(*form, "new", "nwe"));
    EXPECT_EQ(s.files.contents.at("/opt/k/Remote.db"), before);
    EXPECT_FALSE(s.session.shell().hasUnsavedChanges());

    s.dialogs.answers.push_back(Dialogs::Answer::Yes);
    auto savesOfDb = [&] {
        return std::count(s.files.written.begin(), s.files.written.end(),
                          std::filesystem::path("/opt/k/Remote.db"));
    };
    // Counted against the written paths, so exactly one more save of Remote.db is expected.
    const auto saves = savesOfDb();
    EXPECT_TRUE(s.session.submitAccountPassword(*form, "new", "new"));
    EXPECT_EQ(savesOfDb(), saves + 1);
    // All three rows assigned to adm are updated, not only the sample row.
    EXPECT_EQ(s.dialogs.trace().back(), "box:" + gbk("已更新 3 台主机"));
    EXPECT_NE(s.files.contents.at("/opt/k/Remote.db"), before);
    EXPECT_FALSE(s.session.shell().hasUnsavedChanges());

    // A new start from the saved bytes keeps each row's password and its account.
    Session::next = [&](Session& next) { next.files.contents = s.files.contents; };
    Session reread;
    Session::next = nullptr;
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(reread.session.hosts().cellText(row, kColumnPassword), "new");
        EXPECT_EQ(reread.session.hosts().accountOf(row), "adm");
    }
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

// The manager, driven as a window would: a dialog opened and closed
// without its button changes nothing, so a file without accounts keeps its
// bytes; an account added through it is saved with the next save, and the
// host dialogs then offer it.
TEST(AppSession, TheAccountManagerChangesTheFileOnlyWhenAnAccountIsSubmitted) {
    Session s(2);
    s.session.run(Command::SaveNow);
    const std::string plain = s.files.contents.at("/opt/k/Remote.db");
    EXPECT_FALSE(s.session.hasAccounts());

    // -1 means no row is selected in the manager's table.
    s.window.onAccountManager = [&] {
        EXPECT_TRUE(s.session.accountTable().empty());
        s.session.accountManagerAdd();
        s.session.accountManagerEdit(-1);
        EXPECT_FALSE(s.session.accountManagerDelete(-1));
        s.session.accountManagerPassword(-1);
    };
    s.dialogs.events.clear();
    s.session.run(Command::AccountManager);
    // Add opens the account dialog even with nothing selected; edit, delete and password each
    // raise the no-selection box.
    EXPECT_EQ(s.dialogs.trace(),
              (Strings{"accounts", "account", box(TextId::AccountNoSelection),
                       box(TextId::AccountNoSelection), box(TextId::AccountNoSelection)}));
    s.dialogs.answers = {Dialogs::Answer::Yes};
    // Closing with Yes queued leaves Remote.db byte for byte as before, as nothing was submitted.
    EXPECT_TRUE(s.session.mayClose());
    EXPECT_EQ(s.files.contents.at("/opt/k/Remote.db"), plain);

    const std::string name = gbk("域管理员");
    s.window.onAccountManager = [&] {
        // The dialog callback is replaced inside the manager: first it submits a new account, then
        // it checks that edit opens on that same name.
        s.window.onAccountDialog = [&](const AccountForm& form) {
            EXPECT_FALSE(form.editedName);
            EXPECT_TRUE(s.session.submitAccount(form, {name, "admin", false, "pw", "pw"}));
        };
        s.session.accountManagerAdd();
        ASSERT_EQ(s.session.accountTable().size(), 1u);
        s.window.onAccountDialog = [&](const AccountForm& form) {
            EXPECT_EQ(form.editedName, name);
        };
        s.session.accountManagerEdit(0);
    };
    s.session.run(Command::AccountManager);
    EXPECT_TRUE(s.session.hasAccounts());
    EXPECT_EQ(s.session.accountUser(name), "admin");
    // An empty name gives no user.
    EXPECT_EQ(s.session.accountUser(""), std::nullopt);
    // A host's choices are the empty entry followed by each account.
    EXPECT_EQ(s.session.hostAccountChoices(AddHostForm()), (Strings{"", name}));
    EXPECT_EQ(s.session.batchAccountChoices().size(), 3u);
    s.session.run(Command::SaveNow);
    EXPECT_NE(s.files.contents.at("/opt/k/Remote.db"), plain);

    Session::next = [&](Session& n) { n.files.contents = s.files.contents; };
    Session reopened;
    Session::next = nullptr;
    ASSERT_NE(reopened.session.hosts().accounts().find(name), nullptr);

    // Its password button opens "修改账户密码" for a stored password; an
    // account whose command gives the password is refused with the reason.
    ASSERT_FALSE(s.session.hosts().accounts().add({"cmd", "u", "", AccountCommand{{"pass"}}}));
    s.window.onAccountManager = [&] {
        s.session.accountManagerPassword(0);
        s.session.accountManagerPassword(1);
    };
    s.dialogs.events.clear();
    s.session.run(Command::AccountManager);
    EXPECT_EQ(s.dialogs.trace(),
              (Strings{"accounts", "account password", box(TextId::AccountRotateCommandAccount)}));
}

}  // namespace
}  // namespace korvan
