// account: named credentials that rows reference, from a script.
#include <algorithm>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stop_token>

#include "cli/context.h"
#include "cli/main_thread_queue.h"
#include "core/base/gbk.h"
#include "core/base/paths.h"
#include "core/base/secret.h"
#include "core/base/texts.h"
#include "core/editing/account_rotation.h"
#include "core/editing/batch_edit_commands.h"
#include "core/monitor/checker.h"
#include "core/monitor/socket_connector.h"
#include "core/ports/credential_check.h"
#include "core/settings/setting_rules.h"
#include "core/store/account_list.h"
#ifndef _WIN32
#include "linux/ports/credential_check.h"
#endif

namespace korvan::cli {
namespace {

// Names, users and command arguments are stored as GBK, so every value this file prints or puts in
// JSON goes through this conversion to UTF-8.
std::string utf8(std::string_view gbkText) { return gbkToUtf8Lenient(gbkText); }

// Looks up the UTF-8 text of a refusal and hands it to fail, returning fail's value so callers can
// use it directly as their exit code.
int refused(TextId refusal) { return fail(std::string(textUtf8(refusal))); }

// Writes the settings and the host list back through the store and returns 0 on success; on
// failure the message names the database path and the store's error detail.
int save(Context::Database& d) {
    auto saved = d.store->save(d.settings, d.hosts);
    if (!saved) return fail("cannot save " + pathToUtf8(d.path) + ": " + saved.error().detail);
    return 0;
}

// Every format other than Git prints as "line", which is the inverse of the parsing in commandOf.
const char* formatName(PasswordOutputFormat f) {
    return f == PasswordOutputFormat::Git ? "git" : "line";
}

// The stored password itself is never written out; "source" only says whether the credentials come
// from a password or a command. The "command" object is present only for command accounts, and
// "hosts" is the reference count the caller passes in.
nlohmann::ordered_json accountJson(const Account& a, int hosts) {
    nlohmann::ordered_json j;
    j["name"] = utf8(a.name);
    j["user"] = utf8(a.user);
    j["source"] = a.command ? "command" : "password";
    if (a.command) {
        nlohmann::ordered_json c;
        nlohmann::ordered_json argv = nlohmann::ordered_json::array();
        for (const auto& arg : a.command->argv) argv.push_back(utf8(arg));
        c["argv"] = std::move(argv);
        c["format"] = formatName(a.command->format);
        c["timeout"] = a.command->timeoutSeconds;
        c["cache"] = a.command->cacheSeconds;
        c["utf8"] = a.command->utf8Output;
        j["command"] = std::move(c);
    }
    j["hosts"] = hosts;
    return j;
}

int list(Context& context, bool json) {
    auto db = context.load(true);
    if (!db) return fail(db.error().detail);
    const auto& hosts = db.value().hosts;
    const auto& accounts = hosts.accounts().all();
    // referenceCounts is indexed in step with all(), so counts[i] is the number of hosts using
    // accounts[i]; both loops below depend on that pairing.
    const auto counts = hosts.accounts().referenceCounts(hosts);
    if (json) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (size_t i = 0; i < accounts.size(); ++i)
            out.push_back(accountJson(accounts[i], counts[i]));
        std::cout << out.dump(2) << '\n';
        return 0;
    }
    // Plain output is one tab-separated line per account (name, user, source, count), with "1
    // host" in the singular and "2 hosts" otherwise.
    for (size_t i = 0; i < accounts.size(); ++i) {
        const Account& a = accounts[i];
        std::cout << printable(utf8(a.name)) << '\t' << printable(utf8(a.user)) << '\t'
                  << (a.command ? "command" : "password") << '\t' << counts[i]
                  << (counts[i] == 1 ? " host" : " hosts") << '\n';
    }
    return 0;
}

// The argv of --command: a JSON array of strings, UTF-8, stored as GBK.
std::optional<std::vector<std::string>> parseArgv(const std::string& text) {
    // Parsing with exceptions turned off gives a discarded value instead of throwing. An empty
    // array is refused as well, so a command always has at least its program.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array() || parsed.empty()) {
        fail("--command takes a JSON array of strings, e.g. '[\"pass\",\"show\",\"rdp/admin\"]'");
        return std::nullopt;
    }
    std::vector<std::string> argv;
    for (const auto& item : parsed) {
        if (!item.is_string()) {
            fail("--command takes a JSON array of strings only");
            return std::nullopt;
        }
        const auto& s = item.get_ref<const std::string&>();
        if (s.find('\0') != std::string::npos) {
            fail("an argument of --command holds a zero character");
            return std::nullopt;
        }
        // On failure argumentToGbk is left to report the problem; this function returns nullopt
        // without adding a message of its own.
        auto g = argumentToGbk(s, "an argument of --command");
        if (!g) return std::nullopt;
        argv.push_back(std::move(*g));
    }
    return argv;
}

