// profile, connect, close-all: the connect commands of the window, from a
// script. They run the same core code; the console stands in for the window.
#include <iostream>
#include <optional>
#include <set>

#include "cli/context.h"
#include "core/base/gbk.h"
#include "core/base/paths.h"
#include "core/base/texts.h"
#include "core/connect/connect_commands.h"
#include "core/connect/password_cache.h"
#include "core/connect/password_command.h"
#include "core/connect/profile_builder.h"
#include "core/connect/session_closer.h"
#include "core/ports/command_runner.h"
#include "core/ports/cycle_counter.h"
#include "core/ports/dialogs.h"
#include "core/ports/processes.h"
#include "core/ports/protection.h"
#include "core/ports/registry.h"
#include "core/store/host_address.h"

namespace korvan::cli {
namespace {

// The system's processes, telling the user about every client that could
// not be started; the window passes over those silently, a script should
// learn of them.
class ReportingProcesses final : public Processes {
public:
    explicit ReportingProcesses(Processes& system) : inner(system) {}
    std::vector<ProcessEntry> list() override { return inner.list(); }
    Result<void> start(std::string_view commandLine) override {
        auto started = inner.start(commandLine);
        if (started) {
            std::cout << "started " << gbkToUtf8Lenient(commandLine) << '\n';
        } else {
            failures++;
            fail("cannot start " + gbkToUtf8Lenient(commandLine) + ": " + started.error().detail);
        }
        return started;
    }
    bool kill(uint32_t id) override { return inner.kill(id); }
    int failures = 0;

private:
    Processes& inner;
};

// The system's files, telling the user about every profile that could not
// be written: the window starts the client anyway, which then reports the
// missing file where a script cannot see it.
class ReportingFiles final : public Files {
public:
    explicit ReportingFiles(Files& system) : inner(system) {}
    Result<void> readInPieces(const std::filesystem::path& path, ByteSink& into) override {
        return inner.readInPieces(path, into);
    }
    Result<void> replaceAtomicallyFrom(const std::filesystem::path& path,
                                       const Producer& produce) override {
        return inner.replaceAtomicallyFrom(path, produce);
    }
    Result<void> writePrivate(const std::filesystem::path& path, std::string_view data) override {
        auto written = inner.writePrivate(path, data);
        if (!written && written.error().code != ErrorCode::Exists) {
            failures++;
            fail("cannot write the profile: " + written.error().detail);
        }
        return written;
    }
    Result<std::unique_ptr<FileLock>> lockExclusive(const std::filesystem::path& path) override {
        return inner.lockExclusive(path);
    }
    Result<std::unique_ptr<FileLock>> tryLockExclusive(const std::filesystem::path& path) override {
        return inner.tryLockExclusive(path);
    }
    bool exists(const std::filesystem::path& path) override { return inner.exists(path); }
    int failures = 0;

private:
    Files& inner;
};

struct Connection {
    std::unique_ptr<Registry> registry = makeSystemRegistry();
    std::unique_ptr<Protection> protection = makeSystemProtection();
    std::unique_ptr<CycleCounter> counter = makeSystemCycleCounter();
    std::unique_ptr<Processes> processes = makeSystemProcesses();
    std::unique_ptr<CommandRunner> commands = makeSystemCommandRunner();
    // One run of korvanctl is one batch: nothing outlives it.
    PasswordCache cache;
};

// Rows as the user counts them (from 1) to row indices, or nullopt with
// the reason printed. A host without a user name is refused: the RDP client
// would take the password (sent on its standard input on Linux) for the
// user name it asks for, and send it to the server.
std::optional<std::vector<int>> parseRows(const std::vector<std::string>& arguments,
                                          const HostList& hosts) {
    std::vector<int> rows;
    for (const auto& a : arguments) {
        auto row = parseRow(a, hosts);
        if (!row) return std::nullopt;
        const std::string& user = hosts.cellText(*row, kColumnUser);
        if (user.find_first_not_of(" \t\r\n") == std::string::npos) {
            fail("row " + a + " has no user name; no client is started for it");
            return std::nullopt;
        }
        rows.push_back(*row);
    }
    return rows;
}

int profile(Context& context, const std::string& rowArgument) {
    auto db = context.load(true);
    if (!db) return fail(db.error().detail);
    auto& d = db.value();
    auto rows = parseRows({rowArgument}, d.hosts);
    if (!rows) return 1;
    const int row = rows->front();
    // The profile carries the password a connection would use: a command
    // account's from its command, never the row's own cell.
    const std::string& name = d.hosts.accountOf(row);
    const Account* account = name.empty() ? nullptr : d.hosts.accounts().find(name);
    if (!name.empty() && !account)
        return fail(gbkToUtf8Lenient(text(TextId::AccountMissingForRow) + name));
    if (account && !account->command && account->password.empty())
        return fail(gbkToUtf8Lenient(text(TextId::AccountNoPasswordPrefix) + name +
                                     text(TextId::AccountNoPasswordSuffix)));
    Connection c;
    std::optional<SecretBytes> password;
    if (account && account->command) {
        AddressParts address = profileAddress(d.hosts.cellText(row, kColumnAddress));
        PasswordTarget target{std::move(address.host), std::move(address.port), account->user, name,
                              d.hosts.cellText(row, kColumnGroup)};
        auto given = runPasswordCommand(*c.commands, *account->command, target, {});
        if (!given) return fail(given.error().detail);
        password = std::move(given.value());
    }
    ReportingFiles files(context.files());
    ProfileBuilder builder(d.settings, files, context.places(), *c.registry, *c.protection,
                           *c.counter);
    std::optional<std::string_view> override;
    if (password)
        override =
            std::string_view(reinterpret_cast<const char*>(password->data()), password->size());
    if (!builder.BuildProfile(d.hosts, row, override) || files.failures)
        return fail("no profile was written");
    std::cout << pathToUtf8(builder.currentProfile()) << '\n';
    return 0;
}

int connect(Context& context, std::vector<std::string> rowArguments,
            const std::optional<std::string>& filter) {
    if (filter.has_value() == !rowArguments.empty()) return fail("give either rows or --filter");
    auto db = context.load(true);
    if (!db) return fail(db.error().detail);
    auto& d = db.value();
    if (filter) {
        // The rows the filter shows, checked as rows given by number are.
        auto matching = filterRows(*filter, d.hosts);
        if (!matching) return 1;
        if (matching->empty()) return fail("no host matches the filter");
        for (int r : *matching) rowArguments.push_back(std::to_string(r + 1));
    }
    auto rows = parseRows(rowArguments, d.hosts);
    if (!rows) return 1;
    Connection c;
    ConsoleDialogs dialogs;
    ReportingProcesses processes(*c.processes);
    ReportingFiles files(context.files());
    ProfileBuilder builder(d.settings, files, context.places(), *c.registry, *c.protection,
                           *c.counter);
    ConnectCommands commands(d.hosts, d.settings, builder, dialogs, processes, *c.commands,
                             c.cache);
    // The rows become the selection, and "连接主机" takes it from there:
    // one row connects at once, several in ascending order with the pauses.
    d.hosts.clearSelection();
    for (int r : *rows) d.hosts.selectRow(r);
    commands.connectHostChosen();
    return processes.failures == 0 && files.failures == 0 && commands.refusedForAccount() == 0 ? 0
                                                                                               : 1;
}

int closeAll() {
    ConsoleDialogs dialogs;
    auto processes = makeSystemProcesses();
    int ended = SessionCloser(dialogs, *processes).endAllClients();
    std::cout << "ended " << ended << (ended == 1 ? " client" : " clients") << '\n';
    return 0;
}

}  // namespace

void addConnectCommands(CLI::App& app, Context& context) {
    {
        auto* cmd =
            app.add_subcommand("profile", "write the connection profile of a row, print its path");
        context.addDbOption(*cmd);
        static std::string row;
        cmd->add_option("ROW", row, "row number, counted from 1")->required();
        cmd->callback([&context] { context.exitCode = profile(context, row); });
    }
    {
        auto* cmd =
            app.add_subcommand("connect", "start the RDP client on rows, as \"连接主机\" does");
        context.addDbOption(*cmd);
        static std::vector<std::string> rows;
        static std::optional<std::string> filter;
        cmd->add_option("ROWS", rows, "row numbers, counted from 1");
        cmd->add_option("--filter", filter,
                        "instead of rows: the hosts the window's filter box shows for this text, "
                        "as \"一键全连\" connects them");
        cmd->callback([&context] { context.exitCode = connect(context, rows, filter); });
    }
    {
        auto* cmd = app.add_subcommand(
            "close-all", "end every RDP client (a process named exactly mstsc.exe) of this user");
        cmd->callback([&context] { context.exitCode = closeAll(); });
    }
}

}  // namespace korvan::cli
