#include "core/app/app_shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "core/base/gbk.h"
#include "core/base/texts.h"
#include "core/store/remote_db_document.h"
#include "core/store/text_cipher.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_files.h"

namespace korvan {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::FakeDialogs;
using testing::FakeFiles;
using ::testing::Not;
using Event = FakeDialogs::Event;

const std::filesystem::path kDb = "/apps/Remote.db";
const std::string kExe = "Korvan3389.exe";

// The window, the monitor, the timers and the process list write into the
// dialogs' log, so that one trace shows the order across all of them.
struct Recorder : ShellWindow, ShellMonitor, Timers, Processes, Effects {
    explicit Recorder(FakeDialogs& events) : log(events) {}

    void createColumns() override { log.note("columns"); }
    void showWindowAndList() override { log.note("show"); }
    State windowState() override { return state; }
    void setWindowState(State s) override {
        state = s;
        log.note(s == State::Normal ? "state:normal" : "state:other");
    }
    void setWindowVisible(bool visible) override { log.note(visible ? "visible" : "hidden"); }
    void activate() override { log.note("activate"); }
    void bringToFront() override { log.note("front"); }

    void applySkin() override { log.note("skin"); }
    void removeSkin() override { log.note("classic"); }
    void attachBanner() override { log.note("banner"); }

    void colourLoadedNote(int row) override { log.note("colour:" + std::to_string(row)); }
    void markCheckerIdle() override { log.note("idle"); }
    void stopChecker() override { log.note("stop"); }

    void setPeriod(Id timer, int ms) override {
        periods[timer] = ms;
        log.note((timer == Id::OnlineCheck ? "online:" : "window:") + std::to_string(ms));
    }
    int period(Id timer) const override {
        auto it = periods.find(timer);
        return it == periods.end() ? 0 : it->second;
    }

    std::vector<ProcessEntry> list() override { return running; }
    Result<void> start(std::string_view) override { return {}; }
    bool kill(uint32_t) override { return false; }

    FakeDialogs& log;
    State state = State::Normal;
    std::map<Id, int> periods;
    std::vector<ProcessEntry> running{{"explorer.exe", 4}, {kExe, 100}};
};

class AppShellTest : public ::testing::Test {
protected:
    // Writes a Remote.db holding these settings and hosts, as a save would.
    void storeFile(const std::string& startupAuth, const std::string& password, int hostCount,
                   const std::string& skin = {}) {
        SessionSettings s;
        s.applyDefaults();
        s.startupAuth = startupAuth;
        s.startupPassword = password;
        s.skin = skin;
        HostList list;
        for (int i = 0; i < hostCount; ++i) {
            int row = list.appendRow();
            list.setCellText(row, kColumnNote, gbk("主机") + std::to_string(i));
            list.setCellText(row, kColumnAddress, "127.0.0." + std::to_string(i));
            list.setCellText(row, kColumnUser, "administrator");
            list.setCellText(row, kColumnPassword, "pw");
        }
        FakeFiles scratch;
        ConfigStore writer(scratch, kDb);
        ASSERT_TRUE(writer.save(s, list).ok());
        files.contents[kDb] = scratch.contents[kDb];
    }

    AppShell& shell() {
        if (!made) {
            if (!store) store.emplace(files, kDb, limits);
            made.emplace(AppShell::Ports{dialogs, recorder, recorder, recorder, recorder}, *store,
                         settings, hosts, kExe, "/home/u/Desktop/");
        }
        return *made;
    }

