#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ports/dialogs.h"
#include "core/store/account_list.h"
#include "core/store/host_list.h"

namespace korvan {

// The arguments box of the account dialog holds a command's arguments as
// one line: blanks (spaces and tabs) separate them, and a double-quoted
// stretch keeps its blanks, so `"C:\My Files\a.kdbx" --raw` is two
// arguments. Inside quotes a doubled quote stands for one; a backslash is
// an ordinary character (Windows paths). "" alone is an empty argument.
// No shell ever sees them. Nullopt when a quote is left open.
std::optional<std::vector<std::string>> SplitArguments(std::string_view line);
// The line SplitArguments() reads back as `arguments`: an argument that is
// empty or holds a blank or a quote is quoted, its quotes doubled.
std::string JoinArguments(std::span<const std::string> arguments);

// What the account dialog shows when it opens (GBK), and which account it
// changes. The password boxes always open empty: a stored password is not
// shown again.
struct AccountForm {
    std::optional<std::string> editedName;  // nullopt for the add dialog
    std::string name;
    std::string user;
    bool command = false;        // the password comes from a command
    std::string program;         // argv[0]
    std::string arguments;       // the rest of argv, JoinArguments()
    bool gitFormat = false;      // else the first line is the password
    std::string timeout = "30";  // seconds
    std::string cache = "0";     // seconds
    bool utf8 = false;
};

// The account dialog's controls as typed (GBK).
struct AccountFields {
    std::string_view name = {};
    std::string_view user = {};
    bool command = false;
    std::string_view password = {};
    std::string_view confirmation = {};
    std::string_view program = {};
    std::string_view arguments = {};
    bool gitFormat = false;
    std::string_view timeout = {};
    std::string_view cache = {};
    bool utf8 = false;
};

AccountForm AddAccountForm();
AccountForm EditAccountForm(const Account& account);

// Whether the dialog's control takes input while the password comes from a
// command (`command`) or is stored: the password boxes serve the one, the
// program, arguments, format, timeout, cache and UTF-8 controls the other;
// the rest always do.
bool AccountControlEnabled(int control, bool command);

// The manager's table: per account, in the list's order, its name, its user
// name, "已保存密码" or "密码命令", and how many rows reference it (GBK).
std::vector<std::array<std::string, 4>> AccountTable(const HostList& hosts);

// "账户管理" and its dialogs. Every change goes through the list's
// AccountList, so rows follow their account; nothing here writes to disk.
// GUI thread only; the references are not owned and must outlive this.
class AccountCommands {
public:
    AccountCommands(HostList& hosts, Dialogs& dialogs);

    // The manager's buttons on the table line `index` (-1: none chosen).
    // Each tells the user when no account is chosen and returns nothing.
    std::optional<AccountForm> EditAccount(int index);
    // "删除": asks, naming the account. While rows reference it the
    // question says how many and that they leave it (keeping their cells
    // as plain rows). True when it was removed.
    bool DeleteAccount(int index);
    // The account "修改账户密码" acts on.
    std::optional<std::string> ChosenAccount(int index);

    // The account dialog's button. A refusal (refuseAccount(), a name
    // taken, a confirmation that differs, a quote left open, a timeout or
    // cache that is not a number) shows its text and returns false: the
    // dialog stays open with what was typed. Editing a stored-password
    // account with both password boxes empty keeps its password. A rename
    // carries every reference. True: the dialog closes.
    bool SubmitAccount(const AccountForm& form, const AccountFields& typed);

private:
    const Account* chosen(int index);
    void refuse(TextId why);

    HostList& hosts;
    Dialogs& dialogs;
};

}  // namespace korvan
