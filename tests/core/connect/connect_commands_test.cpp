#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <thread>

#include "core/base/gbk.h"
#include "core/base/texts.h"
#include "core/connect/connect_commands.h"
#include "core/connect/password_blob.h"
#include "fakes/fake_command_runner.h"
#include "fakes/fake_cycle_counter.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_files.h"
#include "fakes/fake_gui_thread.h"
#include "fakes/fake_places.h"
#include "fakes/fake_processes.h"
#include "fakes/fake_protection.h"
#include "fakes/fake_registry.h"

namespace korvan {
namespace {

using namespace korvan::testing;
using Strings = std::vector<std::string>;

// Profile writes go into the dialogs' log as "build:<user>", so that one
// trace shows builds, waits, launches and the window state in order.
class LoggedFiles : public FakeFiles {
public:
    explicit LoggedFiles(FakeDialogs& log) : dialogs(log) {}
    Result<void> writePrivate(const std::filesystem::path& path, std::string_view data) override {
        if (failWrites) return makeError(ErrorCode::Failed, "disk full");
        auto at = data.find("username:s:") + 11;
        dialogs.note("build:" + std::string(data.substr(at, data.find('\r', at) - at)));
        return FakeFiles::writePrivate(path, data);
    }
    FakeDialogs& dialogs;
    bool failWrites = false;
};

struct Connect {
    SessionSettings settings;
    FakeDialogs dialogs;
    LoggedFiles files{dialogs};
    FakePlaces places;
    FakeRegistry registry;
    FakeProtection protection;
    FakeCycleCounter counter;
    FakeProcesses processes;
    HostList hosts;
    ProfileBuilder builder{settings, files, places, registry, protection, counter};
    FakeCommandRunner runner;
    std::chrono::steady_clock::time_point clock{};
    PasswordCache cache{[this] { return clock; }};
    ConnectCommands commands{hosts, settings, builder, dialogs, processes, runner, cache};
    FakeGuiThread gui;
    std::filesystem::file_time_type now{};
    ProfileCleanup cleanup{files, places, [this] { return now; }};

