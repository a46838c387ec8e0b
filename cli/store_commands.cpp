// show, add, set, decode, encode: Remote.db in and out.
#include <algorithm>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "cli/context.h"
#include "core/base/ascii.h"
#include "core/base/gbk.h"
#include "core/base/paths.h"
#include "core/base/texts.h"
#include "core/editing/batch_edit_commands.h"
#include "core/editing/host_commands.h"
#include "core/editing/host_validation.h"
#include "core/settings/setting_rules.h"
#include "core/store/config_document.h"
#include "core/store/text_cipher.h"
#include "core/store/text_rules.h"
#include "core/transfer/export_formats.h"

namespace korvan::cli {
namespace {

std::string utf8(std::string_view gbkText) { return gbkToUtf8Lenient(gbkText); }
// For a terminal: what a stored text says, never what it could make the
// terminal do.
std::string shown(std::string_view gbkText) { return printable(gbkToUtf8Lenient(gbkText)); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The start-up password is shown only when the hosts' passwords are.
bool isSecret(const StoredField& field) {
    return field.member == &SessionSettings::startupPassword;
}

// The check settings as they take effect (an unset one shows its default).
std::vector<std::pair<std::string, std::string>> checkSettingsShown(const SessionSettings& s) {
    return {{"checkRate", std::to_string(checkRate(s))}, {"checkRdp", checkAsksRdp(s) ? "1" : "0"}};
}

int show(Context& context, bool json, bool passwords, const std::optional<std::string>& filter) {
    auto db = context.load(true);
    if (!db) return fail(db.error().detail);
    auto& d = db.value();
    // The rows shown keep the numbers they have in the whole list, so that
    // they can be given to the commands that take rows.
    std::vector<int> rows;
    if (filter) {
        auto matching = filterRows(*filter, d.hosts);
        if (!matching) return 1;
        rows = std::move(*matching);
    } else {
        for (int r = 0; r < d.hosts.rowCount(); ++r) rows.push_back(r);
    }
    if (json) {
        std::cout << databaseJson(d, rows, passwords) << '\n';
        return 0;
    }
    // A filter asks for hosts: the settings are left out.
    if (!filter) {
        std::cout << "database: " << printable(pathToUtf8(d.path))
                  << (d.report.fileFound ? "" : " (not there yet)") << '\n';
        std::cout << "protected:        "
                  << (d.store->isProtected() ? "yes (encrypted; opened with its password)" : "no")
                  << '\n';
        for (const auto& f : storedFields()) {
            if (!passwords && isSecret(f)) continue;
            std::string name(f.name);
            name.resize(18, ' ');
            std::cout << name << shown(d.settings.*(f.member)) << '\n';
        }
        for (const auto& [name, value] : checkSettingsShown(d.settings)) {
            std::string padded(name);
            padded.resize(18, ' ');
            std::cout << padded << value << '\n';
        }
        std::cout << '\n';
    }
    // The group comes last, so that the columns scripts know keep their
    // places.
    for (int r : rows) {
        std::cout << r + 1 << '\t' << shown(d.hosts.cellText(r, kColumnNote)) << '\t'
                  << shown(d.hosts.cellText(r, kColumnAddress)) << '\t'
                  << shown(d.hosts.cellText(r, kColumnUser));
        if (passwords) std::cout << '\t' << shown(d.hosts.cellText(r, kColumnPassword));
        std::cout << '\t' << shown(d.hosts.cellText(r, kColumnGroup)) << '\n';
    }
    return 0;
}

int save(Context::Database& d) {
    auto saved = d.store->save(d.settings, d.hosts);
    if (!saved) return fail("cannot save " + pathToUtf8(d.path) + ": " + saved.error().detail);
    return 0;
}

struct AddArgs {
    std::string note, address, user, group;
    std::optional<std::string> password;
    bool passwordStdin = false;
};

int add(Context& context, const AddArgs& args) {
    auto secret = readSecret(args.password, args.passwordStdin, "password: ", "--password");
    if (!secret) return 1;
    auto note = argumentToGbk(args.note, "the note");
    auto address = argumentToGbk(args.address, "the address");
    auto user = argumentToGbk(args.user, "the user name");
    auto password = argumentToGbk(*secret, "the password");
    auto group = argumentToGbk(args.group, "the group");
    if (!note || !address || !user || !password || !group) return 1;
    if (auto refusal = refuseHost({*note, *address, *user, *password, *group}))
        return fail(std::string(textUtf8(*refusal)));
    // Remote.db drops the blanks at the ends of every text: such a user name
    // would load as none, such a password as another one.
    if (std::all_of(user->begin(), user->end(), isBlank))
        return fail("the user name is only blanks, which Remote.db keeps as no user name");
    if (isBlank(password->front()) || isBlank(password->back()))
        return fail(
            "the password begins or ends with a blank, which Remote.db does not keep; "
            "the password that would be stored is not the one given");
    auto db = context.load(false, true);
    if (!db) return fail(db.error().detail);
    auto& d = db.value();
    WriteHostRow(d.hosts, d.hosts.appendRow(), {*note, *address, *user, *password, *group});
    return save(d);
}

// Why Remote.db would not keep a password as given, or nothing.
std::optional<std::string> passwordNotKept(const std::string& password) {
    if (!password.empty() && (isBlank(password.front()) || isBlank(password.back())))
        return "the password begins or ends with a blank, which Remote.db does not keep; "
               "the password that would be stored is not the one given";
    return std::nullopt;
}

struct EditArgs {
    std::string filter;
    std::optional<std::string> user, password, group;
    bool passwordStdin = false;
};

// "批量修改" over the rows the filter shows: the fields given are set on
// every one of them, the others left alone.
int edit(Context& context, const EditArgs& args) {
    std::optional<std::string> secret;
    if (args.password || args.passwordStdin) {
        secret = readSecret(args.password, args.passwordStdin, "password: ", "--password");
        if (!secret) return 1;
        if (secret->empty()) return fail("the password is empty; leave the option out to keep it");
    }
    std::optional<std::string> user, password, group;
    if (args.user && !(user = argumentToGbk(*args.user, "the user name"))) return 1;
    if (secret && !(password = argumentToGbk(*secret, "the password"))) return 1;
    if (args.group && !(group = argumentToGbk(*args.group, "the group"))) return 1;
    if (args.user && args.user->empty()) return fail("the user name is empty");
    // An empty group takes the hosts out of their groups, as "/" does in
    // the dialog, where an empty box means "leave it".
    if (group && group->empty()) group = "/";
    const std::string userText = user.value_or(""), passwordText = password.value_or(""),
                      groupText = group.value_or("");
    BatchCheck checked = CheckBatchFields({userText, passwordText, groupText});
    if (checked.refusal) {
        if (*checked.refusal == TextId::BatchNothingToChange)
            return fail("give --user, --password(-stdin) or --group");
        return fail(std::string(textUtf8(*checked.refusal)));
    }
    if (user && std::all_of(user->begin(), user->end(), isBlank))
        return fail("the user name is only blanks, which Remote.db keeps as no user name");
    if (password)
        if (auto why = passwordNotKept(*password)) return fail(*why);
    auto db = context.load(true, true);
    if (!db) return fail(db.error().detail);
    auto& d = db.value();
    auto rows = filterRows(args.filter, d.hosts);
    if (!rows) return 1;
    if (rows->empty()) return fail("no host matches the filter; nothing was changed");
    ApplyBatchChange(d.hosts, *rows, checked.change);
    if (int failed = save(d)) return failed;
    std::cout << "changed " << rows->size() << (rows->size() == 1 ? " host" : " hosts") << '\n';
    return 0;
}

// Why a value cannot be set, in words for a script's log.
std::string describeRefusal(const std::string& field, const SettingRefusal& refusal) {
    switch (refusal.kind) {
        case SettingRefusal::Kind::Empty:
            return field + " must not be empty";
        case SettingRefusal::Kind::TooSmall:
            return field + " must be at least " + std::to_string(refusal.minimum);
        case SettingRefusal::Kind::NotAChoice: {
            std::string list;
            for (const auto& value : refusal.allowed)
                list += (list.empty() ? "" : ", ") +
                        (value.empty() ? std::string("\"\"") : utf8(value));
            return field + " must be one of " + list;
        }
        case SettingRefusal::Kind::OutOfRange:
            return field + " must be a whole number from " + std::to_string(refusal.minimum) +
                   " to " + std::to_string(refusal.maximum);
        case SettingRefusal::Kind::Derived:
            break;
    }
    return field + " is the number of hosts, counted at each save";
}

int set(Context& context, const std::string& field, std::optional<std::string> value,
        bool valueStdin) {
    const StoredField* stored = findStoredField(field);
    if (!stored) {
        std::string names;
        for (auto fields : {storedFields(), optionalFields()})
            for (const auto& f : fields) names += (names.empty() ? "" : ", ") + std::string(f.name);
        return fail("unknown field \"" + field + "\"; the fields are " + names);
    }
    if (field == "startupPassword") {
        value = readSecret(value, valueStdin, "start-up password: ", "VALUE");
        if (!value) return 1;
    } else if (valueStdin) {
        return fail("only startupPassword is read from standard input");
    } else if (!value) {
        return fail("give the new value of " + field);
    }
    if (field == "startupPassword" && !value->empty() &&
        (isBlank(value->front()) || isBlank(value->back())))
        return fail(
            "the start-up password begins or ends with a blank, which Remote.db does not "
            "keep");
    auto gbkValue = argumentToGbk(*value, "the value");
    if (!gbkValue) return 1;
    if (auto refusal = refuseSetting(*stored, *gbkValue))
        return fail(describeRefusal(field, *refusal));
    auto db = context.load(false, true);
    if (!db) return fail(db.error().detail);
    db.value().settings.*(stored->member) = settingToKeep(*stored, *gbkValue);
    return save(db.value());
}

// Where the value of the encoding named by the XML declaration at the
// start of `text` lies (offset and length, quotes not included); nullopt
// when the text starts with no declaration or it names no encoding.
std::optional<std::pair<std::size_t, std::size_t>> declaredEncoding(std::string_view text) {
    if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !isBlank(text[5])) return std::nullopt;
    const std::size_t end = text.find("?>");
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view declaration = text.substr(0, end);
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos || !isBlank(declaration[at - 1])) return std::nullopt;
    at += 8;
    while (at < declaration.size() && isBlank(declaration[at])) ++at;
    if (at >= declaration.size() || declaration[at] != '=') return std::nullopt;
    ++at;
    while (at < declaration.size() && isBlank(declaration[at])) ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) {
        return std::nullopt;
    }
    const std::size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::pair{at + 1, close - at - 1};
}

