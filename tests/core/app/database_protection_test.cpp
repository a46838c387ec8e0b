/*
 * Exercises database protection end to end through an AppSession built entirely on fakes. Computer
 * holds what survives between runs, the files and the key vault. ProgramRun builds a fresh session
 * over that computer, so several runs in one test share only disk and vault. The ProtectedDb
 * fixture uses a first run to fill two hosts, set "legacy" as the start-up password and protect
 * the file with "s3cret". Each test queues dialog answers before a command, then compares the
 * dialogs' trace and the file that results.
 */
#include "core/app/database_protection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/app/app_session.h"
#include "core/base/gbk.h"
#include "core/base/texts.h"
#include "core/store/sealed_envelope.h"
#include "fakes/fake_command_runner.h"
#include "fakes/fake_connector.h"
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

using namespace korvan::testing;
using Strings = std::vector<std::string>;
using Answer = Dialogs::Answer;

// The key under which FakeFiles holds the database, and the path every session is told to open and
// save.
const std::filesystem::path kDb = "/opt/k/Remote.db";
// Handed to every session as the KdfParams of its SessionOptions.
constexpr KdfParams kQuick{1, 8};

// What outlives one run of the program: the disk and the computer's vault.
struct Computer {
    FakeFiles files;
    FakeKeyVault vault;
    // operator[] inserts an empty entry when the file is absent, so tests that expect an empty
    // disk never call db(). The result is a reference that later saves change, which is why tests
    // copy it into a std::string before comparing.
    const std::string& db() { return files.contents[kDb]; }
};

// One run of the program on the computer.
struct ProgramRun {
    // Keeps a reference to the Computer, which must outlive the run.
    explicit ProgramRun(Computer& pc) : computer(pc) {}

    Computer& computer;
    FakeDialogs dialogs;
    FakeTimers timers;
    FakeGuiThread gui;
    // dialogs is declared above, so the pointer refers to a member that already exists.
    FakeWindowControls controls{&dialogs};
    FakeFilePicker picker;
    FakeSessionWindow window;
    FakePlaces places;
    FakeProcesses processes;
    FakeRegistry registry;
    FakeProtection protection;
    FakeCycleCounter counter;
    FakeConnector connector;
    FakeGcmCipher cipher;
    FakeCommandRunner commands;
    // Declared after every fake because members are built in declaration order, and the session
    // takes references to all of them.
    AppSession session{
        SessionPorts{dialogs,
                     timers,
                     gui,
                     controls,
                     picker,
                     window,
                     {computer.files, places, processes, registry, protection, counter, connector,
                      computer.vault, cipher, commands}},
        SessionOptions{kDb, "Korvan3389.exe", "/home/user/Desktop/", ImportLineEnds::CrLf, kQuick}};

    // Puts the program's own name in the process list, matching the executable name in
    // SessionOptions. It queues the typed start-up answers, then clears the events so later traces
    // show only what follows start-up. Tests that check the start-up prompts call setUp directly
    // instead.
    StartupOutcome start(std::vector<std::optional<std::string>> typed = {}) {
        processes.running = {{"Korvan3389.exe", 7}};
        dialogs.maskedAnswers.assign(typed.begin(), typed.end());
        StartupOutcome outcome = session.setUp();
        dialogs.events.clear();
        return outcome;
    }
    // Protects with `password`, answering every question.
    void protect(const std::string& password) {
        // One answer for the new password and one for its repeat, then a Yes for the warning box,
        // as the fixture's trace shows.
        dialogs.maskedAnswers = {password, password};
        dialogs.answers = {Answer::Yes};
        session.run(Command::ProtectDatabase);
    }
    // Checks count first, so a command that was never marked reads as false without adding an
    // entry.
    bool marked(Command command) { return window.marks.count(command) && window.marks[command]; }
};