    // Rows 0..n-1 with users u0..u(n-1).
    explicit Connect(int rows = 8) {
        settings.applyDefaults();
        for (int i = 0; i < rows; ++i) {
            int r = hosts.appendRow();
            hosts.setCellText(r, kColumnAddress, "127.0.0." + std::to_string(i));
            hosts.setCellText(r, kColumnUser, "u" + std::to_string(i));
            hosts.setCellText(r, kColumnPassword, "p");
        }
        processes.onStart = [this](const std::string& line) { dialogs.note("start:" + line); };
    }
    // As the window has it: clients followed to their end.
    void follow() { commands.followClients(gui, cleanup); }
    std::string launch() const {
        return "start:mstsc.exe " + builder.CurrentProfilePath() + " /console";
    }
};

TEST(ConnectCommands, NoSelectionShowsTheNoticeAndWritesNothing) {
    for (int via = 0; via < 2; ++via) {
        Connect c;
        if (via == 0)
            c.commands.connectHostChosen();
        else
            c.commands.listDoubleClicked();
        EXPECT_EQ(c.dialogs.trace(), Strings{"box:" + text(TextId::NoHostSelected)});
        auto box = c.dialogs.messageBoxes().at(0);
        EXPECT_EQ(box.icon, Dialogs::Icon::Information);
        EXPECT_EQ(box.buttons, Dialogs::Buttons::Ok);
        EXPECT_TRUE(c.files.written.empty());
        EXPECT_TRUE(c.registry.writes.empty());
        EXPECT_TRUE(c.processes.started.empty());
    }
}

TEST(ConnectCommands, OneSelectedRowConnectsWithoutBatchWaits) {
    Connect c;
    c.hosts.selectRow(5);
    c.commands.connectHostChosen();
    EXPECT_EQ(c.dialogs.trace(), (Strings{"build:u5", "wait:10", c.launch()}));
    EXPECT_EQ(c.builder.currentTarget().host, "127.0.0.5");
}

TEST(ConnectCommands, DoubleClickConnectsTheLowestSelectedRow) {
    Connect c;
    c.hosts.selectRow(6);
    c.hosts.selectRow(3);
    c.commands.listDoubleClicked();
    EXPECT_EQ(c.dialogs.trace(), (Strings{"build:u3", "wait:10", c.launch()}));
}

TEST(ConnectCommands, DoubleClickInSortModeDoesNothing) {
    Connect c;
    c.hosts.selectRow(2);
    c.hosts.setSortMode(true);
    c.commands.listDoubleClicked();
    EXPECT_TRUE(c.dialogs.events.empty());
    EXPECT_TRUE(c.processes.started.empty());
}

TEST(ConnectCommands, SeveralSelectedRowsConnectInAscendingOrderWithPacing) {
    Connect c;
    for (int r : {4, 1, 7}) c.hosts.selectRow(r);
    Strings launches;
    c.processes.onStart = [&](const std::string& line) {
        c.dialogs.note("start:" + line);
        launches.push_back("start:" + line);
    };
    c.commands.connectHostChosen();
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(c.dialogs.trace(),
              (Strings{"disable", "wait:200", "build:u1", "wait:200", launches[0], "wait:200",
                       "build:u4", "wait:200", launches[1], "wait:200", "build:u7", "wait:200",
                       launches[2], "enable"}));
    // Each client gets its own new profile.
    EXPECT_EQ(c.files.written.size(), 3u);
    EXPECT_NE(launches[0], launches[1]);
    EXPECT_TRUE(c.dialogs.mainWindowEnabled);
}

// A row whose credentials cannot be had is never connected with its own
// cells: an account missing from the list, or one that stores no password
// (imported without it). One message names each account once; the rest
// connect.
TEST(ConnectCommands, RowsWhoseAccountCannotGiveCredentialsAreRefusedOnce) {
    Connect c;
    c.hosts.accounts().adopt({"imported", "CORP\\svc", "", std::nullopt});
    for (int r : {2, 3}) c.hosts.setAccount(r, "imported");
    c.hosts.setAccount(5, "gone");
    for (int r : {2, 3, 4, 5}) c.hosts.selectRow(r);
    c.commands.connectHostChosen();
    const auto boxes = c.dialogs.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text(TextId::AccountNoPasswordPrefix) + "imported" +
                                 text(TextId::AccountNoPasswordSuffix) + "\r\n" +
                                 text(TextId::AccountMissingForRow) + "gone");
    EXPECT_EQ(c.processes.started.size(), 1u);  // row 4 alone
    EXPECT_EQ(c.builder.currentTarget().user, "u4");
    EXPECT_EQ(c.commands.refusedForAccount(), 3);

