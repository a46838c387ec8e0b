#include "core/connect/connect_commands.h"

#include <algorithm>

#include <mutex>
#include <numeric>
#include <utility>
#include <vector>

#include "core/base/texts.h"

namespace korvan {

std::string RdpCommandLine(std::string_view profilePath, std::string_view sessionSwitch) {
    std::string line = "mstsc.exe ";
    if (profilePath.find(' ') != std::string_view::npos) {
        line += '"';
        line += profilePath;
        line += '"';
    } else {
        line += profilePath;
    }
    line += " /";
    line += sessionSwitch;
    return line;
}

struct ConnectCommands::Relay {
    std::mutex mutex;
    GuiThread* gui = nullptr;          // null once the commands are gone
    ConnectCommands* owner = nullptr;  // read and cleared on the GUI thread only

    void post(ClientFailure failure, const std::shared_ptr<Relay>& self) {
        std::lock_guard lock(mutex);
        if (!gui) return;
        gui->post([self, failure = std::move(failure)]() mutable {
            if (self->owner) self->owner->clientFailed(std::move(failure));
        });
    }
};

ConnectCommands::ConnectCommands(HostList& hostList, SessionSettings& sessionSettings,
                                 ProfileBuilder& profileBuilder, Dialogs& dialogsPort,
                                 Processes& processesPort)
    : hosts(hostList),
      settings(sessionSettings),
      builder(profileBuilder),
      dialogs(dialogsPort),
      processes(processesPort) {}

ConnectCommands::~ConnectCommands() {
    if (!relay) return;
    std::lock_guard lock(relay->mutex);
    relay->gui = nullptr;
    relay->owner = nullptr;
}

void ConnectCommands::followClients(GuiThread& gui, ProfileCleanup& profileCleanup) {
    relay = std::make_shared<Relay>();
    relay->gui = &gui;
    relay->owner = this;
    cleanup = &profileCleanup;
}

void ConnectCommands::connectHostChosen() {
    std::vector<int> rows = hosts.selectedRows();
    if (rows.size() >= 2)
        ConnectRows(rows);
    else
        ConnectCurrentRow();
}

void ConnectCommands::listDoubleClicked() {
    if (hosts.sortMode()) return;
    ConnectCurrentRow();
}

void ConnectCommands::connectAllChosen() {
    dialogs.waitProcessingEvents(10);
    if (dialogs.messageBox(text(TextId::AskConnectAll), Dialogs::Icon::Information,
                           Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return;
    // Counted after the answer, as the list stands then.
    std::vector<int> rows(static_cast<size_t>(hosts.rowCount()));
    std::iota(rows.begin(), rows.end(), 0);
    ConnectRows(rows);
}

void ConnectCommands::ConnectCurrentRow() {
    int row = hosts.selectedIndex();
    if (row < 0) {
        dialogs.messageBox(text(TextId::NoHostSelected), Dialogs::Icon::Information,
                           Dialogs::Buttons::Ok);
        return;
    }
    const std::vector<int> one = {row};
    if (withoutRefusedAccounts(one).empty()) return;
    if (!builder.BuildProfile(hosts, row)) {
        ProfileNotWritten();
        return;
    }
    dialogs.waitProcessingEvents(10);
    LaunchRdpClient(row);
}

std::vector<int> ConnectCommands::withoutRefusedAccounts(std::span<const int> rows) {
    std::vector<int> kept;
    std::vector<std::string> reasons;
    for (int row : rows) {
        const std::string& name = hosts.accountOf(row);
        const Account* account = name.empty() ? nullptr : hosts.accounts().find(name);
        std::string reason;
        if (!name.empty() && !account)
            reason = text(TextId::AccountMissingForRow) + name;
        else if (account && account->command)
            reason = text(TextId::AccountCommandCannotConnect) + name;
        if (reason.empty()) {
            kept.push_back(row);
            continue;
        }
        ++refusedRows;
        if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end())
            reasons.push_back(std::move(reason));
    }
    if (!reasons.empty()) {
        std::string message;
        for (const auto& r : reasons) message += (message.empty() ? "" : "\r\n") + r;
        dialogs.messageBox(message, Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
    }
    return kept;
}

void ConnectCommands::ConnectRows(std::span<const int> rows) {
    // The rows are copied first: the waits dispatch events, and a caller's
    // span must not change under the loop. Rows whose credentials cannot be
    // had are told of once, before the first client starts.
    std::vector<int> order = withoutRefusedAccounts(rows);
    dialogs.setMainWindowEnabled(false);
    batchRunning = true;
    for (int row : order) {
        dialogs.waitProcessingEvents(200);
        if (abandoned) return;
        if (!builder.BuildProfile(hosts, row)) {
            // The rest would meet the same folder.
            dialogs.setMainWindowEnabled(true);
            batchRunning = false;
            ProfileNotWritten();
            tellFailures();
            return;
        }
        dialogs.waitProcessingEvents(200);
        if (abandoned) return;
        LaunchRdpClient(row);
    }
    dialogs.setMainWindowEnabled(true);
    batchRunning = false;
    tellFailures();
}

void ConnectCommands::ProfileNotWritten() {
    // The client is never started on a file this command did not write: an
    // older profile under that name would take it to another host.
    dialogs.messageBox(text(TextId::ProfileWriteFailed) + builder.CurrentProfilePath(),
                       Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
}

void ConnectCommands::LaunchRdpClient(int row) {
    const std::string line = RdpCommandLine(builder.CurrentProfilePath(), settings.sessionSwitch);
    const std::filesystem::path profile = builder.currentProfile();
    ClientFailure host{hosts.cellText(row, kColumnAddress), hosts.cellText(row, kColumnNote)};
    Result<void> started;
    if (relay) {
        started = processes.startWatched(
            line, [relay = relay, host](std::optional<int> exitStatus) mutable {
                host.outcome = clientOutcome(exitStatus);
                if (host.outcome != ClientOutcome::Ended) relay->post(std::move(host), relay);
            });
    } else {
        started = processes.start(line);
    }
    if (!started) {
        // No client will ever read it, and it holds a sealed password.
        (void)builder.removeProfile(profile);
        host.outcome = ClientOutcome::CannotStart;
        clientFailed(std::move(host));
        return;
    }
    if (cleanup) cleanup->clientStarted(profile);
}

void ConnectCommands::clientFailed(ClientFailure failure) {
    pendingFailures.push_back(std::move(failure));
    tellFailures();
}

void ConnectCommands::tellFailures() {
    // A message box waits while processing events, and more failures may
    // come in meanwhile: they are told after it, together.
    if (batchRunning || telling || abandoned) return;
    telling = true;
    while (!pendingFailures.empty()) {
        std::vector<ClientFailure> failures = std::move(pendingFailures);
        pendingFailures.clear();
        dialogs.messageBox(failures.size() == 1 ? ClientFailureMessage(failures.front())
                                                : ClientFailureSummary(failures),
                           Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
    }
    telling = false;
}

}  // namespace korvan
