#pragma once

#include <span>

#include "core/forms/form_layout.h"
#include "core/forms/main_window_layout.h"

namespace korvan {

// Controls of "账户管理": the accounts and how many hosts use each, and
// the buttons that act on the selected one (AppSession::accountManager*).
enum AccountManagerControl : int {
    kAccountsTable = 1,  // AppSession::accountTable(), one line per account
    kAccountsAdd,
    kAccountsEdit,
    kAccountsDelete,
    kAccountsPassword,  // "修改账户密码" for the selected account
    kAccountsClose,
};

// "账户管理", 520 × 340.
const FormLayout& AccountManagerLayout();

// The manager table's columns, in the order of AccountTable()'s cells:
// name, user name, where the password comes from, hosts that use it.
std::span<const ListColumn> accountTableColumns();

// Controls of the account dialog. The password boxes serve an account that
// stores its password, the program to the UTF-8 box one whose password a
// command gives (AccountControlEnabled() says which are enabled).
enum AccountDialogControl : int {
    kAccountGroup = 1,
    kAccountNameLabel,
    kAccountName,
    kAccountUserLabel,
    kAccountUser,
    kAccountStored,   // radio: a stored password
    kAccountCommand,  // radio: a password command
    kAccountPasswordLabel,
    kAccountPassword,
    kAccountConfirmLabel,
    kAccountConfirm,
    kAccountProgramLabel,
    kAccountProgram,
    kAccountArgumentsLabel,
    kAccountArguments,  // split by SplitArguments(); no shell
    kAccountArgumentsHint,
    kAccountFormatLine,  // radio: the password is the first line
    kAccountFormatGit,   // radio: git's credential answer
    kAccountTimeoutLabel,
    kAccountTimeout,
    kAccountCacheLabel,
    kAccountCache,
    kAccountUtf8,
    kAccountButton,
};

// "添加账户" or "修改账户", 400 × 429. The password boxes mask what is
// typed.
const FormLayout& AccountDialogLayout(bool edit);

}  // namespace korvan