    // One row on its own is refused the same way.
    for (const char* account : {"gone", "imported"}) {
        Connect one;
        one.hosts.accounts().adopt({"imported", "CORP\\svc", "", std::nullopt});
        one.hosts.setAccount(1, account);
        one.hosts.selectRow(1);
        one.commands.connectHostChosen();
        EXPECT_EQ(one.dialogs.messageBoxes().size(), 1u);
        EXPECT_TRUE(one.processes.started.empty());
        EXPECT_TRUE(one.files.written.empty());
    }
}

// The window "获取密码" as the dialogs' log sees it.
class LoggedProgress : public PasswordProgress {
public:
    explicit LoggedProgress(FakeDialogs& log) : dialogs(log) {}
    void showPasswordProgress(const std::string& line) override {
        dialogs.note("progress:" + line);
    }
    void hidePasswordProgress() override { dialogs.note("progress end"); }
    FakeDialogs& dialogs;
};

Account commandAccount(std::string name, std::string user, int cacheSeconds = 0) {
    AccountCommand command{{"vault-get"}};
    command.cacheSeconds = cacheSeconds;
    return {std::move(name), std::move(user), {}, std::move(command)};
}

// Rows of an account whose password a command gives: the command runs once
// per batch, however many rows, told about the first; the password reaches
// every profile, sealed, and never the list.
TEST(ConnectCommands, ACommandAccountRunsOncePerBatchAndItsPasswordGoesIntoTheProfilesOnly) {
    Connect c(52);
    LoggedProgress progress(c.dialogs);
    c.commands.setPasswordProgress(&progress);
    ASSERT_EQ(c.hosts.accounts().add(commandAccount("vault", "CORP\\svc")), std::nullopt);
    std::vector<int> accountRows(50);
    std::iota(accountRows.begin(), accountRows.end(), 2);
    ASSERT_EQ(c.hosts.accounts().assign("vault", accountRows, c.hosts), std::nullopt);
    c.hosts.setCellText(2, kColumnGroup, gbk("机房"));
    c.runner.standing = FakeCommandRunner::prints("s3cret\n");
    std::vector<std::string> blobs;
    c.processes.onStart = [&](const std::string&) {
        blobs.push_back(c.builder.currentTarget().passwordBlob);
    };

    std::vector<int> all(52);
    std::iota(all.begin(), all.end(), 0);
    c.commands.ConnectRows(all);

    ASSERT_EQ(c.runner.requests.size(), 1u);
    const CommandRequest& asked = c.runner.requests[0];
    EXPECT_EQ(asked.argv, Strings{"vault-get"});
    EXPECT_NE(asked.input.find("host=127.0.0.2\nport=3389\nusername=CORP\\svc\naccount=vault\n"
                               "group=机房\n"),
              std::string::npos)
        << asked.input;
    ASSERT_EQ(blobs.size(), 52u);
    EXPECT_EQ(blobs[0], ProtectPassword(c.protection, "p"));
    for (int i = 2; i < 52; ++i) EXPECT_EQ(blobs[i], ProtectPassword(c.protection, "s3cret")) << i;
    for (int r : accountRows) EXPECT_EQ(c.hosts.cellText(r, kColumnPassword), "p");
    EXPECT_TRUE(c.dialogs.messageBoxes().empty());

    // The window is disabled before the progress shows, and no profile is
    // written until the command has ended.
    const Strings trace = c.dialogs.trace();
    const std::string line = "progress:" + text(TextId::PasswordFetchPrefix) + "vault" +
                             text(TextId::PasswordFetchSuffix);
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[0], "disable");
    EXPECT_EQ(trace[1], line);
    const auto end = std::find(trace.begin(), trace.end(), "progress end");
    ASSERT_NE(end, trace.end());
    for (auto it = trace.begin(); it != end; ++it) EXPECT_FALSE(it->starts_with("build:")) << *it;
    EXPECT_TRUE(c.dialogs.mainWindowEnabled);

    // One row connects through the same path.
    c.runner.standing = FakeCommandRunner::prints("other\n");
    c.hosts.clearSelection();
    c.hosts.selectRow(7);
    c.commands.connectHostChosen();
    EXPECT_EQ(c.runner.requests.size(), 2u);
    EXPECT_EQ(c.builder.currentTarget().passwordBlob, ProtectPassword(c.protection, "other"));
    EXPECT_TRUE(c.dialogs.mainWindowEnabled);
}