    FakeDialogs dialogs;
    Recorder recorder{dialogs};
    FakeFiles files;
    StoreLimits limits;
    std::optional<ConfigStore> store;
    SessionSettings settings;
    HostList hosts;
    std::optional<AppShell> made;
};

std::string box(TextId id) { return "box:" + text(id); }

TEST_F(AppShellTest, SetUpRunsItsStepsInOrder) {
    storeFile("0", "", 2);
    EXPECT_EQ(shell().setUp(), StartupOutcome::Ready);
    EXPECT_THAT(dialogs.trace(), ElementsAre("columns", "colour:0", "colour:1", "show", "idle",
                                             "online:100", "window:100"));
    ASSERT_EQ(hosts.rowCount(), 2);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(hosts.cellText(row, kColumnStatus), text(TextId::StatusChecking));
    EXPECT_TRUE(shell().startupComplete());
    EXPECT_FALSE(hosts.sortMode());
}

TEST_F(AppShellTest, SkinGoesOnFirstAndOffOnlyForTheClassicLook) {
    struct Case {
        std::string skin;
        bool classic;
    };
    const Case cases[] = {
        {"", false},         {"Win8", false},
        {gbk("经典"), true}, {"经典", false},  // byte for byte: the UTF-8 spelling is another text
        {"anything", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin);
        dialogs = FakeDialogs();
        files.contents.clear();
        hosts.deleteAll();
        settings = SessionSettings();
        made.reset();
        storeFile("0", "", 1, c.skin);
        shell().setEffects(&recorder);
        EXPECT_EQ(shell().setUp(), StartupOutcome::Ready);
        std::vector<std::string> expected{"skin", "columns", "colour:0", "show"};
        if (c.classic) expected.push_back("classic");
        expected.insert(expected.end(), {"banner", "idle", "online:100", "window:100"});
        EXPECT_EQ(dialogs.trace(), expected);
    }
}

TEST_F(AppShellTest, RefusedStartsKeepTheSkinAndAttachNoBanner) {
    // The password prompt and the "already running" message wear the skin;
    // the classic setting is never applied when the start is refused.
    storeFile("1", "secret", 0, gbk("经典"));
    dialogs.maskedAnswers.push_back(std::string("wrong"));
    shell().setEffects(&recorder);
    EXPECT_EQ(shell().setUp(), StartupOutcome::WrongPassword);
    auto trace = dialogs.trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "skin");
    EXPECT_THAT(trace, Not(Contains("classic")));
    EXPECT_THAT(trace, Not(Contains("banner")));

    dialogs = FakeDialogs();
    made.reset();
    recorder.running.push_back({kExe, 200});
    shell().setEffects(&recorder);
    EXPECT_EQ(shell().setUp(), StartupOutcome::AlreadyRunning);
    trace = dialogs.trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "skin");
    EXPECT_THAT(trace, Not(Contains("banner")));
}

TEST_F(AppShellTest, NoFileGivesDefaultsAndAnEmptyList) {
    EXPECT_EQ(shell().setUp(), StartupOutcome::Ready);
    EXPECT_EQ(hosts.rowCount(), 0);
    EXPECT_EQ(settings.desktopWidth, "1024");
    EXPECT_EQ(settings.sessionSwitch, "console");
    EXPECT_EQ(settings.startupAuth, "0");
    EXPECT_TRUE(settings.skin.empty());
    EXPECT_TRUE(dialogs.messageBoxes().empty());
    EXPECT_TRUE(files.written.empty());
}

TEST_F(AppShellTest, SecondCopyIsRefusedOnlyByExactName) {
    struct Case {
        std::vector<ProcessEntry> running;
        bool refused;
    };
    const Case cases[] = {
        {{{kExe, 1}}, false},                                   // only this copy
        {{{kExe, 1}, {kExe, 2}}, true},                         // another one runs
        {{{"korvan3389.exe", 1}, {kExe, 2}}, false},            // letter case differs
        {{{"Korvan3389 - copy.exe", 1}, {kExe, 2}}, false},     // renamed copy
        {{{kExe, 1}, {kExe, 2, {"someone else", ""}}}, false},  // another user's copy
        {{}, false},                                            // no snapshot
    };
    for (const auto& c : cases) {
        FakeDialogs log;
        Recorder rec{log};
        rec.running = c.running;
        HostList list;
        SessionSettings s;
        FakeFiles f;
        ConfigStore cs{f, kDb};
        AppShell app({log, rec, rec, rec, rec}, cs, s, list, kExe, {});
        auto outcome = app.setUp();
        if (c.refused) {
            EXPECT_EQ(outcome, StartupOutcome::AlreadyRunning);
            // Nothing touched before the message: no column, no defaults.
            EXPECT_THAT(log.trace(), ElementsAre(box(TextId::AlreadyRunning)));
            EXPECT_EQ(log.messageBoxes()[0].icon, Dialogs::Icon::Information);
            EXPECT_TRUE(s.desktopWidth.empty());
        } else {
            EXPECT_EQ(outcome, StartupOutcome::Ready) << c.running.size();
        }
    }
}