// Whether the text is a whole readable document, read as a load reads it.
bool readableDocument(std::string_view text) {
    ConfigDocumentReader reader(text);
    XmlNode child;
    while (reader.next(child)) {
    }
    return reader.complete();
}

// Remote.db's documents declare the encoding they are stored in.
constexpr std::string_view kStoredEncoding = "gb18030";
// decode prints UTF-8 and says so; encode reads that back.
constexpr std::string_view kPrintedEncoding = "UTF-8";

int decode(Context& context, const std::string& file) {
    auto bytes = context.files().readAll(pathFromUtf8(file));
    if (!bytes) return fail(bytes.error().detail);
    std::string plain = TextCipher::decipher(bytes.value(), ConfigStore::kKey);
    if (!readableDocument(plain)) return fail(file + " does not decipher to a readable document");
    std::string printed = utf8(plain);
    if (auto encoding = declaredEncoding(printed))
        printed.replace(encoding->first, encoding->second, kPrintedEncoding);
    std::cout << printed << '\n';
    return 0;
}

int encode(Context& context, const std::string& out) {
    std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    if (input.size() >= 3 && input.compare(0, 3, "\xEF\xBB\xBF") == 0) input.erase(0, 3);
    // The stored document never ends in a line end; the one decode prints,
    // or an editor adds, is dropped so that decode | encode gives the file back.
    while (!input.empty() && (input.back() == '\n' || input.back() == '\r')) input.pop_back();
    // Standard input is UTF-8, as decode declares it; the file declares the
    // encoding it is stored in. A document that already names that one (a
    // script's own, written for the file) is taken as it is.
    if (auto encoding = declaredEncoding(input)) {
        std::string_view named = std::string_view(input).substr(encoding->first, encoding->second);
        if (equalsIgnoringAsciiCase(named, kPrintedEncoding)) {
            input.replace(encoding->first, encoding->second, kStoredEncoding);
        } else if (!equalsIgnoringAsciiCase(named, kStoredEncoding) &&
                   !equalsIgnoringAsciiCase(named, "GBK")) {
            return fail("standard input declares the encoding \"" + printable(named) +
                        "\"; encode reads UTF-8 (as decode prints it) and stores GBK");
        }
    }
    auto gbkText = utf8ToGbk(input);
    if (!gbkText) return fail("standard input is not UTF-8 text that GBK can hold");
    if (gbkText->find('\0') != std::string::npos) return fail("standard input holds a zero byte");
    // Three characters of cipher text a byte: a file no load would read
    // again is not written at all.
    if (3ull * gbkText->size() > static_cast<unsigned long long>(Files::kMostBytes))
        return fail("the enciphered file would be larger than " +
                    std::to_string(Files::kMostBytes >> 20) +
                    " MiB, more than Remote.db is ever read; nothing was written");
    if (!readableDocument(*gbkText)) return fail("standard input is not a readable document");
    std::string cipher = TextCipher::encipher(*gbkText, ConfigStore::kKey);
    if (out.empty()) {
        std::cout << cipher;
        return 0;
    }
    // A writer like any other: the file's lock is held while it is
    // replaced, so that no other writer's save falls in between or is
    // overwritten, and no lock file is made beside what is not a file.
    const auto target = pathFromUtf8(out);
    std::error_code ec;
    auto status = std::filesystem::status(target, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return fail(out + " is not a regular file");
    ConfigStore store(context.files(), target);
    if (auto locked = store.lock(); !locked) return fail(locked.error().detail);
    // The unprotected format never replaces a protected file without its
    // password: that is unprotect's work.
    if (fileLooksProtected(target))
        return fail(out +
                    " is protected; encode does not replace it (korvanctl unprotect removes the "
                    "protection with its password); nothing was written");
    auto written = context.files().replaceAtomically(target, cipher);
    if (!written) return fail(written.error().detail);
    return 0;
}

}  // namespace