// A password kept for the account's cache time spares the next batches the
// command; after it, or once the account's command changes, it runs again.
TEST(ConnectCommands, ACachedPasswordServesLaterBatchesUntilItsTimeOrTheAccountChanges) {
    Connect c(3);
    ASSERT_EQ(c.hosts.accounts().add(commandAccount("vault", "svc", 60)), std::nullopt);
    ASSERT_EQ(c.hosts.accounts().assign("vault", std::vector<int>{0, 1}, c.hosts), std::nullopt);
    c.runner.standing = FakeCommandRunner::prints("pw\n");
    const std::vector<int> rows = {0, 1, 2};
    c.commands.ConnectRows(rows);
    EXPECT_EQ(c.runner.requests.size(), 1u);
    c.clock += std::chrono::seconds(59);
    c.commands.ConnectRows(rows);
    EXPECT_EQ(c.runner.requests.size(), 1u);
    EXPECT_EQ(c.processes.started.size(), 6u);
    c.clock += std::chrono::seconds(2);
    c.commands.ConnectRows(rows);
    EXPECT_EQ(c.runner.requests.size(), 2u);

    // Another program for the same name: its password is not the old one's.
    Account changed = commandAccount("vault", "svc", 60);
    changed.command->argv = {"other-vault"};
    ASSERT_EQ(c.hosts.accounts().change("vault", changed, c.hosts), std::nullopt);
    c.commands.ConnectRows(rows);
    ASSERT_EQ(c.runner.requests.size(), 3u);
    EXPECT_EQ(c.runner.requests[2].argv, Strings{"other-vault"});
}

// A command that fails is told once, naming the account and why (with the
// first line of its errors); its rows are not connected, with their own
// cells or otherwise, and the other rows are.
TEST(ConnectCommands, AFailingCommandKeepsItsRowsUnconnectedAndTheRestGoOn) {
    Connect c(5);
    ASSERT_EQ(c.hosts.accounts().add(commandAccount("locked", "ub")), std::nullopt);
    ASSERT_EQ(c.hosts.accounts().add(commandAccount("open", "ug")), std::nullopt);
    ASSERT_EQ(c.hosts.accounts().assign("locked", std::vector<int>{0, 1}, c.hosts), std::nullopt);
    ASSERT_EQ(c.hosts.accounts().assign("open", std::vector<int>{2, 3}, c.hosts), std::nullopt);
    c.runner.queued = {FakeCommandRunner::prints("", 3, "vault is locked"),
                       FakeCommandRunner::prints("pw\n")};
    const std::vector<int> rows = {0, 1, 2, 3, 4};
    c.commands.ConnectRows(rows);

    EXPECT_EQ(c.runner.requests.size(), 2u);
    const auto boxes = c.dialogs.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text(TextId::PasswordFetchFailedPrefix) + "locked" +
                                 text(TextId::PasswordFetchFailedMiddle) +
                                 text(TextId::PasswordCommandExitPrefix) + "3" +
                                 text(TextId::PasswordCommandExitSuffix) + gbk("：") +
                                 "vault is locked");
    const Strings trace = c.dialogs.trace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "build:ub"), 0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "build:ug"), 2);
    EXPECT_EQ(c.processes.started.size(), 3u);
    EXPECT_EQ(c.commands.refusedForAccount(), 2);
    EXPECT_TRUE(c.dialogs.mainWindowEnabled);

    // One row alone: the same message, nothing written or started.
    Connect one(2);
    ASSERT_EQ(one.hosts.accounts().add(commandAccount("locked", "ub")), std::nullopt);
    ASSERT_EQ(one.hosts.accounts().assign("locked", std::vector<int>{1}, one.hosts), std::nullopt);
    one.runner.standing = FakeCommandRunner::fails(makeError(ErrorCode::Busy, "late"));
    one.hosts.selectRow(1);
    one.commands.connectHostChosen();
    ASSERT_EQ(one.dialogs.messageBoxes().size(), 1u);
    EXPECT_EQ(one.dialogs.messageBoxes()[0].text,
              text(TextId::PasswordFetchFailedPrefix) + "locked" +
                  text(TextId::PasswordFetchFailedMiddle) + text(TextId::PasswordCommandTimedOut));
    EXPECT_TRUE(one.files.written.empty());
    EXPECT_TRUE(one.processes.started.empty());
    EXPECT_TRUE(one.dialogs.mainWindowEnabled);
}

