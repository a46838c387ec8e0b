/*
 * Keeps the list of named accounts and links them to host rows through each row's account name.
 * Adding or changing an account first runs refuseAccount. Changing copies the user and any stored
 * password into every linked row and relinks them on a rename. Removing refuses while rows still
 * link unless asked to detach them. detachRowsEditedElsewhere unlinks rows whose cells no longer
 * match their account, and detachedRowsMessage turns its result into one line per account.
 */
#include "core/store/account_list.h"

#include <algorithm>

#include "core/base/ascii.h"
#include "core/store/host_list.h"

namespace korvan {
namespace {

// C0 and DEL; a GBK trail byte is 0x40 or more, so no byte of a
// double-byte character is taken for one.
bool hasControl(std::string_view s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Remote.db drops the blanks at the ends of a stored text, so a text with
// such blanks would read back as another one.
bool blankAtEnds(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // " admin" and "admin\t" are refused; the empty text passes here and is left to the emptiness
    // checks.
    return !s.empty() && (blank(s.front()) || blank(s.back()));
}

bool blanksOnly(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

std::optional<TextId> refuseAccount(const Account& account) {
    // Emptiness is tested first, so a blanks-only name reports empty rather than blanks at the
    // ends.
    if (account.name.empty() || blanksOnly(account.name)) return TextId::AccountNameEmpty;
    if (account.name.size() > kAccountNameLimit) return TextId::AccountNameTooLong;
    if (hasControl(account.name) || blankAtEnds(account.name)) return TextId::AccountNameInvalid;
    // blanksOnly is also true for the empty text, so an empty user is refused here.
    if (blanksOnly(account.user)) return TextId::AccountUserEmpty;
    if (hasControl(account.user) || blankAtEnds(account.user)) return TextId::AccountUserInvalid;
    if (account.command) {
        const auto& c = *account.command;
        if (c.argv.empty() || c.argv.front().empty()) return TextId::AccountCommandEmpty;
        // The timeout must lie from 1 to 3600 seconds; a cache of 0 is allowed.
        if (c.timeoutSeconds < 1 || c.timeoutSeconds > 3600 || c.cacheSeconds < 0)
            return TextId::AccountCommandLimits;
    } else {
        // Only an empty password and blanks at its ends are refused; blanks inside pass.
        if (account.password.empty()) return TextId::AccountPasswordEmpty;
        if (blankAtEnds(account.password)) return TextId::AccountPasswordBlankEnds;
    }
    return std::nullopt;
}

std::string detachedRowsMessage(const std::vector<DetachedRows>& detached) {
    std::string out;
    for (const auto& d : detached) {
        // Lines are joined with CRLF, with none after the last; 3 detached rows of account "a"
        // give "3", the middle text, then "a".
        if (!out.empty()) out += "\r\n";
        out += std::to_string(d.rows) + text(TextId::AccountDetachedMiddle) + d.account;
    }
    return out;
}

const Account* AccountList::find(std::string_view name) const {
    for (const auto& a : accounts)
        if (a.name == name) return &a;
    return nullptr;
}

Account* AccountList::findMutable(std::string_view name) {
    // Reuses the const lookup; the object is reached through a non-const this, so writing through
    // the result is allowed.
    return const_cast<Account*>(std::as_const(*this).find(name));
}

std::optional<TextId> AccountList::add(Account account) {
    if (auto refusal = refuseAccount(account)) return refusal;
    // Names are compared byte for byte, so names differing only in case are distinct.
    if (find(account.name)) return TextId::AccountNameTaken;
    accounts.push_back(std::move(account));
    return std::nullopt;
}

std::optional<TextId> AccountList::change(std::string_view name, Account changed, HostList& hosts) {
    Account* current = findMutable(name);
    if (!current) return TextId::AccountNotFound;
    if (auto refusal = refuseAccount(changed)) return refusal;
    const bool renamed = changed.name != current->name;
    // Keeping the same name never clashes with itself.
    if (renamed && find(changed.name)) return TextId::AccountNameTaken;
    // Copied before the assignment below overwrites current->name.
    const std::string oldName = current->name;
    *current = std::move(changed);
    for (int row = 0; row < hosts.rowCount(); ++row) {
        if (hosts.accountOf(row) != oldName) continue;
        // Rows are matched by the old name, relinked to the new one, then refilled.
        if (renamed) hosts.setAccount(row, current->name);
        fillRow(*current, row, hosts);
    }
    return std::nullopt;
}

std::optional<TextId> AccountList::remove(std::string_view name, bool detachRows, HostList& hosts) {
    auto it = std::find_if(accounts.begin(), accounts.end(),
                           [&](const Account& a) { return a.name == name; });
    if (it == accounts.end()) return TextId::AccountNotFound;
    // When no row links, detach runs on an empty list and changes nothing.
    const auto rows = rowsOf(name, hosts);
    if (!rows.empty() && !detachRows) return TextId::AccountInUse;
    detach(rows, hosts);
    accounts.erase(it);
    return std::nullopt;
}

std::optional<TextId> AccountList::assign(std::string_view name, std::span<const int> rows,
                                          HostList& hosts, int* changed) const {
    const Account* account = find(name);
    if (!account) return TextId::AccountNotFound;
    int n = 0;
    for (int row : rows) {
        // Rows out of range are skipped and not counted in *changed; changed may be null.
        if (row < 0 || row >= hosts.rowCount()) continue;
        hosts.setAccount(row, account->name);
        fillRow(*account, row, hosts);
        ++n;
    }
    if (changed) *changed = n;
    return std::nullopt;
}

int AccountList::detach(std::span<const int> rows, HostList& hosts) {
    int n = 0;
    for (int row : rows) {
        // Rows already unlinked are not counted, so the result is the number actually detached.
        if (row < 0 || row >= hosts.rowCount() || hosts.accountOf(row).empty()) continue;
        hosts.setAccount(row, {});
        ++n;
    }
    return n;
}

// Counts follow the order of the accounts; a row naming no listed account counts nowhere.
std::vector<int> AccountList::referenceCounts(const HostList& hosts) const {
    std::vector<int> counts(accounts.size(), 0);
    for (int row = 0; row < hosts.rowCount(); ++row) {
        const auto& name = hosts.accountOf(row);
        if (name.empty()) continue;
        for (size_t i = 0; i < accounts.size(); ++i)
            if (accounts[i].name == name) {
                ++counts[i];
                break;
            }
    }
    return counts;
}

std::vector<int> AccountList::rowsOf(std::string_view name, const HostList& hosts) {
    std::vector<int> rows;
    // An empty name would match every unlinked row, so it returns none.
    if (name.empty()) return rows;
    for (int row = 0; row < hosts.rowCount(); ++row)
        if (hosts.accountOf(row) == name) rows.push_back(row);
    return rows;
}

std::vector<DetachedRows> AccountList::detachRowsEditedElsewhere(HostList& hosts) const {
    std::vector<int> lost(accounts.size(), 0);
    for (int row = 0; row < hosts.rowCount(); ++row) {
        const auto& name = hosts.accountOf(row);
        if (name.empty()) continue;
        for (size_t i = 0; i < accounts.size(); ++i) {
            const Account& a = accounts[i];
            if (a.name != name) continue;
            const auto& cells = hosts.entry(row).cells;
            // The password column is compared only for accounts that store a password; command
            // accounts compare the user alone.
            const bool edited = cells[kColumnUser] != a.user ||
                                (a.storesPassword() && cells[kColumnPassword] != a.password);
            if (edited) {
                // Unlinking leaves the edited cells as they are.
                hosts.setAccount(row, {});
                ++lost[i];
            }
            break;
        }
    }
    std::vector<DetachedRows> out;
    for (size_t i = 0; i < accounts.size(); ++i)
        if (lost[i] > 0) out.push_back({accounts[i].name, lost[i]});
    return out;
}

void AccountList::fillRow(const Account& account, int row, HostList& hosts) const {
    // A cell is written only when its text differs from the account's.
    if (hosts.cellText(row, kColumnUser) != account.user)
        hosts.setCellText(row, kColumnUser, account.user);
    if (account.storesPassword() && hosts.cellText(row, kColumnPassword) != account.password)
        hosts.setCellText(row, kColumnPassword, account.password);
}

}  // namespace korvan