// Builds a trace entry as the fake dialogs record it: "box:" for a message, "ask:" for a masked
// prompt.
std::string box(TextId id) { return "box:" + text(id); }
std::string ask(TextId id) { return "ask:" + text(id); }

// A computer whose Remote.db holds two hosts and a start-up password of
// the old kind, then protected by "s3cret".
struct ProtectedDb : ::testing::Test {
    Computer pc;
    void SetUp() override {
        ProgramRun first(pc);
        // A first start on an empty computer needs no password.
        ASSERT_EQ(first.start(), StartupOutcome::Ready);
        WriteHostRow(first.session.hosts(), first.session.hosts().appendRow(),
                     {"alpha", "127.0.0.2", "admin", "pw-alpha"});
        WriteHostRow(first.session.hosts(), first.session.hosts().appendRow(),
                     {"beta", "127.0.0.3", "root", "pw-beta"});
        // An old-kind start-up password is set before protecting, so later runs can show that
        // protection replaces its prompt but keeps the setting.
        first.session.setStartupPassword("legacy");
        // Clears the events from the call above, so the trace holds only the protection dialogs.
        first.dialogs.events.clear();
        first.protect("s3cret");
        ASSERT_EQ(first.dialogs.trace(),
                  (Strings{ask(TextId::ProtectNewPassword), ask(TextId::ProtectRepeatPassword),
                           box(TextId::ProtectWarning), box(TextId::ProtectDone)}));
        ASSERT_TRUE(isSealed(pc.db()));
        EXPECT_TRUE(first.marked(Command::ProtectDatabase));
        // The run that protected the file has turned on at least one dump guard.
        EXPECT_GT(first.processes.dumpGuards, 0);
    }
};

TEST_F(ProtectedDb, TheNextStartAsksItsPasswordOnceInsteadOfTheOldOne) {
    ProgramRun run(pc);
    // setUp is called directly rather than through start(), so the start-up prompt stays in the
    // trace.
    run.processes.running = {{"Korvan3389.exe", 7}};
    run.dialogs.maskedAnswers = {std::string("s3cret")};
    ASSERT_EQ(run.session.setUp(), StartupOutcome::Ready);
    EXPECT_EQ(run.dialogs.trace(), Strings{ask(TextId::StartupPasswordPrompt)});
    ASSERT_EQ(run.session.hosts().rowCount(), 2);
    // Reading row 1's password cell shows the host data came out of the sealed file intact.
    EXPECT_EQ(run.session.hosts().cellText(1, kColumnPassword), "pw-beta");
    EXPECT_TRUE(run.marked(Command::ProtectDatabase));
    // The vault is empty, so nothing is remembered on this computer.
    EXPECT_FALSE(run.marked(Command::RememberOnThisComputer));
    EXPECT_GT(run.processes.dumpGuards, 0);
    // Its saves stay protected.
    run.session.run(Command::SaveNow);
    EXPECT_TRUE(isSealed(pc.db()));
    EXPECT_TRUE(unlockEnvelope(pc.db(), "s3cret"));
}