// "取消" while the command runs: the runner is told through its stop token,
// and nothing of the batch connects; the window is usable again.
TEST(ConnectCommands, CancellingTheCommandConnectsNothingOfTheBatch) {
    Connect c(4);
    LoggedProgress progress(c.dialogs);
    c.commands.setPasswordProgress(&progress);
    ASSERT_EQ(c.hosts.accounts().add(commandAccount("vault", "svc")), std::nullopt);
    ASSERT_EQ(c.hosts.accounts().assign("vault", std::vector<int>{1, 2}, c.hosts), std::nullopt);
    c.runner.untilStopped = true;
    int waits = 0;
    c.dialogs.onWait = [&](int) {
        if (++waits == 3) c.commands.cancelPasswordFetch();
    };
    const std::vector<int> rows = {0, 1, 2, 3};
    c.commands.ConnectRows(rows);
    EXPECT_TRUE(c.runner.stopped);
    EXPECT_TRUE(c.processes.started.empty());
    EXPECT_TRUE(c.files.written.empty());
    EXPECT_TRUE(c.dialogs.messageBoxes().empty());
    EXPECT_EQ(c.dialogs.trace().back(), "enable");
    const Strings trace = c.dialogs.trace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "progress end"), trace.end());

    // The program ending meanwhile stops the command too, and the batch
    // leaves the window as it is going away.
    Connect ending(4);
    ASSERT_EQ(ending.hosts.accounts().add(commandAccount("vault", "svc")), std::nullopt);
    ASSERT_EQ(ending.hosts.accounts().assign("vault", std::vector<int>{1}, ending.hosts),
              std::nullopt);
    ending.runner.untilStopped = true;
    ending.dialogs.onWait = [&](int) { ending.commands.abandonBatches(); };
    ending.commands.ConnectRows(rows);
    EXPECT_TRUE(ending.runner.stopped);
    EXPECT_TRUE(ending.processes.started.empty());
    EXPECT_EQ(ending.dialogs.trace().back(), "wait:20");
}

// A client that cannot be started is told, naming the host, and its
// profile (with its sealed password) goes at once: no client will read it.
// A batch goes on, and tells every such host in one summary at its end.
TEST(ConnectCommands, AClientThatCannotStartIsToldAndItsProfileRemoved) {
    for (bool followed : {false, true}) {
        SCOPED_TRACE(followed);
        Connect c;
        if (followed) c.follow();
        c.processes.startFails = true;
        c.hosts.setCellText(0, kColumnNote, gbk("机房"));
        c.hosts.selectRow(0);
        c.commands.connectHostChosen();
        ASSERT_EQ(c.dialogs.messageBoxes().size(), 1u);
        auto box = c.dialogs.messageBoxes()[0];
        EXPECT_EQ(box.text,
                  ClientFailureMessage({"127.0.0.0", gbk("机房"), ClientOutcome::CannotStart}));
        EXPECT_EQ(box.icon, Dialogs::Icon::Warning);
        EXPECT_EQ(c.files.removed, std::vector{c.builder.currentProfile()});
        EXPECT_TRUE(c.files.contents.empty());

        Connect batch;
        if (followed) batch.follow();
        batch.processes.startFails = true;
        for (int row : {1, 2, 3}) batch.hosts.selectRow(row);
        batch.commands.connectHostChosen();
        EXPECT_EQ(batch.processes.started.size(), 3u);
        auto trace = batch.dialogs.trace();
        ASSERT_EQ(trace.size(), 2u + 3u * 4u + 1u);
        EXPECT_EQ(trace[trace.size() - 2], "enable");
        const std::vector<ClientFailure> all = {{"127.0.0.1", "", ClientOutcome::CannotStart},
                                                {"127.0.0.2", "", ClientOutcome::CannotStart},
                                                {"127.0.0.3", "", ClientOutcome::CannotStart}};
        EXPECT_EQ(trace.back(), "box:" + ClientFailureSummary(all));
        EXPECT_EQ(batch.files.removed.size(), 3u);
        EXPECT_TRUE(batch.files.contents.empty());
    }
}

