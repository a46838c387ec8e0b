#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/connect/client_outcome.h"
#include "core/connect/profile_builder.h"
#include "core/connect/profile_cleanup.h"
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

// The commands that open sessions: a profile per host, then the client on
// it. GUI thread only; the batch forms disable the main window from the
// first row to the end.
//
// A client that cannot be started is told at once (its profile, never to
// be read, is removed). With followClients, a client that ends having
// failed to connect is told when it ends, naming the host and the reason.
// Each failure gets a message of its own, except that the failures that
// come in while a batch runs are told in one summary when it ends.
class ConnectCommands {
public:
    ConnectCommands(HostList& hosts, SessionSettings& settings, ProfileBuilder& builder,
                    Dialogs& dialogs, Processes& processes);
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
    // after its current wait, and no batch starts again. For good.
    void abandonBatches() { abandoned = true; }

    // Starts the client on the current profile, built for `row`. A client
    // that cannot be started is told (at the end of a batch, which goes on
    // with the next row) and its profile removed.
    void LaunchRdpClient(int row);

    // A client's failure, on the GUI thread; told at once unless a batch or
    // another such message is under way, which tells it when done.
    void clientFailed(ClientFailure failure);

    // Rows not connected because their account is missing, or gives its
    // password only through a command, which connections do not run: each
    // is refused, never connected with the row's own (stale or empty)
    // password.
    int refusedForAccount() const { return refusedRows; }

private:
    void ProfileNotWritten();
    // The rows that may connect; the others are told of in one message,
    // one line per reason.
    std::vector<int> withoutRefusedAccounts(std::span<const int> rows);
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
    bool abandoned = false;
};

}  // namespace korvan