TEST_F(ProtectedDb, AStartThatDoesNotOpenTheFileEndsAndLeavesItAlone) {
    // A copy, because db() is a reference that a write would change.
    const std::string original = pc.db();
    std::string changedPayload = original;
    // Flips the low bit of the byte 20 from the end; with the right password, start-up then
    // reports the file as tampered.
    changedPayload[changedPayload.size() - 20] ^= 0x01;
    std::string laterVersion = original;
    // With byte 8 set to 2, start-up shows the newer-format box before asking anything, which is
    // why that case types nothing.
    laterVersion[8] = 2;
    // The tampered and newer-format boxes end with the database path.
    const std::string path = "/opt/k/Remote.db";
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::optional<std::string>> typed;
        Strings trace;
    } cases[] = {
        {"wrong password",
         original,
         {"S3cret"},
         {ask(TextId::StartupPasswordPrompt), box(TextId::WrongPassword)}},
        {"the old start-up password",
         original,
         {"legacy"},
         {ask(TextId::StartupPasswordPrompt), box(TextId::WrongPassword)}},
        {"cancelled",
         original,
         {std::nullopt},
         {ask(TextId::StartupPasswordPrompt), box(TextId::WrongPassword)}},
        {"changed byte",
         changedPayload,
         {"s3cret"},
         {ask(TextId::StartupPasswordPrompt), box(TextId::DatabaseTampered) + path}},
        {"later format", laterVersion, {}, {box(TextId::DatabaseNewerFormat) + path}},
    };
    // Each case rewrites the file itself, so no case depends on what an earlier one left.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc.files.contents[kDb] = c.file;
        const int writes = pc.files.writeCalls;
        ProgramRun run(pc);
        run.processes.running = {{"Korvan3389.exe", 7}};
        run.dialogs.maskedAnswers.assign(c.typed.begin(), c.typed.end());
        EXPECT_EQ(run.session.setUp(), StartupOutcome::WrongPassword);
        EXPECT_EQ(run.dialogs.trace(), c.trace);
        EXPECT_EQ(run.session.hosts().rowCount(), 0);
        // The run ends as a session would, which is where a save could happen; neither the
        // contents nor the write count may change.
        run.session.sessionEnding();
        EXPECT_EQ(pc.db(), c.file);
        EXPECT_EQ(pc.files.writeCalls, writes);
    }
}

TEST_F(ProtectedDb, SetPasswordChangesTheProtectionPasswordAfterAConfirmation) {
    ProgramRun run(pc);
    ASSERT_EQ(run.start({"s3cret"}), StartupOutcome::Ready);
    // The id of the sealed file before any change, compared after the new password takes effect.
    const std::string id = sealedFileId(pc.db()).value();
    const std::string before = pc.db();

    // Each refusal gives the password typed for the change, the answers to the repeat prompt and
    // the dialogs expected.
    struct Refusal {
        const char* typed;
        std::vector<std::optional<std::string>> confirm;
        Strings trace;
    } refusals[] = {
        {"", {}, {box(TextId::ProtectPasswordEmpty)}},
        {"0123456789012345678901234567890", {}, {box(TextId::ProtectPasswordTooLong)}},
        {"n3w",
         {"new"},
         {ask(TextId::ProtectRepeatPassword), box(TextId::ProtectPasswordMismatch)}},
        {"n3w", {std::nullopt}, {ask(TextId::ProtectRepeatPassword)}},
    };
    // All refusals run in the same session, and after each one the file must still equal before.
    for (auto& r : refusals) {
        SCOPED_TRACE(r.typed);
        run.dialogs.events.clear();
        run.dialogs.maskedAnswers.assign(r.confirm.begin(), r.confirm.end());
        // The new password comes in as the argument, and its repeat from the queued masked
        // answers. An empty or 31-byte password is refused before the repeat is asked, and a
        // cancelled repeat ends without a box.
        run.session.setStartupPassword(r.typed);
        EXPECT_EQ(run.dialogs.trace(), r.trace);
        EXPECT_EQ(pc.db(), before);
    }

    run.dialogs.events.clear();
    run.dialogs.maskedAnswers = {std::string("n3w")};
    run.session.setStartupPassword("n3w");
    EXPECT_EQ(run.dialogs.trace(),
              (Strings{ask(TextId::ProtectRepeatPassword), box(TextId::ProtectedPasswordChanged)}));
    // After the change, the old password reports WrongPassword rather than some other failure.
    EXPECT_EQ(unlockEnvelope(pc.db(), "s3cret").error().code, ErrorCode::WrongPassword);
    EXPECT_TRUE(unlockEnvelope(pc.db(), "n3w"));
    // A new key, so a new id: the old password and an old copy open
    // nothing saved from now on.
    EXPECT_NE(sealedFileId(pc.db()).value(), id);
    // A key unlocked from the old copy with the old password does not open the rewritten file.
    EXPECT_FALSE(keyOpens(pc.db(), unlockEnvelope(before, "s3cret").value()));
    // The start-up password of the old kind is left as it was.
    EXPECT_EQ(run.session.settings().startupPassword, "legacy");
}