// The window follows its clients: one that ends having failed is told by
// host and reason once its end reaches the GUI thread; one whose session
// ran, or that close-all ended, says nothing.
TEST(ConnectCommands, AFollowedClientsFailureIsToldWhenItEnds) {
    Connect c;
    c.follow();
    const struct {
        std::optional<int> status;
        std::optional<ClientOutcome> told;
    } cases[] = {
        {kClientExitCannotReach, ClientOutcome::CannotReach},
        {kClientExitPasswordRefused, ClientOutcome::PasswordRefused},
        {kClientExitCertificateChanged, ClientOutcome::CertificateChanged},
        {kClientExitCannotStart, ClientOutcome::CannotStart},
        {1, ClientOutcome::Other},
        {0, std::nullopt},
        {std::nullopt, std::nullopt},  // ended by a signal
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.status.value_or(-1));
        c.dialogs.events.clear();
        c.hosts.clearSelection();
        c.hosts.selectRow(4);
        c.commands.connectHostChosen();
        ASSERT_FALSE(c.processes.watches.empty());
        std::thread ended(c.processes.watches.back(), k.status);  // the platform's thread
        ended.join();
        EXPECT_TRUE(c.dialogs.messageBoxes().empty()) << "told off the GUI thread";
        c.gui.runPending();
        if (!k.told) {
            EXPECT_TRUE(c.dialogs.messageBoxes().empty());
            continue;
        }
        ASSERT_EQ(c.dialogs.messageBoxes().size(), 1u);
        EXPECT_EQ(c.dialogs.messageBoxes()[0].text,
                  ClientFailureMessage({"127.0.0.4", "", *k.told}));
    }
    // The profiles of the clients started go at exit, once they are read.
    EXPECT_EQ(c.files.contents.size(), std::size(cases));
    c.now += ProfileCleanup::kReadWithin;
    EXPECT_EQ(c.cleanup.removeReadProfiles(), static_cast<int>(std::size(cases)));
    EXPECT_TRUE(c.files.contents.empty());
}

// Failures that come in while a batch runs are told together when it ends;
// one that comes in while a message is up is told after it.
TEST(ConnectCommands, FailuresDuringABatchAreToldInOneSummary) {
    Connect c;
    c.follow();
    for (int row : {0, 1, 2}) c.hosts.selectRow(row);
    c.dialogs.onWait = [&](int) {
        // Each client fails as soon as it starts.
        while (c.processes.watches.size() > 0 && c.processes.watches.front()) {
            auto watch = std::move(c.processes.watches.front());
            c.processes.watches.erase(c.processes.watches.begin());
            watch(kClientExitCannotReach);
        }
        c.gui.runPending();
    };
    c.commands.connectHostChosen();
    c.gui.runPending();
    ASSERT_EQ(c.dialogs.messageBoxes().size(), 1u);
    // The last client's end arrives after the batch: told on its own.
    std::vector<ClientFailure> first = {{"127.0.0.0", "", ClientOutcome::CannotReach},
                                        {"127.0.0.1", "", ClientOutcome::CannotReach}};
    EXPECT_EQ(c.dialogs.messageBoxes()[0].text, ClientFailureSummary(first));
    c.dialogs.onWait = nullptr;
    c.processes.watches.back()(kClientExitCannotReach);
    c.gui.runPending();
    ASSERT_EQ(c.dialogs.messageBoxes().size(), 2u);
    EXPECT_EQ(c.dialogs.messageBoxes()[1].text,
              ClientFailureMessage({"127.0.0.2", "", ClientOutcome::CannotReach}));
}