// Each subcommand fills its own instance while the command line is parsed. The optional fields let
// set tell a flag that was not given apart from one that was given, so only the given flags change
// the account.
struct AccountArgs {
    std::string name;
    std::optional<std::string> user, rename, command, format;
    std::optional<int> timeout, cache;
    std::optional<int> verify;  // set: try the new password on this many hosts first
    bool passwordStdin = false;
    bool utf8Output = false;
};

// The command settings given on the command line over `base`.
std::optional<AccountCommand> commandOf(const AccountArgs& args, AccountCommand base) {
    if (args.command) {
        auto argv = parseArgv(*args.command);
        if (!argv) return std::nullopt;
        base.argv = std::move(*argv);
    }
    if (args.format) {
        if (*args.format == "git")
            base.format = PasswordOutputFormat::Git;
        else if (*args.format == "line")
            base.format = PasswordOutputFormat::Line;
        else {
            fail("--format is line or git");
            return std::nullopt;
        }
    }
    if (args.timeout) base.timeoutSeconds = *args.timeout;
    if (args.cache) base.cacheSeconds = *args.cache;
    if (args.utf8Output) base.utf8Output = true;
    return base;
}

// Reads one secret from standard input or a prompt and converts it to GBK; nullopt when either
// step fails.
std::optional<std::string> readAccountPassword() {
    auto secret = readSecret(std::nullopt, true, "password: ", "--password-stdin");
    if (!secret) return std::nullopt;
    return argumentToGbk(*secret, "the password");
}

int add(Context& context, const AccountArgs& args) {
    // The two booleans are equal both when neither source is given and when both are, so exactly
    // one source gets through.
    if (args.passwordStdin == args.command.has_value())
        return fail("give exactly one of --password-stdin and --command");
    // A password account has no command, so flags that only shape a command are refused rather
    // than silently ignored.
    if (!args.command && (args.format || args.timeout || args.cache || args.utf8Output))
        return fail("--format, --timeout, --cache and --utf8 go with --command");
    // Both conversions run before the check below, so a bad name and a bad user are both reported
    // in one run.
    auto name = argumentToGbk(args.name, "the name");
    auto user = argumentToGbk(args.user.value_or(""), "the user name");
    if (!name || !user) return 1;
    // The account starts with an empty password and no command; exactly one of the branches below
    // fills in its source.
    Account account{*name, *user, {}, std::nullopt};
    if (args.command) {
        auto command = commandOf(args, {});
        if (!command) return 1;
        account.command = std::move(*command);
    } else {
        auto password = readAccountPassword();
        if (!password) return 1;
        account.password = std::move(*password);
    }
    // The account is checked on its own before the database is loaded, so a malformed account
    // fails without opening the file.
    if (auto refusal = refuseAccount(account)) return refused(*refusal);
    auto db = context.load(false, true);
    if (!db) return fail(db.error().detail);
    auto& d = db.value();
    // The list can still refuse the account against what is already stored; in that case nothing
    // is saved.
    if (auto refusal = d.hosts.accounts().add(std::move(account))) return refused(*refusal);
    return save(d);
}

// The platform's way of trying a password on a host, if it has one.
std::unique_ptr<CredentialCheck> makeCredentialCheck([[maybe_unused]] GuiThread& gui) {
#ifdef _WIN32
    return nullptr;
#else
    return makeFreeRdpCredentialCheck(gui);
#endif
}

// The upper bound of --verify; set refuses 0 and anything above this.
constexpr int kMostVerifyHosts = 10;