TEST_F(ProtectedDb, ThePasswordItemsSpeakOfTheProtection) {
    ProgramRun run(pc);
    ASSERT_EQ(run.start({"s3cret"}), StartupOutcome::Ready);
    // While the file is protected, these two items show protection boxes instead of their own
    // dialogs.
    run.session.run(Command::CancelPassword);
    run.session.run(Command::RecoverPassword);
    EXPECT_EQ(run.dialogs.trace(),
              (Strings{box(TextId::ProtectedCancelPassword), box(TextId::ProtectedRecovery)}));
    // The startupAuth setting is still "1", so the cancel item changed nothing.
    EXPECT_EQ(run.session.settings().startupAuth, "1");
}

TEST_F(ProtectedDb, RemovingTheProtectionNeedsThePasswordAndWritesTheOldFormat) {
    ProgramRun run(pc);
    ASSERT_EQ(run.start({"s3cret"}), StartupOutcome::Ready);
    const std::string original = pc.db();

    // Answering No to the question stops before any password is asked.
    run.dialogs.answers = {Answer::No};
    run.session.run(Command::ProtectDatabase);
    run.dialogs.answers = {Answer::Yes};
    // A Yes with a wrong password still fails, and the file stays sealed and marked.
    run.dialogs.maskedAnswers = {std::string("guess")};
    run.session.run(Command::ProtectDatabase);
    EXPECT_EQ(run.dialogs.trace(),
              (Strings{box(TextId::UnprotectQuestion), box(TextId::UnprotectQuestion),
                       ask(TextId::StartupPasswordPrompt), box(TextId::WrongPassword)}));
    EXPECT_EQ(pc.db(), original);
    EXPECT_TRUE(run.marked(Command::ProtectDatabase));

    run.dialogs.events.clear();
    run.dialogs.answers = {Answer::Yes};
    run.dialogs.maskedAnswers = {std::string("s3cret")};
    run.session.run(Command::ProtectDatabase);
    EXPECT_EQ(run.dialogs.trace(),
              (Strings{box(TextId::UnprotectQuestion), ask(TextId::StartupPasswordPrompt),
                       box(TextId::UnprotectDone)}));
    // After removal the file is no longer sealed and the menu item is unmarked.
    EXPECT_FALSE(isSealed(pc.db()));
    EXPECT_FALSE(run.marked(Command::ProtectDatabase));

    // The next start is the old one: the old start-up password is asked.
    ProgramRun next(pc);
    // A new run on the same computer, started through setUp, now asks the old "legacy" password.
    next.processes.running = {{"Korvan3389.exe", 7}};
    next.dialogs.maskedAnswers = {std::string("legacy")};
    EXPECT_EQ(next.session.setUp(), StartupOutcome::Ready);
    EXPECT_EQ(next.session.hosts().rowCount(), 2);
}