TEST_F(AppShellTest, WrongStartupPasswordStopsBeforeTimersAndSaves) {
    storeFile("1", "secret", 1);
    const std::string before = files.contents[kDb];
    dialogs.maskedAnswers.push_back(std::string("guess"));
    EXPECT_EQ(shell().setUp(), StartupOutcome::WrongPassword);
    auto asked = dialogs.ofKind(Event::Kind::MaskedText);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, text(TextId::StartupPasswordPrompt));
    EXPECT_EQ(asked[0].text, text(TextId::StartupPasswordPrompt));
    auto boxes = dialogs.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text(TextId::WrongPassword));
    EXPECT_EQ(boxes[0].icon, Dialogs::Icon::None);
    EXPECT_EQ(recorder.period(Timers::Id::OnlineCheck), 0);
    EXPECT_EQ(recorder.period(Timers::Id::WindowState), 0);
    EXPECT_FALSE(shell().startupComplete());
    EXPECT_TRUE(files.written.empty());
    EXPECT_EQ(files.contents[kDb], before);
}

TEST_F(AppShellTest, StartupPasswordAccepted) {
    struct Case {
        std::string stored;
        std::optional<std::string> typed;
    };
    const Case cases[] = {
        {"secret", std::string("secret")},
        {"", std::string("")},  // empty password, OK pressed
        {"", std::nullopt},     // empty password, cancelled
    };
    for (const auto& c : cases) {
        storeFile("1", c.stored, 1);
        FakeDialogs log;
        Recorder rec{log};
        HostList list;
        SessionSettings s;
        ConfigStore cs{files, kDb};
        AppShell app({log, rec, rec, rec, rec}, cs, s, list, kExe, {});
        log.maskedAnswers.push_back(c.typed);
        EXPECT_EQ(app.setUp(), StartupOutcome::Ready);
        EXPECT_THAT(log.trace(),
                    ElementsAre("columns", "colour:0", "ask:" + text(TextId::StartupPasswordPrompt),
                                "show", "show", "idle", "online:100", "window:100"));
    }
}

TEST_F(AppShellTest, CloseBoxSavesBeforeAskingAndNoKeepsTheWindow) {
    shell().setUp();
    int row = hosts.appendRow();
    hosts.setCellText(row, kColumnAddress, "10.1.1.1");
    hosts.setCellText(row, kColumnUser, "admin");
    dialogs.events.clear();
    dialogs.answers.push_back(Dialogs::Answer::No);

    EXPECT_FALSE(shell().mayClose());
    EXPECT_THAT(dialogs.trace(), ElementsAre("wait:20", box(TextId::AskExit)));
    auto ask = dialogs.messageBoxes()[0];
    EXPECT_EQ(ask.icon, Dialogs::Icon::Information);
    EXPECT_EQ(ask.buttons, Dialogs::Buttons::YesNo);
    EXPECT_EQ(ask.owner, Dialogs::Owner::MainWindow);
    ASSERT_EQ(files.written.size(), 1u);

    HostList reloaded;
    SessionSettings s;
    ConfigStore{files, kDb}.load(s, reloaded);
    ASSERT_EQ(reloaded.rowCount(), 1);
    EXPECT_EQ(reloaded.cellText(0, kColumnAddress), "10.1.1.1");
}

TEST_F(AppShellTest, CloseBoxYesStopsTheChecker) {
    shell().setUp();
    dialogs.events.clear();
    dialogs.answers.push_back(Dialogs::Answer::Yes);
    EXPECT_TRUE(shell().mayClose());
    EXPECT_THAT(dialogs.trace(), ElementsAre("wait:20", box(TextId::AskExit), "stop", "wait:20"));
}

