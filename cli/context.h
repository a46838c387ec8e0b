#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/terminal.h"
#include "core/base/result.h"
#include "core/base/secret.h"
#include "core/ports/dialogs.h"
#include "core/ports/files.h"
#include "core/ports/places.h"
#include "core/store/config_store.h"

namespace korvan::cli {

// What every korvanctl command shares: the ports, and the database named
// by --db or found in the program's usual place.
class Context {
public:
    Context();

    Files& files() { return *filesPort; }
    Places& places() { return *placesPort; }

    // Adds the --db option to a command, and --unlock-fd for a protected
    // database's password.
    void addDbOption(CLI::App& command);

    // Where Remote.db is for this run.
    Result<std::filesystem::path> databasePath();

    struct Database {
        std::filesystem::path path;
        SessionSettings settings;  // defaults, then what the file holds
        HostList hosts;
        std::unique_ptr<ConfigStore> store;
        LoadReport report;
    };
    // Loads the database. A missing file is an empty database, except when
    // --db names it and `mustExist` is set; a damaged one, or anything that
    // is not a regular file, is an error, so that no command overwrites what
    // it could not read. With `forChange` the database's lock is taken
    // first and held until the Database is gone, so that a concurrent
    // writer's change is neither lost nor loses this one.
    //
    // A protected database is opened with its password, read from
    // --unlock-fd's descriptor or asked on the terminal without echo (never
    // from the command line or the environment); no password, a wrong one
    // or a file that does not open is an error whose detail is one line,
    // and the file stays as it is. With `forChange` the password is read
    // before the lock is taken (readCurrentPassword()): a descriptor that
    // never writes, or a prompt nobody answers, must not hold up the
    // window's saves or any other writer. A file that was protected only
    // after that look is refused (run the command again), since nothing may
    // be asked while the lock is held.
    Result<Database> load(bool mustExist, bool forChange = false);

    // Whether the database is protected now, by its first bytes; false
    // when it is missing, unreadable or not a regular file.
    bool looksProtected();
    // Reads the password of a protected database now and keeps it for the
    // next load(), which wipes it after use. Nothing is read when the file
    // is not protected or a password is kept already. The error of
    // readPassword() when there is none.
    Result<void> readCurrentPassword();

    // A password for the database, or a new one: one line of --unlock-fd's
    // descriptor when it was given, else asked on the terminal (`prompt`),
    // twice when `confirm` is set. As GBK, the bytes the window's password
    // box gives. An error (WrongPassword) saying why when there is none.
    Result<std::string> readPassword(const char* prompt, bool confirm);
    bool unlockFdGiven() const { return unlockFd >= 0; }
    // A password already read for this run (the one that opened a copy of
    // the database): the next readPassword without confirmation gives it
    // instead of reading another line. Wiped with the context.
    void offerPassword(std::string_view password) { offered.assign(password); }
    ~Context();
    // One line of standard input, bounded and read in blocks as
    // --unlock-fd's lines are (the same reader when --unlock-fd is 0, so
    // its next line). Not for a terminal.
    Result<std::string> readInputLine();

    // The exit code the command chose.
    int exitCode = 0;

    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

private:
    DescriptorLines& linesOf(int fd);

    std::unique_ptr<Files> filesPort;
    std::unique_ptr<Places> placesPort;
    std::string dbOption;
    int unlockFd = -1;
    SecretString offered;
    std::vector<std::unique_ptr<DescriptorLines>> readers;
    // The current password, read before a lock was taken; wiped once used.
    std::optional<std::string> heldPassword;
};

// The window's dialogs on a console: waits are plain sleeps, there is no
// window to disable, and nothing is asked: running the command was the
// answer. Messages go to standard error.
class ConsoleDialogs final : public Dialogs {
public:
    Answer messageBox(std::string_view text, Icon icon, Buttons buttons, Owner owner) override;
    void waitProcessingEvents(int milliseconds) override;
    void setMainWindowEnabled(bool) override {}
    std::optional<std::string> askMaskedText(std::string_view, std::string_view) override {
        return std::nullopt;
    }
};

// Whether the file at `path` is a protected Remote.db, by its first bytes;
// false when it is missing, unreadable or not a regular file.
bool fileLooksProtected(const std::filesystem::path& path);

// Refuses an empty text for an option that names a file: "" must never
// quietly mean the default.
CLI::Validator nonEmptyPath();

// Prints "korvanctl: message" on standard error; returns 1.
int fail(const std::string& message);
// A row as the user counts it: a whole decimal number and nothing else (no
// blanks, signs or other bases), from 1 to the row count. The 0-based index,
// or nullopt with the reason printed.
std::optional<int> parseRow(const std::string& argument, const HostList& hosts);
// UTF-8 text for a terminal: control characters (C0, DEL, C1) become
// \xNN or \uNNNN escapes, so that a stored text cannot drive the terminal.
std::string printable(std::string_view utf8);
// A secret for a command: from the command line when it was given there,
// else one line of standard input with --password-stdin (`fromStdin`), else
// asked for without echo when standard input is a terminal. nullopt (with a
// message printed) when there is none; `option` names where the command
// line gives it, for that message.
std::optional<std::string> readSecret(const std::optional<std::string>& given, bool fromStdin,
                                      const char* prompt, const char* option);
// A UTF-8 argument as GBK, or nullopt (with a message printed) when it has
// characters that GBK cannot hold.
std::optional<std::string> argumentToGbk(const std::string& utf8, const char* what);

// The rows the window's filter box shows for this text (UTF-8, the same
// language), ascending, or nullopt (with the reason printed) when GBK cannot
// hold it. Nothing checks the hosts here, so they have no status and the
// words "在线" and "离线" match none.
std::optional<std::vector<int>> filterRows(const std::string& filterUtf8, HostList& hosts);
// Asks on standard error whether to go on and reads the answer as a line of
// standard input: true for "y" or "yes" only.
bool confirm(const std::string& question);
// What `show --json` prints: the settings and the given rows (passwords
// only when asked), UTF-8, indented by two.
std::string databaseJson(const Context::Database& database, const std::vector<int>& rows,
                         bool passwords);

// import --from: other tools' files through the plan. The options live on
// the one "import" command; without --from it is "批量导入" as before.
struct TransferImportOptions {
    std::string from;  // a format's name or "auto"; empty: the text import
    bool dryRun = false;
    bool json = false;
    bool update = false;
    bool masterPasswordStdin = false;
};
void addTransferImportOptions(CLI::App& import, TransferImportOptions& options);
int importFromOtherTools(Context& context, const std::vector<std::string>& files,
                         const TransferImportOptions& options);

// Command groups, each in its own file.
void addStoreCommands(CLI::App& app, Context& context);
void addConnectCommands(CLI::App& app, Context& context);
void addCheckCommand(CLI::App& app, Context& context);
void addEditingCommands(CLI::App& app, Context& context);
void addProtectionCommands(CLI::App& app, Context& context);
void addExportCommand(CLI::App& app, Context& context);
void addAccountCommands(CLI::App& app, Context& context);
#ifndef _WIN32
// Only where FreeRDP stands in for the RDP client.
void addCertificateCommands(CLI::App& app, Context& context);
#endif

}  // namespace korvan::cli