// A password an account's command gave and the cache keeps was had on the
// strength of the protected file: removing the protection wipes it, so the
// next connection runs the command again.
TEST_F(ProtectedDb, RemovingTheProtectionForgetsTheCachedPasswords) {
    ProgramRun run(pc);
    ASSERT_EQ(run.start({"s3cret"}), StartupOutcome::Ready);
    HostList& hosts = run.session.hosts();
    // The account gets its password from this command and keeps the answer for 3600 seconds.
    AccountCommand command{{"vault-get"}};
    command.cacheSeconds = 3600;
    // add and assign return std::nullopt when they succeed.
    ASSERT_EQ(hosts.accounts().add({"vault", "svc", {}, command}), std::nullopt);
    ASSERT_EQ(hosts.accounts().assign("vault", std::vector<int>{0}, hosts), std::nullopt);
    // Every request to the command runner prints "pw" and a newline.
    run.commands.standing = FakeCommandRunner::prints("pw\n");
    // Clears the selection before choosing row 0, so each Connect acts on that one host.
    auto connectRow = [&] {
        hosts.clearSelection();
        hosts.selectRow(0);
        run.session.run(Command::Connect);
    };
    connectRow();
    connectRow();
    // Two connections but one command request: the second took the cached password.
    EXPECT_EQ(run.commands.requests.size(), 1u);
    EXPECT_EQ(run.processes.started.size(), 2u);

    run.dialogs.answers = {Answer::Yes};
    run.dialogs.maskedAnswers = {std::string("s3cret")};
    // Removing the protection takes a Yes and the right password, as in the test above.
    run.session.run(Command::ProtectDatabase);
    ASSERT_FALSE(isSealed(pc.db()));
    connectRow();
    // The cache was wiped, so the third connection runs the command again.
    EXPECT_EQ(run.commands.requests.size(), 2u);
}

TEST_F(ProtectedDb, ThisComputerCanKeepTheKeyAndForgetItAgain) {
    {
        ProgramRun run(pc);
        ASSERT_EQ(run.start({"s3cret"}), StartupOutcome::Ready);
        // An unavailable vault is reported and stores nothing.
        pc.vault.unavailable = true;
        run.session.run(Command::RememberOnThisComputer);
        EXPECT_EQ(run.dialogs.trace(), Strings{box(TextId::VaultUnavailable)});
        EXPECT_TRUE(pc.vault.kept.empty());
        EXPECT_FALSE(run.marked(Command::RememberOnThisComputer));

        pc.vault.unavailable = false;
        // A vault whose store fails is reported, and the item stays unmarked.
        pc.vault.storeFails = true;
        run.dialogs.events.clear();
        run.session.run(Command::RememberOnThisComputer);
        EXPECT_EQ(run.dialogs.trace(), Strings{box(TextId::VaultFailed)});
        EXPECT_FALSE(run.marked(Command::RememberOnThisComputer));

        pc.vault.storeFails = false;
        run.dialogs.events.clear();
        run.session.run(Command::RememberOnThisComputer);
        EXPECT_EQ(run.dialogs.trace(), Strings{box(TextId::VaultRemembered)});
        // The key is kept under the sealed file's id.
        EXPECT_EQ(pc.vault.kept.count(sealedFileId(pc.db()).value()), 1u);
        EXPECT_TRUE(run.marked(Command::RememberOnThisComputer));
    }
    {
        // Opens without asking, and a password change replaces the kept key
        // with the new one: the old one is forgotten.
        ProgramRun run(pc);
        // No typed answers: the kept key must open the file by itself.
        ASSERT_EQ(run.start(), StartupOutcome::Ready);
        EXPECT_EQ(run.dialogs.ofKind(FakeDialogs::Event::Kind::MaskedText).size(), 0u);
        EXPECT_EQ(run.session.hosts().rowCount(), 2);
        EXPECT_TRUE(run.marked(Command::RememberOnThisComputer));
        const std::string oldId = sealedFileId(pc.db()).value();
        run.dialogs.maskedAnswers = {std::string("other")};
        // Changing the password here also leaves "other" as the only password for the later
        // blocks.
        run.session.setStartupPassword("other");
        const std::string newId = sealedFileId(pc.db()).value();
        ASSERT_NE(newId, oldId);
        EXPECT_EQ(pc.vault.kept.count(oldId), 0u);
        ASSERT_EQ(pc.vault.kept.count(newId), 1u);
        EXPECT_TRUE(run.marked(Command::RememberOnThisComputer));
        // Copies the kept bytes into a key buffer of the file key size to show that the kept key
        // opens the rewritten file.
        auto kept = SecretBytes::allocate(kFileKeySize);
        std::copy(pc.vault.kept[newId].begin(), pc.vault.kept[newId].end(), kept.value().data());
        EXPECT_TRUE(keyOpens(pc.db(), kept.value()));
    }
    {
        // A vault that cannot keep the new key says so and unmarks the item.
        Computer other;
        ProgramRun run(other);
        ASSERT_EQ(run.start(), StartupOutcome::Ready);
        run.protect("s3cret");
        run.session.run(Command::RememberOnThisComputer);
        ASSERT_TRUE(run.marked(Command::RememberOnThisComputer));
        other.vault.storeFails = true;
        run.dialogs.events.clear();
        run.dialogs.maskedAnswers = {std::string("n3w")};
        run.session.setStartupPassword("n3w");
        // The vault failure shows between the repeat prompt and the change message, and the change
        // still goes through.
        EXPECT_EQ(run.dialogs.trace(),
                  (Strings{ask(TextId::ProtectRepeatPassword), box(TextId::VaultFailed),
                           box(TextId::ProtectedPasswordChanged)}));
        // The old kept key is gone as well, so the vault is empty.
        EXPECT_TRUE(other.vault.kept.empty());
        EXPECT_FALSE(run.marked(Command::RememberOnThisComputer));
    }
    {
        ProgramRun run(pc);
        ASSERT_EQ(run.start(), StartupOutcome::Ready);
        // With a key already kept, the same item forgets it.
        run.session.run(Command::RememberOnThisComputer);
        EXPECT_EQ(run.dialogs.trace(), Strings{box(TextId::VaultForgotten)});
        EXPECT_TRUE(pc.vault.kept.empty());
        EXPECT_FALSE(run.marked(Command::RememberOnThisComputer));
    }
    ProgramRun run(pc);
    // s3cret was replaced by "other" in block two, and no key is kept any more, so this start
    // fails.
    EXPECT_EQ(run.start({"s3cret"}), StartupOutcome::WrongPassword);
}