TEST_F(AppShellTest, CloseBoxWarnsOfAFailedSaveBeforeTheQuestion) {
    shell().setUp();
    dialogs.events.clear();
    files.failWritesFrom = 0;
    dialogs.answers.push_back(Dialogs::Answer::Ok);
    dialogs.answers.push_back(Dialogs::Answer::No);
    EXPECT_FALSE(shell().mayClose());
    auto boxes = dialogs.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, text(TextId::SaveFailedOnClose) + "/apps/Remote.db");
    EXPECT_EQ(boxes[0].icon, Dialogs::Icon::Warning);
    EXPECT_EQ(boxes[1].text, text(TextId::AskExit));
}

TEST_F(AppShellTest, ExitCommandSavesWhatChangedThenAsksWithoutOwner) {
    storeFile("0", "", 2);
    shell().setUp();
    dialogs.events.clear();
    // Nothing changed since the load: only the question, nothing written.
    dialogs.answers = {Dialogs::Answer::No};
    EXPECT_FALSE(shell().confirmExit());
    EXPECT_TRUE(files.written.empty());
    EXPECT_THAT(dialogs.trace(), ElementsAre(box(TextId::AskExit)));
    auto boxes = dialogs.messageBoxes();
    EXPECT_EQ(boxes[0].owner, Dialogs::Owner::None);
    EXPECT_EQ(boxes[0].buttons, Dialogs::Buttons::YesNo);

    // A host added: saved before the question, whatever the answer.
    int row = hosts.appendRow();
    hosts.setCellText(row, kColumnAddress, "127.0.0.77");
    hosts.setCellText(row, kColumnUser, "admin");
    dialogs.events.clear();
    dialogs.answers = {Dialogs::Answer::No};
    EXPECT_FALSE(shell().confirmExit());
    EXPECT_EQ(files.written.size(), 1u);
    HostList reloaded;
    SessionSettings s;
    ConfigStore{files, kDb}.load(s, reloaded);
    ASSERT_EQ(reloaded.rowCount(), 3);
    EXPECT_EQ(reloaded.cellText(2, kColumnAddress), "127.0.0.77");
    EXPECT_THAT(dialogs.trace(), ElementsAre("wait:20", box(TextId::AskExit)));

    // Saved is unchanged; a setting changed is a change, and a save that
    // fails is told before the question, so that No keeps the window.
    files.written.clear();
    dialogs.answers = {Dialogs::Answer::Yes};
    EXPECT_TRUE(shell().confirmExit());
    EXPECT_TRUE(files.written.empty());
    settings.desktopWidth = "800";
    files.failWritesFrom = 0;
    dialogs.events.clear();
    dialogs.answers = {Dialogs::Answer::Ok, Dialogs::Answer::No};
    EXPECT_FALSE(shell().confirmExit());
    boxes = dialogs.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, text(TextId::SaveFailedOnClose) + "/apps/Remote.db");
    EXPECT_EQ(boxes[1].text, text(TextId::AskExit));
    EXPECT_TRUE(shell().hasUnsavedChanges());
}