// --verify: asks the account's hosts once, as `check` does with the RDP
// question on, which of them answer RDP and ask for network level
// authentication (only those check a password before their logon), tries
// the account's user and the new password on up to `most` of them at once
// and prints what each answered. True when the change may go ahead: one
// host at least took the password and none turned it down.
bool verifyBeforeChange(const Context::Database& d, std::string_view name, const Account& changed,
                        int most) {
    // The rows whose hosts reference the account, under its current name.
    const std::vector<int> rows = AccountList::rowsOf(name, d.hosts);
    std::vector<ProbeTarget> targets;
    std::vector<int> probedRows;
    // Rows whose address yields no probe target are skipped. probedRows[k] stays paired with
    // targets[k], and later with probed[k].
    for (int row : rows) {
        auto target = reachabilityTarget(d.hosts.cellText(row, kColumnAddress));
        if (!target) continue;
        targets.push_back(std::move(*target));
        probedRows.push_back(row);
    }
    ProbeOptions options;
    options.startsPerSecond = checkRate(d.settings);
    options.askRdp = true;
    // Sized up front, because the probe callback stores each result at its target's index k. The
    // stop token is never signalled, and the results are read right after probe returns.
    std::vector<ProbeResult> probed(targets.size());
    auto connector = makeSystemConnector();
    connector->probe(
        targets, options, std::stop_token{}, [&](size_t k, const ProbeResult& r) { probed[k] = r; },
        [] {});
    auto print = [](const std::vector<std::string>& labels,
                    const std::vector<CredentialOutcome>& outcomes) {
        std::string report = gbkToUtf8Lenient(CredentialReport(labels, outcomes));
        // Each pass erases only the '\r' of a CRLF, so "a\r\nb" becomes "a\nb"; the search starts
        // over until none is left.
        for (size_t at; (at = report.find("\r\n")) != std::string::npos;) report.erase(at, 1);
        std::cout << report << '\n';
    };
    std::vector<CredentialTarget> tries;
    std::vector<std::string> labels;
    // Without a host to try, the first of those asked say why.
    std::vector<std::string> passedLabels;
    // Outcomes of hosts the probe already ruled out, capped at most entries. They are printed only
    // when no host can be tried.
    std::vector<CredentialOutcome> passed;
    // Hosts are taken in row order until most of them are queued. With most 3 and five usable
    // hosts, the last two are never tried.
    for (size_t k = 0; k < probedRows.size() && tries.size() < static_cast<size_t>(most); ++k) {
        const int row = probedRows[k];
        std::string label =
            d.hosts.cellText(row, kColumnNote) + " " + d.hosts.cellText(row, kColumnAddress);
        if (auto ruledOut = probeRulesOutTry(probed[k])) {
            if (passed.size() < static_cast<size_t>(most)) {
                passed.push_back(*ruledOut);
                passedLabels.push_back(std::move(label));
            }
            continue;
        }
        // Each try carries the changed user and password. On the path where no checker exists,
        // these copies are wiped before returning.
        tries.push_back({d.hosts.cellText(row, kColumnAddress), changed.user, changed.password});
        labels.push_back(std::move(label));
    }
    if (tries.empty()) {
        print(passedLabels, passed);
        fail(
            "no host of this account answers RDP with network level authentication; nothing "
            "was changed");
        return false;
    }
    // The queue stands in for the GUI thread the checker reports through; runUntil pumps it until
    // the outcome callback has stored its result.
    MainThreadQueue mainThread;
    auto check = makeCredentialCheck(mainThread);
    if (!check || !check->available()) {
        for (auto& t : tries) wipe(t.password);
        fail("no RDP client here can try a password (xfreerdp); nothing was changed");
        return false;
    }
    std::optional<std::vector<CredentialOutcome>> outcomes;
    check->check(std::move(tries), kCredentialTimeoutMs,
                 [&](std::vector<CredentialOutcome> got) { outcomes = std::move(got); });
    mainThread.runUntil([&] { return outcomes.has_value(); });
    print(labels, *outcomes);
    // When rotation is not allowed, the message says "did not accept" if any host refused, and
    // "could not verify" if no host refused but none could confirm.
    if (triesAllowRotation(*outcomes)) return true;
    fail(std::any_of(
             outcomes->begin(), outcomes->end(),
             [](const CredentialOutcome& o) { return o.answer == CredentialAnswer::Refused; })
             ? "a host did not accept the new password; nothing was changed"
             : "no host could verify the new password; nothing was changed");
    return false;
}