TEST_F(ProtectedDb, AKeptKeyThatDoesNotOpenTheFileFallsBackToThePassword) {
    const std::string id = sealedFileId(pc.db()).value();
    // A key of the right size, stored under the file's id, that is not the file's key.
    pc.vault.kept[id] = std::vector<unsigned char>(kFileKeySize, 0x42);
    ProgramRun run(pc);
    run.processes.running = {{"Korvan3389.exe", 7}};
    run.dialogs.maskedAnswers = {std::string("s3cret")};
    ASSERT_EQ(run.session.setUp(), StartupOutcome::Ready);
    EXPECT_EQ(run.dialogs.trace(), Strings{ask(TextId::StartupPasswordPrompt)});
    // After falling back to the password, the item is left unmarked.
    EXPECT_FALSE(run.marked(Command::RememberOnThisComputer));
}

TEST(DatabaseProtection, ProtectingRefusesBadPasswordsAndNeedsTheYes) {
    // One byte over the longest password accepted; the end of this test shows that 30 bytes are
    // allowed.
    const std::string thirtyOne(31, 'x');
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> typed;
        std::vector<Answer> answers;
        Strings trace;
    } cases[] = {
        {"cancelled", {std::nullopt}, {}, {ask(TextId::ProtectNewPassword)}},
        {"empty", {""}, {}, {ask(TextId::ProtectNewPassword), box(TextId::ProtectPasswordEmpty)}},
        {"too long",
         {thirtyOne},
         {},
         {ask(TextId::ProtectNewPassword), box(TextId::ProtectPasswordTooLong)}},
        {"a control character",
         {"ab\x1b"
          "c"},
         {},
         {ask(TextId::ProtectNewPassword), box(TextId::ProtectPasswordControl)}},
        {"a trailing blank",
         {"abc "},
         {},
         {ask(TextId::ProtectNewPassword), box(TextId::ProtectPasswordBlankEnds)}},
        {"not the same twice",
         {"abc", "abd"},
         {},
         {ask(TextId::ProtectNewPassword), ask(TextId::ProtectRepeatPassword),
          box(TextId::ProtectPasswordMismatch)}},
        {"warning not accepted",
         {"abc", "abc"},
         {Answer::No},
         {ask(TextId::ProtectNewPassword), ask(TextId::ProtectRepeatPassword),
          box(TextId::ProtectWarning)}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh computer per case, so the empty-disk check below covers only that case.
        Computer pc;
        ProgramRun run(pc);
        ASSERT_EQ(run.start(), StartupOutcome::Ready);
        run.dialogs.maskedAnswers.assign(c.typed.begin(), c.typed.end());
        run.dialogs.answers.assign(c.answers.begin(), c.answers.end());
        run.session.run(Command::ProtectDatabase);
        EXPECT_EQ(run.dialogs.trace(), c.trace);
        // A first start writes nothing, so an empty disk shows the refused protection wrote no
        // file.
        EXPECT_TRUE(pc.files.contents.empty());
        EXPECT_FALSE(run.marked(Command::ProtectDatabase));
    }
    // Thirty bytes are enough.
    Computer pc;
    ProgramRun run(pc);
    ASSERT_EQ(run.start(), StartupOutcome::Ready);
    run.protect(std::string(30, 'x'));
    EXPECT_TRUE(unlockEnvelope(pc.db(), std::string(30, 'x')));
}