TEST_F(AppShellTest, SaveNowCountsTheRowsItLeavesOut) {
    shell().setUp();
    const char* rows[][2] = {{"127.0.0.5", "u"}, {"", "u"}, {" ", "u"}, {"127.0.0.6", " "}};
    for (const auto& r : rows) {
        int row = hosts.appendRow();
        hosts.setCellText(row, kColumnAddress, r[0]);
        hosts.setCellText(row, kColumnUser, r[1]);
    }
    dialogs.events.clear();
    shell().saveNow();
    // Every row but the first is left out; with them gone, nothing is.
    hosts.deleteRows(std::vector<int>{1, 2, 3});
    shell().saveNow();
    auto boxes = dialogs.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, text(TextId::SaveSucceeded) + text(TextId::SaveLeftOutPrefix) + "3" +
                                 text(TextId::SaveLeftOutSuffix));
    EXPECT_EQ(boxes[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(boxes[1].text, text(TextId::SaveSucceeded));
}

TEST_F(AppShellTest, SaveNowReportsSuccessOrTheFileThatFailed) {
    shell().setUp();
    dialogs.events.clear();
    shell().saveNow();
    files.failWritesFrom = 0;
    shell().saveNow();
    auto boxes = dialogs.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, text(TextId::SaveSucceeded));
    EXPECT_EQ(boxes[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(boxes[1].text, text(TextId::SaveFailed) + "/apps/Remote.db");
    EXPECT_EQ(boxes[1].icon, Dialogs::Icon::Warning);
    EXPECT_EQ(boxes[1].buttons, Dialogs::Buttons::Ok);
}

TEST_F(AppShellTest, SessionEndSavesWithoutAsking) {
    shell().setUp();
    int row = hosts.appendRow();
    hosts.setCellText(row, kColumnAddress, "10.2.2.2");
    hosts.setCellText(row, kColumnUser, "admin");
    dialogs.events.clear();
    shell().sessionEnding();
    EXPECT_TRUE(dialogs.events.empty());
    HostList reloaded;
    SessionSettings s;
    ConfigStore{files, kDb}.load(s, reloaded);
    ASSERT_EQ(reloaded.rowCount(), 1);
    EXPECT_EQ(reloaded.cellText(0, kColumnAddress), "10.2.2.2");

    // Told again (asked, then told): only a change since is written.
    shell().sessionEnding();
    EXPECT_EQ(files.written.size(), 1u);
    hosts.setCellText(row, kColumnUser, "root");
    shell().sessionEnding();
    EXPECT_EQ(files.written.size(), 2u);
}

TEST_F(AppShellTest, WindowStateTickWaitsWhileSorting) {
    shell().setUp();
    dialogs.events.clear();
    hosts.setSortMode(true);
    shell().windowStateTick();
    EXPECT_TRUE(dialogs.trace().empty());
    EXPECT_EQ(recorder.period(Timers::Id::WindowState), 100);
    hosts.setSortMode(false);
    shell().windowStateTick();
    EXPECT_THAT(dialogs.trace(), ElementsAre("show", "window:0"));
}

TEST_F(AppShellTest, TrayRestoresAMinimisedWindow) {
    shell().setUp();
    dialogs.events.clear();
    recorder.state = ShellWindow::State::Normal;
    shell().positionChanged();
    shell().restoreFromTray();
    recorder.state = ShellWindow::State::Minimised;
    shell().positionChanged();
    shell().restoreFromTray();
    EXPECT_THAT(dialogs.trace(),
                ElementsAre("front", "hidden", "visible", "state:normal", "front"));
    dialogs.events.clear();
    shell().showProgram();
    EXPECT_THAT(dialogs.trace(), ElementsAre("visible", "state:normal", "activate"));
}

TEST_F(AppShellTest, AFileThatCannotBeReadIsToldOfOnceWithWhereItsCopyGoes) {
    struct Case {
        const char* name;
        std::function<void(FakeFiles&)> prepare;
        std::string message;
    } cases[] = {
        {"damaged", [](FakeFiles& f) { f.contents[kDb] = "0A,zz,not ours"; },
         text(TextId::DatabaseDamaged) + "/apps/Remote.db.bad"},
        {"damaged, a copy there already",
         [](FakeFiles& f) {
             f.contents[kDb] = "0A,zz,not ours";
             f.contents["/apps/Remote.db.bad"] = "older";
         },
         text(TextId::DatabaseDamaged) + "/apps/Remote.db.bad2"},
        {"unreadable",
         [](FakeFiles& f) {
             f.contents[kDb] = "x";
             f.unreadable.push_back(kDb);
         },
         text(TextId::DatabaseUnreadable) + "/apps/Remote.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDialogs log;
        Recorder window{log};
        FakeFiles disk;
        c.prepare(disk);
        ConfigStore db(disk, kDb);
        SessionSettings s;
        HostList list;
        AppShell app(AppShell::Ports{log, window, window, window, window}, db, s, list, kExe, "/");
        EXPECT_EQ(app.setUp(), StartupOutcome::Ready);
        auto boxes = log.messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].icon, Dialogs::Icon::Warning);
        EXPECT_EQ(list.rowCount(), 0);
    }
}

TEST_F(AppShellTest, RowsAnOlderVersionChangedLeaveTheirAccountAndItIsToldOnce) {
    // Two rows of one account; an older version changed the second's
    // password and kept the account's elements.
    SessionSettings s;
    s.applyDefaults();
    HostList list;
    for (int i = 0; i < 2; ++i) {
        int row = list.appendRow();
        list.setCellText(row, kColumnNote, "n");
        list.setCellText(row, kColumnAddress, "127.0.0." + std::to_string(i + 1));
    }
    ASSERT_EQ(list.accounts().add({"ops", "CORP\\ops", "pw", std::nullopt}), std::nullopt);
    ASSERT_EQ(list.accounts().assign("ops", std::vector<int>{0, 1}, list), std::nullopt);
    std::string document = RemoteDbDocument::text(s, list);
    const std::string from = "<password2>pw</password2>";
    ASSERT_NE(document.find(from), std::string::npos);
    document.replace(document.find(from), from.size(), "<password2>changed</password2>");
    files.contents[kDb] = TextCipher::encipher(document, ConfigStore::kKey);

    ASSERT_EQ(shell().setUp(), StartupOutcome::Ready);
    auto boxes = dialogs.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "1" + text(TextId::AccountDetachedMiddle) + "ops");
    EXPECT_EQ(hosts.accountOf(0), "ops");
    EXPECT_EQ(hosts.accountOf(1), "");
    EXPECT_EQ(hosts.cellText(1, kColumnPassword), "changed");
    // The list counts as changed, so that the close box saves it and the
    // next start has nothing to tell.
    EXPECT_TRUE(shell().hasUnsavedChanges());
}