// Clients outlive the window: an end that comes after the commands are
// gone reaches nothing.
TEST(ConnectCommands, AClientEndingAfterTheCommandsAreGoneIsDropped) {
    FakeProcesses::ExitWatch watch;
    {
        auto c = std::make_unique<Connect>();
        c->follow();
        c->hosts.selectRow(0);
        c->commands.connectHostChosen();
        watch = c->processes.watches.at(0);
        watch(kClientExitCannotReach);
        EXPECT_EQ(c->gui.runPending(), 1);
        ASSERT_EQ(c->dialogs.messageBoxes().size(), 1u);
    }
    watch(kClientExitCannotReach);  // would post through a GUI thread that is gone
}

// A profile that could not be written is never replaced by whatever file
// holds its name: no client starts, the user is told once, and a batch
// ends there with the window enabled again.
TEST(ConnectCommands, AProfileNotWrittenStartsNoClient) {
    for (int selected : {1, 3}) {
        Connect c;
        c.files.failWrites = true;
        for (int row = 0; row < selected; ++row) c.hosts.selectRow(row);
        c.commands.connectHostChosen();
        EXPECT_TRUE(c.processes.started.empty()) << selected;
        ASSERT_EQ(c.dialogs.messageBoxes().size(), 1u) << selected;
        EXPECT_EQ(c.dialogs.messageBoxes()[0].text,
                  text(TextId::ProfileWriteFailed) + c.builder.CurrentProfilePath());
        EXPECT_TRUE(c.dialogs.mainWindowEnabled);
    }
}

// "退出程序" answered during a batch: the window is gone, and the clients
// still to come must not start in a burst behind it.
TEST(ConnectCommands, AnAbandonedBatchStartsNoFurtherClient) {
    Connect c;
    c.hosts.selectRow(1);
    c.hosts.selectRow(2);
    c.hosts.selectRow(3);
    int waits = 0;
    c.dialogs.onWait = [&](int) {
        if (++waits == 3) c.commands.abandonBatches();  // during the second row's first wait
    };
    c.commands.connectHostChosen();
    EXPECT_EQ(c.processes.started.size(), 1u);
    EXPECT_FALSE(c.dialogs.mainWindowEnabled);  // the window is gone; nothing enables it
    c.commands.connectHostChosen();
    EXPECT_EQ(c.processes.started.size(), 1u);
}

TEST(ConnectCommands, ConnectAllAsksThenConnectsEveryRow) {
    Connect c(3);
    c.dialogs.answers = {Dialogs::Answer::Yes};
    c.commands.connectAllChosen();
    auto t = c.dialogs.trace();
    ASSERT_EQ(t.size(), 2u + 1u + 3u * 4u + 1u);
    EXPECT_EQ(t[0], "wait:10");
    EXPECT_EQ(t[1], "box:" + text(TextId::AskConnectAll));
    EXPECT_EQ(t[2], "disable");
    EXPECT_EQ(t[4], "build:u0");
    EXPECT_EQ(t[8], "build:u1");
    EXPECT_EQ(t[12], "build:u2");
    EXPECT_EQ(t.back(), "enable");
    auto box = c.dialogs.messageBoxes().at(0);
    EXPECT_EQ(box.icon, Dialogs::Icon::Information);
    EXPECT_EQ(box.buttons, Dialogs::Buttons::YesNo);
}

TEST(ConnectCommands, ConnectAllCountsRowsAfterTheAnswer) {
    Connect c(1);
    c.dialogs.answers = {Dialogs::Answer::Yes};
    // A row added while the question is up (a timer tick) is connected too.
    c.dialogs.onWait = [&](int) {
        if (c.hosts.rowCount() == 1) c.hosts.setCellText(c.hosts.appendRow(), kColumnUser, "late");
    };
    c.commands.connectAllChosen();
    EXPECT_EQ(c.processes.started.size(), 2u);
}

