// protect, unprotect, passwd: the password that Remote.db is encrypted under.
#include <iostream>

#include "cli/context.h"
#include "cli/terminal.h"
#include "core/base/gbk.h"
#include "core/base/paths.h"
#include "core/ports/processes.h"
#include "core/store/sealed_envelope.h"

namespace korvan::cli {
namespace {

// The window's password box takes at most this many bytes; a longer
// password could not be typed there at start-up.
constexpr std::size_t kMostPasswordBytes = 30;

// A new password as GBK, checked as the window checks it; nullopt with
// the reason printed.
std::optional<std::string> newPassword(Result<std::string> typed) {
    if (!typed) {
        fail(typed.error().detail);
        return std::nullopt;
    }
    std::string& password = typed.value();
    const char* refusal = password.empty() ? "an empty password protects nothing"
                          : password.size() > kMostPasswordBytes
                              ? "the password is longer than 30 bytes (GBK), more than the "
                                "window's password box takes"
                              : nullptr;
    if (refusal) {
        wipe(password);
        fail(refusal);
        return std::nullopt;
    }
    return std::move(password);
}

// Reports a save; 0 on success.
int saved(const Context::Database& d, const Result<SaveOutcome>& result, const char* done) {
    if (!result) return fail("cannot save " + pathToUtf8(d.path) + ": " + result.error().detail);
    if (result.value() == SaveOutcome::SavedBeside)
        return fail(pathToUtf8(d.path) +
                    " was changed by another program; it was left as it is "
                    "and the hosts went to " +
                    pathToUtf8(d.store->conflictPath()));
    std::cerr << "korvanctl: " << done << '\n';
    return 0;
}

int protect(Context& context) {
    auto db = context.load(false, true);
    if (!db) return fail(db.error().detail);
    auto& d = db.value();
    if (d.store->isProtected()) return fail(pathToUtf8(d.path) + " is protected already");
    auto password = newPassword(context.readPassword("new password of Remote.db: ", true));
    if (!password) return 1;
    makeSystemProcesses()->keepOutOfCoreDumps();
    auto result = d.store->saveProtected(d.settings, d.hosts, *password);
    wipe(*password);
    return saved(d, result,
                 "Remote.db is protected; without its password nobody can open it, and a "
                 "forgotten password cannot be recovered");
}

int unprotect(Context& context) {
    auto db = context.load(true, true);
    if (!db) return fail(db.error().detail);
    auto& d = db.value();
    if (!d.store->isProtected()) return fail(pathToUtf8(d.path) + " is not protected");
    return saved(d, d.store->saveUnprotected(d.settings, d.hosts),
                 "Remote.db is no longer protected");
}

int passwd(Context& context) {
    auto db = context.load(true, true);
    if (!db) return fail(db.error().detail);
    auto& d = db.value();
    if (!d.store->isProtected()) return fail(pathToUtf8(d.path) + " is not protected");
    // The current password came from --unlock-fd or the terminal; the new
    // one from the terminal, twice, or else the first line of standard input.
    Result<std::string> typed = makeError(ErrorCode::WrongPassword, "no new password");
    if (standardInputIsTerminal()) {
        auto first = readLineWithoutEcho("new password of Remote.db: ");
        auto again = first ? readLineWithoutEcho("the same again: ") : std::nullopt;
        if (!first || !again) {
            typed = makeError(ErrorCode::WrongPassword, "nothing was entered");
        } else if (*first != *again) {
            typed = makeError(ErrorCode::WrongPassword,
                              "the two passwords differ; nothing was changed");
        } else if (auto converted = utf8ToGbk(*first)) {
            typed = std::move(*converted);
        } else {
            typed =
                makeError(ErrorCode::Invalid, "the password has characters that GBK cannot hold");
        }
        if (first) wipe(*first);
        if (again) wipe(*again);
    } else if (auto line = readLine()) {
        auto converted = utf8ToGbk(*line);
        wipe(*line);
        if (converted) {
            typed = std::move(*converted);
        } else {
            typed =
                makeError(ErrorCode::Invalid, "the password has characters that GBK cannot hold");
        }
    } else {
        typed = makeError(ErrorCode::WrongPassword, "standard input holds no line");
    }
    auto password = newPassword(std::move(typed));
    if (!password) return 1;
    auto result = d.store->changePassword(d.settings, d.hosts, *password);
    wipe(*password);
    return saved(d, result, "the password of Remote.db is changed");
}

}  // namespace

void addProtectionCommands(CLI::App& app, Context& context) {
    {
        auto* cmd = app.add_subcommand(
            "protect",
            "encrypt Remote.db under a new password (asked twice, or one line of "
            "--unlock-fd)");
        context.addDbOption(*cmd);
        cmd->callback([&context] { context.exitCode = protect(context); });
    }
    {
        auto* cmd = app.add_subcommand("unprotect",
                                       "save a protected Remote.db in the old, unencrypted format");
        context.addDbOption(*cmd);
        cmd->callback([&context] { context.exitCode = unprotect(context); });
    }
    {
        auto* cmd = app.add_subcommand(
            "passwd",
            "change the password of a protected Remote.db (the new one asked twice, "
            "or the first line of standard input when it is not a terminal)");
        context.addDbOption(*cmd);
        cmd->callback([&context] { context.exitCode = passwd(context); });
    }
}

}  // namespace korvan::cli