TEST_F(AppShellTest, ASaveOverAnotherWritersChangeGoesBesideAndSaysSo) {
    storeFile("0", "", 1);
    shell().setUp();
    int row = hosts.appendRow();
    hosts.setCellText(row, kColumnAddress, "127.3.3.3");
    hosts.setCellText(row, kColumnUser, "admin");
    storeFile("0", "", 2);  // another program's save meanwhile
    const std::string theirs = files.contents.at(kDb);
    dialogs.events.clear();
    dialogs.answers = {Dialogs::Answer::Ok, Dialogs::Answer::No, Dialogs::Answer::Ok};

    EXPECT_FALSE(shell().mayClose());
    const std::string said = box(TextId::SavedBeside) + "/apps/Remote.db.conflict";
    EXPECT_THAT(dialogs.trace(), ElementsAre(said, "wait:20", box(TextId::AskExit)));
    EXPECT_EQ(files.contents.at(kDb), theirs);
    HostList copy;
    SessionSettings s;
    ASSERT_TRUE(ConfigStore(files, "/apps/Remote.db.conflict").load(s, copy).documentRead);
    ASSERT_EQ(copy.rowCount(), 2);
    EXPECT_EQ(copy.cellText(1, kColumnAddress), "127.3.3.3");

    // "立即保存" says the same instead of success, and the file stays theirs.
    dialogs.events.clear();
    shell().saveNow();
    EXPECT_THAT(dialogs.trace(), ElementsAre(said));
    EXPECT_EQ(files.contents.at(kDb), theirs);
}

TEST_F(AppShellTest, EveryStartNamesTheConflictCopiesAndHowToTakeThemBack) {
    storeFile("0", "", 1);
    shell().setUp();
    hosts.setCellText(hosts.appendRow(), kColumnAddress, "127.3.3.3");
    storeFile("0", "", 2);  // another program's save meanwhile
    shell().saveNow();
    ASSERT_TRUE(files.contents.count("/apps/Remote.db.conflict"));

    auto start = [&] {
        made.reset();
        store.reset();
        hosts = HostList();
        dialogs.events.clear();
        EXPECT_EQ(shell().setUp(), StartupOutcome::Ready);
        return dialogs.messageBoxes();
    };
    auto boxes = start();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text(TextId::ConflictCopiesFound) + "/apps/Remote.db.conflict\r\n" +
                                 text(TextId::ConflictCopiesHowTo));
    EXPECT_EQ(boxes[0].owner, Dialogs::Owner::None);

    // The second conflict takes the next name, and both are named.
    hosts.setCellText(hosts.appendRow(), kColumnAddress, "127.4.4.4");
    storeFile("0", "", 3);
    shell().saveNow();
    boxes = start();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text(TextId::ConflictCopiesFound) +
                                 "/apps/Remote.db.conflict\r\n/apps/Remote.db.conflict2\r\n" +
                                 text(TextId::ConflictCopiesHowTo));

    // Once the copies are gone, nothing is said.
    files.contents.erase("/apps/Remote.db.conflict");
    files.contents.erase("/apps/Remote.db.conflict2");
    EXPECT_TRUE(start().empty());
}