TEST(ConnectCommands, ConnectAllAnsweredOtherwiseDoesNothing) {
    for (auto answer : {Dialogs::Answer::No, Dialogs::Answer::Closed}) {
        Connect c;
        c.dialogs.answers = {answer};
        c.commands.connectAllChosen();
        EXPECT_EQ(c.dialogs.trace(), (Strings{"wait:10", "box:" + text(TextId::AskConnectAll)}));
        EXPECT_TRUE(c.processes.started.empty());
    }
}

TEST(ConnectCommands, ConnectAllOnAnEmptyListStillTogglesTheWindow) {
    Connect c(0);
    c.dialogs.answers = {Dialogs::Answer::Yes};
    c.commands.connectAllChosen();
    EXPECT_EQ(c.dialogs.trace(),
              (Strings{"wait:10", "box:" + text(TextId::AskConnectAll), "disable", "enable"}));
}

TEST(ConnectCommands, SessionSwitchEndsTheCommandLine) {
    Connect c;
    c.settings.sessionSwitch = "Admin";
    c.hosts.selectRow(0);
    c.commands.connectHostChosen();
    ASSERT_EQ(c.processes.started.size(), 1u);
    EXPECT_EQ(c.processes.started[0], "mstsc.exe " + c.builder.CurrentProfilePath() + " /Admin");
}

TEST(ClientFailureText, NamesHostAndReasonAndCapsTheSummary) {
    EXPECT_EQ(ClientFailureMessage({"srv:3390", gbk("机房"), ClientOutcome::CertificateChanged}),
              text(TextId::ClientFailedHost) + "srv:3390" + gbk("（机房）") + "\r\n" +
                  text(TextId::ClientCertificateChanged) + "korvanctl forget-cert srv:3390");
    std::vector<ClientFailure> many;
    for (int i = 0; i < 25; ++i)
        many.push_back({"127.0.0." + std::to_string(i), "", ClientOutcome::PasswordRefused});
    std::string summary = ClientFailureSummary(many);
    EXPECT_TRUE(summary.starts_with(text(TextId::ClientFailedSummary) + "\r\n127.0.0.0" +
                                    text(TextId::ClientReasonSeparator) +
                                    text(TextId::ClientPasswordRefused)));
    EXPECT_NE(summary.find("127.0.0.19"), std::string::npos);
    EXPECT_EQ(summary.find("127.0.0.20"), std::string::npos);
    EXPECT_TRUE(summary.ends_with(text(TextId::ClientMoreFailedPrefix) + "5" +
                                  text(TextId::ClientMoreFailedSuffix)));
}

TEST(RdpCommandLine, QuotesOnlyAPathWithABlank) {
    EXPECT_EQ(RdpCommandLine("C:\\Temp\\Korvan_qTfA6028.KV", "console"),
              "mstsc.exe C:\\Temp\\Korvan_qTfA6028.KV /console");
    EXPECT_EQ(RdpCommandLine("C:\\Users\\Jo Smith\\Temp\\Korvan_qTfA6028.KV", "Admin"),
              "mstsc.exe \"C:\\Users\\Jo Smith\\Temp\\Korvan_qTfA6028.KV\" /Admin");
    EXPECT_EQ(RdpCommandLine(gbk("C:\\用户\\Korvan_a.KV"), "Console"),
              gbk("mstsc.exe C:\\用户\\Korvan_a.KV /Console"));
}

TEST(ConnectCommands, TemporaryDirectoryWithABlankIsQuoted) {
    Connect c;
    c.places.temp = "/home/jo smith/tmp";
    c.hosts.selectRow(0);
    c.commands.connectHostChosen();
    ASSERT_EQ(c.processes.started.size(), 1u);
    EXPECT_EQ(c.processes.started[0],
              "mstsc.exe \"" + c.builder.CurrentProfilePath() + "\" /console");
    EXPECT_EQ(c.builder.currentProfile().parent_path(), c.places.temp);
}

}  // namespace
}  // namespace korvan