std::string databaseJson(const Context::Database& d, const std::vector<int>& rows, bool passwords) {
    return exportJson(d.settings, d.hosts, rows, passwords, d.store->isProtected());
}

void addStoreCommands(CLI::App& app, Context& context) {
    {
        auto* cmd = app.add_subcommand("show", "print the settings and the hosts");
        context.addDbOption(*cmd);
        static bool json = false, passwords = false;
        static std::optional<std::string> filter;
        cmd->add_flag("--json", json, "one JSON object");
        cmd->add_flag("--passwords", passwords,
                      "include the passwords (the hosts' and the start-up password)");
        cmd->add_option("--filter", filter,
                        "only the hosts the window's filter box shows for this text");
        cmd->callback([&context] { context.exitCode = show(context, json, passwords, filter); });
    }
    {
        auto* cmd = app.add_subcommand("add", "append a host and save");
        context.addDbOption(*cmd);
        static AddArgs args;
        cmd->add_option("--note", args.note, "note")->required();
        cmd->add_option("--address", args.address, "address, host or host:port")->required();
        cmd->add_option("--user", args.user, "user name")->required();
        cmd->add_option("--group", args.group, "group path, levels joined by /");
        cmd->add_option("--password", args.password,
                        "password; other users can see it in the process list, so prefer "
                        "--password-stdin or the prompt");
        cmd->add_flag("--password-stdin", args.passwordStdin,
                      "read the password as one line of standard input (without either "
                      "option, a terminal is asked for it without echo)");
        cmd->callback([&context] { context.exitCode = add(context, args); });
    }
    {
        auto* cmd = app.add_subcommand(
            "edit",
            "set the user name, password and/or group of the hosts a filter shows, as "
            "\"批量修改\" does, and save");
        context.addDbOption(*cmd);
        static EditArgs args;
        cmd->add_option("--filter", args.filter,
                        "the hosts to change: the text of the window's filter box")
            ->required();
        cmd->add_option("--user", args.user, "new user name");
        cmd->add_option("--password", args.password,
                        "new password; other users can see it in the process list, so prefer "
                        "--password-stdin");
        cmd->add_flag("--password-stdin", args.passwordStdin,
                      "read the new password as one line of standard input");
        cmd->add_option("--group", args.group,
                        "new group path, levels joined by /; empty takes the hosts out of "
                        "their groups");
        cmd->callback([&context] { context.exitCode = edit(context, args); });
    }
    {
        auto* cmd = app.add_subcommand("set", "set one stored setting and save");
        context.addDbOption(*cmd);
        static std::string field;
        static std::optional<std::string> value;
        static bool valueStdin = false;
        cmd->add_option("FIELD", field, "field name, e.g. desktopWidth")->required();
        cmd->add_option("VALUE", value,
                        "new value; a startupPassword given here is visible to other users in "
                        "the process list, so leave it out to be asked, or use --password-stdin");
        cmd->add_flag("--password-stdin", valueStdin,
                      "read the startupPassword as one line of standard input");
        cmd->callback([&context] { context.exitCode = set(context, field, value, valueStdin); });
    }
    {
        auto* cmd = app.add_subcommand("decode", "print the document inside an enciphered file");
        static std::string file;
        cmd->add_option("FILE", file, "enciphered file")->required();
        cmd->callback([&context] { context.exitCode = decode(context, file); });
    }
    {
        auto* cmd = app.add_subcommand("encode", "encipher a document read from standard input");
        static std::string out;
        cmd->add_option("--out", out, "file to write (default: standard output)")
            ->check(nonEmptyPath());
        cmd->callback([&context] { context.exitCode = encode(context, out); });
    }
}

}  // namespace korvan::cli