TEST(DatabaseProtection, AFailedProtectingSaveSaysSoAndLeavesTheFileUnprotected) {
    Computer pc;
    ProgramRun run(pc);
    ASSERT_EQ(run.start(), StartupOutcome::Ready);
    // Saves an unprotected file first, so there is an old-format file the failed protection must
    // leave alone.
    run.session.run(Command::SaveNow);
    const std::string legacy = pc.db();
    run.dialogs.events.clear();
    // Every write from this count on fails, which includes the protecting save.
    pc.files.failWritesFrom = pc.files.writeCalls;
    run.protect("abc");
    Strings trace = run.dialogs.trace();
    // New password, repeat, warning, the save failure, and the box saying protection needs a saved
    // file.
    ASSERT_EQ(trace.size(), 5u);
    // The save-failure box text starts with the SaveFailed text; rfind at position 0 checks that
    // prefix.
    EXPECT_EQ(trace[3].rfind(box(TextId::SaveFailed), 0), 0u);
    EXPECT_EQ(trace[4], box(TextId::ProtectNeedsSavedFile));
    EXPECT_EQ(pc.db(), legacy);
    EXPECT_FALSE(run.marked(Command::ProtectDatabase));
    // The password items stay with their ordinary dialogs.
    EXPECT_FALSE(run.session.databaseProtection().handlesPasswordItems());
}

TEST(DatabaseProtection, AnUnprotectedDatabaseKeepsItsPasswordItemsAndRemembersNothing) {
    Computer pc;
    ProgramRun run(pc);
    ASSERT_EQ(run.start(), StartupOutcome::Ready);
    EXPECT_FALSE(run.marked(Command::ProtectDatabase));
    // Without protection the remember item refuses before touching the vault, and the password
    // items show their ordinary dialogs.
    run.session.run(Command::RememberOnThisComputer);
    run.session.run(Command::CancelPassword);
    run.session.run(Command::RecoverPassword);
    EXPECT_EQ(run.dialogs.trace(),
              (Strings{box(TextId::VaultNotProtected), box(TextId::PasswordNotSet),
                       box(TextId::PasswordRecovery)}));
    EXPECT_TRUE(pc.vault.calls.empty());
    // No dump guard is turned on while the file is unprotected.
    EXPECT_EQ(run.processes.dumpGuards, 0);
}

}  // namespace
}  // namespace korvan