TEST_F(AppShellTest, ALinkToAFileOfAnotherKindIsRefusedAndLeftAsItIs) {
    const std::string passwd = "root:x:0:0:root:/root:/bin/bash\n";
    files.contents[kDb] = passwd;
    files.links.push_back(kDb);
    EXPECT_EQ(shell().setUp(), StartupOutcome::Refused);
    auto boxes = dialogs.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text(TextId::DatabaseNotOurs) + "/apps/Remote.db");
    EXPECT_EQ(boxes[0].icon, Dialogs::Icon::Warning);
    EXPECT_FALSE(shell().startupComplete());
    EXPECT_EQ(recorder.period(Timers::Id::OnlineCheck), 0);
    EXPECT_FALSE(store->save(settings, hosts));
    EXPECT_EQ(files.contents.at(kDb), passwd);
    EXPECT_TRUE(files.written.empty());
    EXPECT_EQ(files.locksTaken, 0);
}

TEST_F(AppShellTest, ACopyThatCouldNotBeProtectedLikeTheFileSaysSoAndKeepsTheWindow) {
    storeFile("0", "", 1);
    shell().setUp();
    hosts.setCellText(hosts.appendRow(), kColumnAddress, "127.3.3.3");
    {
        // korvanctl protects the file while the window has it open.
        ConfigStore other(files, kDb);
        ASSERT_TRUE(other.lock());
        SessionSettings s;
        HostList h;
        other.load(s, h);
        ASSERT_TRUE(other.saveProtected(s, h, "pw", KdfParams{1, 8}));
    }
    const std::string theirs = files.contents.at(kDb);
    store->setCopyKeyRequest([](std::string_view) -> Result<FileKey> {
        return makeError(ErrorCode::WrongPassword, "");
    });
    dialogs.events.clear();
    dialogs.answers = {Dialogs::Answer::Ok, Dialogs::Answer::No};
    EXPECT_FALSE(shell().mayClose());
    auto boxes = dialogs.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, text(TextId::ConflictCopyNeedsPassword) + "/apps/Remote.db\r\n" +
                                 text(TextId::SaveLostOnExit));
    EXPECT_EQ(files.contents.at(kDb), theirs);
    EXPECT_FALSE(files.contents.count("/apps/Remote.db.conflict"));
}

TEST_F(AppShellTest, SavesRefusedForSizeOrABusyLockSayWhyAndKeepTheFile) {
    storeFile("0", "", 1);
    const std::string old = files.contents.at(kDb);
    limits = {1024, 0};
    shell().setUp();
    for (int i = 0; i < 50; ++i) {
        int row = hosts.appendRow();
        hosts.setCellText(row, kColumnAddress, "10.4.4." + std::to_string(i));
        hosts.setCellText(row, kColumnUser, "admin");
    }
    dialogs.events.clear();
    shell().saveNow();
    files.busyLockTries = -1;
    hosts.deleteAll();
    shell().saveNow();
    dialogs.answers = {Dialogs::Answer::Ok, Dialogs::Answer::No};
    EXPECT_FALSE(shell().mayClose());

    auto boxes = dialogs.messageBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, text(TextId::SaveTooLarge) + "/apps/Remote.db");
    EXPECT_EQ(boxes[1].text, text(TextId::SaveBusy) + "/apps/Remote.db");
    EXPECT_EQ(boxes[2].text,
              text(TextId::SaveBusy) + "/apps/Remote.db\r\n" + text(TextId::SaveLostOnExit));
    EXPECT_EQ(boxes[3].text, text(TextId::AskExit));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(boxes[i].icon, Dialogs::Icon::Warning);
    EXPECT_EQ(files.contents.at(kDb), old);
}

}  // namespace
}  // namespace korvan