// All flag checks and the password read happen before the database is loaded, so a bad flag
// combination fails before anything is read or prompted.
int set(Context& context, const AccountArgs& args) {
    std::optional<std::string> password;
    // Unlike add, giving neither source is allowed, so set can change only the user or the name.
    if (args.passwordStdin && args.command)
        return fail("give --password-stdin or --command, not both");
    if (args.verify && !args.passwordStdin)
        return fail("--verify tries a new password: give it with --password-stdin");
    if (args.verify && (*args.verify < 1 || *args.verify > kMostVerifyHosts))
        return fail("--verify wants a number of hosts from 1 to " +
                    std::to_string(kMostVerifyHosts));
    if (args.passwordStdin && !(password = readAccountPassword())) return 1;
    auto name = argumentToGbk(args.name, "the name");
    if (!name) return 1;
    std::optional<std::string> user, rename;
    if (args.user && !(user = argumentToGbk(*args.user, "the user name"))) return 1;
    if (args.rename && !(rename = argumentToGbk(*args.rename, "the new name"))) return 1;
    auto db = context.load(true, true);
    if (!db) return fail(db.error().detail);
    auto& d = db.value();
    const Account* current = d.hosts.accounts().find(*name);
    if (!current) return refused(TextId::AccountNotFound);
    // changed is a copy; the stored account stays untouched until change() succeeds.
    Account changed = *current;
    if (rename) changed.name = *rename;
    if (user) changed.user = *user;
    // A new password turns a command account into a password account by dropping its command.
    if (password) {
        changed.password = std::move(*password);
        changed.command.reset();
    }
    if (args.command || args.format || args.timeout || args.cache || args.utf8Output) {
        // Command settings given without --command on a password account are refused, because
        // there is no command to adjust.
        if (!args.command && !changed.command)
            return fail("this account stores its password: give --command to change it into one");
        // The current command is the base, so unspecified fields keep their values; a password
        // account being turned into a command account starts from defaults.
        auto command = commandOf(args, changed.command.value_or(AccountCommand{}));
        if (!command) return 1;
        changed.command = std::move(*command);
        // The account now takes its secret from the command, so any stored password is cleared.
        changed.password.clear();
    }
    // Counted under the old name before change(), which may rename the account; after a rename,
    // rowsOf with the old name would find none.
    const int rows = static_cast<int>(AccountList::rowsOf(*name, d.hosts).size());
    if (args.verify) {
        // Refused fields are told before any host is asked.
        if (auto refusal = refuseAccount(changed)) return refused(*refusal);
        if (!verifyBeforeChange(d, *name, changed, *args.verify)) return 1;
    }
    // The list can still refuse here; on refusal nothing is saved, even after a successful
    // --verify.
    if (auto refusal = d.hosts.accounts().change(*name, std::move(changed), d.hosts))
        return refused(*refusal);
    if (int failed = save(d)) return failed;
    std::cout << "updated " << rows << (rows == 1 ? " host" : " hosts") << '\n';
    return 0;
}

int assign(Context& context, const std::string& nameUtf8, const std::vector<std::string>& rowArgs,
           const std::optional<std::string>& filter) {
    // The comparison is true both when there are no rows and no filter and when both are given, so
    // exactly one form is accepted.
    if (rowArgs.empty() == !filter.has_value()) return fail("give ROW... or --filter TEXT");
    auto name = argumentToGbk(nameUtf8, "the name");
    if (!name) return 1;
    auto db = context.load(true, true);
    if (!db) return fail(db.error().detail);
    auto& d = db.value();
    // The account must exist before any row is parsed, so an unknown name is reported first.
    if (!d.hosts.accounts().find(*name)) return refused(TextId::AccountNotFound);
    std::vector<int> rows;
    if (filter) {
        auto matching = filterRows(*filter, d.hosts);
        if (!matching) return 1;
        rows = std::move(*matching);
        if (rows.empty()) return fail("no host matches the filter; nothing was changed");
    } else {
        for (const auto& a : rowArgs) {
            // A single bad row argument aborts the run before any row is assigned.
            auto row = parseRow(a, d.hosts);
            if (!row) return 1;
            rows.push_back(*row);
        }
    }
    int changed = 0;
    // changed receives the count the list reports, which is what gets printed.
    if (auto refusal = d.hosts.accounts().assign(*name, rows, d.hosts, &changed))
        return refused(*refusal);
    if (int failed = save(d)) return failed;
    std::cout << "assigned " << changed << (changed == 1 ? " host" : " hosts") << '\n';
    return 0;
}

int detach(Context& context, const std::vector<std::string>& rowArgs) {
    auto db = context.load(true, true);
    if (!db) return fail(db.error().detail);
    auto& d = db.value();
    std::vector<int> rows;
    for (const auto& a : rowArgs) {
        auto row = parseRow(a, d.hosts);
        if (!row) return 1;
        rows.push_back(*row);
    }
    // The return value is the number of given rows that referenced an account; zero ends in
    // failure and skips the save.
    const int n = AccountList::detach(rows, d.hosts);
    if (n == 0) return fail("none of these rows references an account; nothing was changed");
    if (int failed = save(d)) return failed;
    std::cout << "detached " << n << (n == 1 ? " host" : " hosts") << '\n';
    return 0;
}

