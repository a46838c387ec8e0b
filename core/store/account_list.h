#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/texts.h"

namespace korvan {

class HostList;

// How a password command's standard output gives the password.
enum class PasswordOutputFormat {
    Line,  // the first line
    Git,   // the value of "password=" in git's credential-helper answer
};

// A program that prints an account's password. Run without a shell: argv[0]
// is the program, found on the PATH when it names no folder.
struct AccountCommand {
    std::vector<std::string> argv;  // GBK, as every stored text
    PasswordOutputFormat format = PasswordOutputFormat::Line;
    int timeoutSeconds = 30;
    int cacheSeconds = 0;     // 0: run again for every batch
    bool utf8Output = false;  // the output is UTF-8 (else GBK, code page 936)

    bool operator==(const AccountCommand&) const = default;
};

// Named credentials that host rows reference by name. A row that
// references an account has the account's user name, and, when the account
// stores its password, the account's password, in its own cells: older
// versions of the program that know nothing of accounts read those cells
// and connect with the right credentials.
struct Account {
    std::string name;      // GBK, at most kAccountNameLimit bytes, unique
    std::string user;      // "DOMAIN\user", "user@domain" or a plain name
    std::string password;  // the stored password; unused with a command
    std::optional<AccountCommand> command;

    bool storesPassword() const { return !command.has_value(); }
    bool operator==(const Account&) const = default;
};

inline constexpr size_t kAccountNameLimit = 30;

// Why an account's fields are refused, or nullopt when they are accepted:
// a name that is empty, longer than 30 bytes or holds a control character;
// an empty user name or one of blanks; a stored password that is empty; a
// command without a program, or with a timeout outside 1..3600 s or a
// negative cache time. Uniqueness is the list's to check.
std::optional<TextId> refuseAccount(const Account& account);

// The rows of one account that an older version changed, found on load.
struct DetachedRows {
    std::string account;
    int rows = 0;
};

// "N 行已由旧版本修改，已脱离账户 X", one line per account, joined by CR LF.
std::string detachedRowsMessage(const std::vector<DetachedRows>& detached);

// The accounts of one database, in the order they are stored. Every
// change that touches rows keeps the rule above: a row's reference and its
// user and password cells agree. GUI thread only (like the hosts).
class AccountList {
public:
    const std::vector<Account>& all() const { return accounts; }
    bool empty() const { return accounts.empty(); }
    const Account* find(std::string_view name) const;

    // Adds a new account; refused (nothing changes) for the reasons of
    // refuseAccount() and for a name already taken.
    std::optional<TextId> add(Account account);

    // Replaces the account named `name` with `changed` (which may carry a new
    // name: every row that referenced the old name follows). Rows of the
    // account take its new user and, when stored, its password. Returns
    // the refusal, as add() does, or AccountNotFound.
    std::optional<TextId> change(std::string_view name, Account changed, HostList& hosts);

    // Removes the account. While rows reference it, it is refused
    // (AccountInUse) unless `detachRows`: they then keep their cells as
    // plain rows.
    std::optional<TextId> remove(std::string_view name, bool detachRows, HostList& hosts);

    // Makes the rows (out-of-range ones skipped) reference the account and
    // gives them its user and, when stored, its password. Returns the
    // number of rows changed, or the refusal.
    std::optional<TextId> assign(std::string_view name, std::span<const int> rows, HostList& hosts,
                                 int* changed = nullptr) const;

    // The rows (out-of-range ones skipped) stop referencing an account and
    // keep their cells.
    static int detach(std::span<const int> rows, HostList& hosts);

    // How many rows reference each account, in all() order.
    std::vector<int> referenceCounts(const HostList& hosts) const;
    // The rows that reference the account, ascending.
    static std::vector<int> rowsOf(std::string_view name, const HostList& hosts);

    // After loading: a row whose user (or, for an account that stores its
    // password, whose password) differs from its account's was edited by
    // an older version. It keeps its own values and loses the reference;
    // nothing is overwritten. Rows that reference an account the list does
    // not have keep the reference (they refuse to connect). Returns one
    // entry per account that lost rows, in all() order.
    std::vector<DetachedRows> detachRowsEditedElsewhere(HostList& hosts) const;

    // The loaded accounts, as they were stored.
    void replaceAll(std::vector<Account> loaded) { accounts = std::move(loaded); }
    // One loaded account more, as it was stored (its name is not yet taken).
    void adopt(Account loaded) { accounts.push_back(std::move(loaded)); }

private:
    Account* findMutable(std::string_view name);
    void fillRow(const Account& account, int row, HostList& hosts) const;

    std::vector<Account> accounts;
};

}  // namespace korvan
