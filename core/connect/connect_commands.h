#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/connect/batch_passwords.h"
#include "core/connect/client_outcome.h"
#include "core/connect/password_cache.h"
#include "core/connect/profile_builder.h"
#include "core/connect/profile_cleanup.h"
#include "core/ports/command_runner.h"
#include "core/ports/dialogs.h"
#include "core/ports/gui_thread.h"
#include "core/ports/processes.h"
#include "core/store/host_list.h"
#include "core/store/session_settings.h"

namespace korvan {

// The RDP client's command line: "mstsc.exe " + profile path + " /" +
// session switch. A path with a blank (a temporary directory under a user
// name with a blank) is put in double quotes, or the client would take its
// first word for the profile; other paths go in as they are.
std::string RdpCommandLine(std::string_view profilePath, std::string_view sessionSwitch);

// What shows while an account's password command runs before a
// connection: the window "获取密码" over the disabled main window. Its
// "取消" calls ConnectCommands::cancelPasswordFetch. GUI thread only.
class PasswordProgress {
public:
    virtual ~PasswordProgress() = default;
    // Shows the window with `line` (GBK), or changes the line of the one
    // shown.
    virtual void showPasswordProgress(const std::string& line) = 0;
    // Closes it; nothing when none is shown.
    virtual void hidePasswordProgress() = 0;
};

// The commands that open sessions: a profile per host, then the client on
// it. GUI thread only; the batch forms disable the main window from the
// first row to the end.
//
// A row of a command account connects with the password its command gives:
// before the first client, each distinct command account among the rows
// runs its command once (BatchPasswords, through `cache`) on a worker
// thread while the GUI thread keeps processing events. The password goes
// into the profile only, never into the list, and is dropped when the
// batch ends. A command that fails is told once, naming the account and why;
// its rows are not connected and the others are. A cancel connects nothing
// of the batch.
//
// A client that cannot be started is told at once (its profile, never to
// be read, is removed). With followClients, a client that ends having
// failed to connect is told when it ends, naming the host and the reason.
// Each failure gets a message of its own, except that the failures that
// come in while a batch runs are told in one summary when it ends.
class ConnectCommands {
public:
    // `runner` runs the accounts' password commands; `cache` keeps what they
    // gave for their cache time. Both must outlive the commands.
    ConnectCommands(HostList& hosts, SessionSettings& settings, ProfileBuilder& builder,
                    Dialogs& dialogs, Processes& processes, CommandRunner& runner,
                    PasswordCache& cache);
    ~ConnectCommands();
    ConnectCommands(const ConnectCommands&) = delete;
    ConnectCommands& operator=(const ConnectCommands&) = delete;

    // What the window adds (korvanctl reports on its own and does without):
    // the clients' ends are followed, their failures posted back through
    // `gui`, and `cleanup` learns of every profile a client was started on.
    // Both must outlive the commands.
    void followClients(GuiThread& gui, ProfileCleanup& cleanup);

    // "连接主机": the batch over the selected rows when two or more are
    // selected, else the current row.
    void connectHostChosen();
    // A double click on the list: the current row, except in sort mode.
    void listDoubleClicked();
    // "一键全连": asks first; on Yes the batch over every row.
    void connectAllChosen();

    // The lowest selected row; a notice when none is selected.
    void ConnectCurrentRow();
    // Each row in the given order: wait 200 ms, build, wait 200 ms, launch,
    // with the main window disabled throughout (and enabled again at the
    // end, also for an empty list).
    void ConnectRows(std::span<const int> rows);

    // The program is ending: a batch under way starts no further client
    // after its current wait, and no batch starts again. For good. A
    // password command under way is stopped.
    void abandonBatches();

    // The progress window of password commands; none by default (korvanctl
    // shows nothing). Not owned; must outlive the commands.
    void setPasswordProgress(PasswordProgress* progress) { passwordProgress = progress; }
    // "取消" of the progress window: the command under way is stopped, and
    // the batch connects nothing. Nothing when no command runs.
    void cancelPasswordFetch();

    // Wipes the cached passwords when an account that gave one is gone,
    // renamed or given another command (every cached password then). Each
    // batch calls it first, so a changed command is never answered from the
    // cache; a change of accounts may call it to wipe them at once.
    void forgetChangedAccounts();

    // Starts the client on the current profile, built for `row`. A client
    // that cannot be started is told (at the end of a batch, which goes on
    // with the next row) and its profile removed.
    void LaunchRdpClient(int row);

    // A client's failure, on the GUI thread; told at once unless a batch or
    // another such message is under way, which tells it when done.
    void clientFailed(ClientFailure failure);

    // Rows not connected because their account is missing, stores no
    // password, or its command gave none (failed, or was cancelled): each is
    // refused, never connected with the row's own (stale or empty)
    // password.
    int refusedForAccount() const { return refusedRows; }

private:
    // The passwords the commands gave for one batch, by account name.
    struct BatchSecrets {
        BatchSecrets(CommandRunner& runner, PasswordCache& cache) : batch(runner, cache) {}
        BatchPasswords batch;
        std::map<std::string, BatchPasswords::Password> byAccount;
    };

    void ProfileNotWritten();
    // The rows that may connect; the others are told of in one message,
    // one line per reason.
    std::vector<int> withoutRefusedAccounts(std::span<const int> rows);
    // Runs the command of each command account among `rows`, in the order
    // of their first rows, and drops from `rows` those of an account that
    // gave no password (told in one message). False, with `rows` emptied,
    // when the user cancelled or the program is ending.
    bool fetchPasswords(std::vector<int>& rows, BatchSecrets& secrets);
    // Builds the profile of `row`, with its account's password from the
    // batch where a command gave one.
    bool buildProfile(int row, const BatchSecrets& secrets);
    // A row of a command account whose password the batch does not hold.
    bool lacksItsPassword(int row, const BatchSecrets& secrets) const;
    int refusedRows = 0;
    void tellFailures();

    // Carries a client's end from the platform's thread to the GUI thread,
    // for as long as the commands live.
    struct Relay;
    std::shared_ptr<Relay> relay;
    ProfileCleanup* cleanup = nullptr;
    std::vector<ClientFailure> pendingFailures;
    bool batchRunning = false;
    bool telling = false;

    HostList& hosts;
    SessionSettings& settings;
    ProfileBuilder& builder;
    Dialogs& dialogs;
    Processes& processes;
    CommandRunner& commandRunner;
    PasswordCache& passwordCache;
    PasswordProgress* passwordProgress = nullptr;
    // The worker of the command under way (none between commands).
    std::jthread* fetchWorker = nullptr;
    bool fetchCancelled = false;
    // The command each cached password came from, by account name.
    std::map<std::string, AccountCommand> cachedFrom;
    bool abandoned = false;
};

}  // namespace korvan