int remove(Context& context, const std::string& nameUtf8, bool detachRows) {
    auto name = argumentToGbk(nameUtf8, "the name");
    if (!name) return 1;
    auto db = context.load(true, true);
    if (!db) return fail(db.error().detail);
    auto& d = db.value();
    // Collected before removal and used only to put the count into the AccountInUse message.
    const auto rows = AccountList::rowsOf(*name, d.hosts);
    if (auto refusal = d.hosts.accounts().remove(*name, detachRows, d.hosts)) {
        if (*refusal == TextId::AccountInUse)
            return fail(std::to_string(rows.size()) +
                        " hosts reference this account; give --detach to keep them as plain rows");
        return refused(*refusal);
    }
    return save(d);
}

}  // namespace

// Every option target is static because CLI11 writes to it during parsing and the callbacks read
// it after this function has returned. The callbacks keep a reference to context, so context must
// outlive parsing.
void addAccountCommands(CLI::App& app, Context& context) {
    auto* account = app.add_subcommand("account", "named credentials that hosts reference");
    // Plain "account" with no subcommand is refused by CLI11.
    account->require_subcommand(1);
    {
        auto* cmd = account->add_subcommand("list", "the accounts and how many hosts use each");
        static bool json = false;
        cmd->add_flag("--json", json, "one JSON array");
        context.addDbOption(*cmd);
        cmd->callback([&context] { context.exitCode = list(context, json); });
    }
    // Shared by add and set, so both accept the same source flags; each command then checks which
    // combinations it allows.
    auto commandOptions = [](CLI::App* cmd, AccountArgs& args) {
        cmd->add_option("--command", args.command,
                        "the password command as a JSON array of strings (no shell)");
        cmd->add_option("--format", args.format, "line (first line of output) or git");
        cmd->add_option("--timeout", args.timeout, "seconds the command may take (default 30)");
        cmd->add_option("--cache", args.cache, "seconds its answer is kept in memory (default 0)");
        cmd->add_flag("--utf8", args.utf8Output, "the command prints UTF-8 (default GBK)");
        cmd->add_flag("--password-stdin", args.passwordStdin,
                      "read the stored password as one line of standard input");
    };
    {
        static AccountArgs args;
        auto* cmd = account->add_subcommand("add", "add an account and save");
        cmd->add_option("NAME", args.name, "the account's name")->required();
        cmd->add_option("--user", args.user, "DOMAIN\\user or user@domain")->required();
        commandOptions(cmd, args);
        context.addDbOption(*cmd);
        cmd->callback([&context] { context.exitCode = add(context, args); });
    }
    {
        static AccountArgs args;
        auto* cmd = account->add_subcommand(
            "set", "change an account; every host that references it follows, in one save");
        cmd->add_option("NAME", args.name, "the account's name")->required();
        cmd->add_option("--user", args.user, "new user name");
        cmd->add_option("--rename", args.rename, "new name (references follow)");
        cmd->add_option("--verify", args.verify,
                        "first try the new password on up to K hosts of the account that "
                        "answer RDP with NLA; change only when one accepts and none refuses");
        commandOptions(cmd, args);
        context.addDbOption(*cmd);
        cmd->callback([&context] { context.exitCode = set(context, args); });
    }
    {
        static std::string name;
        static std::vector<std::string> rows;
        static std::optional<std::string> filter;
        auto* cmd = account->add_subcommand("assign", "make rows take an account's credentials");
        cmd->add_option("NAME", name, "the account's name")->required();
        cmd->add_option("ROW", rows, "row numbers, as the list shows them");
        cmd->add_option("--filter", filter, "the rows the filter box would show");
        context.addDbOption(*cmd);
        cmd->callback([&context] { context.exitCode = assign(context, name, rows, filter); });
    }
    {
        static std::vector<std::string> rows;
        auto* cmd = account->add_subcommand("detach", "rows keep their credentials as their own");
        cmd->add_option("ROW", rows, "row numbers")->required();
        context.addDbOption(*cmd);
        cmd->callback([&context] { context.exitCode = detach(context, rows); });
    }
    {
        static std::string name;
        static bool detachRows = false;
        auto* cmd = account->add_subcommand("rm", "remove an account");
        cmd->add_option("NAME", name, "the account's name")->required();
        cmd->add_flag("--detach", detachRows, "rows that reference it keep their credentials");
        context.addDbOption(*cmd);
        cmd->callback([&context] { context.exitCode = remove(context, name, detachRows); });
    }
}

}  // namespace korvan::cli
