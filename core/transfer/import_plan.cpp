#include "core/transfer/import_plan.h"

#include <optional>
#include <set>
#include <unordered_map>

#include "core/base/ascii.h"
#include "core/base/gbk.h"
#include "core/base/texts.h"
#include "core/store/account_list.h"
#include "core/store/group_path.h"
#include "core/store/host_address.h"
#include "core/store/text_rules.h"
#include "core/transfer/transfer_text.h"

namespace korvan {
namespace {

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Control characters: C0, DEL and (as UTF-8) C1. `freeText` lets C0 and
// DEL through, all but the zero byte, which no saved text can hold.
bool hasControl(std::string_view utf8, bool freeText) {
    for (size_t i = 0; i < utf8.size(); ++i) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b == 0) return true;
        if (!freeText && (b < 0x20 || b == 0x7F)) return true;
        if (b == 0xC2 && i + 1 < utf8.size()) {
            auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

std::optional<std::string> toGbk(std::string_view utf8) {
    if (isAscii(utf8)) return std::string(utf8);
    return utf8ToGbk(utf8);
}

// The group path as the host dialogs store it: blanks around each level
// and empty levels dropped. Unlike the dialogs, a long level is kept whole:
// the file had it, and cutting it would merge groups that differ.
std::string groupPath(std::string_view path) {
    std::string out;
    for (const auto& level : SplitText(path, std::string(1, kGroupSeparator))) {
        std::string_view trimmed = trimBlanks(level);
        if (trimmed.empty()) continue;
        if (!out.empty()) out += kGroupSeparator;
        out.append(trimmed);
    }
    return out;
}

// Fills plan.host from the row; false (with the issue set)
// when the row cannot become a host.
bool makeHost(TransferRow& row, PlanRow& plan) {
    // The note and the password are free text, which the list keeps with
    // any character but a zero (a note of several lines, a password with a
    // TAB), so that what an export wrote comes back whole. The other
    // fields become lines of connection profiles and group paths, where a
    // line break would start a line of its own: the host dialogs refuse
    // them there too (refuseHost).
    struct Field {
        const char* name;
        const std::string* text;
        bool freeText;
    };
    const Field fields[] = {{"note", &row.note, true},      {"address", &row.host, false},
                            {"port", &row.port, false},     {"user", &row.user, false},
                            {"domain", &row.domain, false}, {"password", &row.password, true},
                            {"group", &row.group, false}};
    for (const auto& f : fields) {
        if (hasControl(*f.text, f.freeText)) {
            plan.issue = RowIssue::ControlCharacter;
            plan.issueDetail = f.name;
            return false;
        }
    }
    // An address of blanks alone is none: Remote.db drops the blanks at
    // the ends of a text, and a save leaves out a host without an address.
    if (trimBlanks(row.host).empty()) {
        plan.issue = RowIssue::NoHost;
        return false;
    }
    std::string address = row.host;
    if (!row.port.empty() && row.host.find(':') == std::string::npos) {
        const std::optional<uint16_t> port = parsePort(row.port);
        if (!port) {
            plan.issue = RowIssue::BadPort;
            plan.issueDetail = row.port;
            return false;
        }
        if (*port != 3389) address += ":" + std::to_string(*port);
    }
    std::string user = row.user;
    if (!row.domain.empty() && !user.empty() && user.find('\\') == std::string::npos &&
        user.find('@') == std::string::npos)
        user = row.domain + "\\" + user;
    if (user == " ") {
        plan.issue = RowIssue::BlankUser;
        return false;
    }

    const std::pair<const char*, const std::string*> stored[] = {{"note", &row.note},
                                                                 {"address", &address},
                                                                 {"user", &user},
                                                                 {"password", &row.password},
                                                                 {"group", &row.group}};
    std::string* targets[] = {&plan.host.cells[kColumnNote], &plan.host.cells[kColumnAddress],
                              &plan.host.cells[kColumnUser], &plan.host.cells[kColumnPassword],
                              &plan.host.cells[kColumnGroup]};
    for (size_t i = 0; i < std::size(stored); ++i) {
        auto gbkText = toGbk(*stored[i].second);
        if (!gbkText) {
            plan.issue = RowIssue::NotGbk;
            plan.issueDetail = stored[i].first;
            return false;
        }
        *targets[i] = std::move(*gbkText);
    }
    plan.host.cells[kColumnGroup] = groupPath(plan.host.cells[kColumnGroup]);
    return true;
}

// Where each account name the rows give goes in plan.accounts, and the
// names it refuses (-1).
class PlannedAccounts {
public:
    PlannedAccounts(const HostList& hostList, ImportPlan& importPlan)
        : list(hostList), plan(importPlan) {}

    // Makes the planned host reference the row's account where it may.
    void take(const std::string& nameUtf8, PlanRow& p) {
        if (nameUtf8.empty()) return;
        auto name = toGbk(nameUtf8);
        if (!name) return;
        // The same checks an added account's name meets, with a user and
        // password that pass.
        if (refuseAccount(Account{*name, "u", "p", std::nullopt})) return;
        p.account = *name;
        auto [at, isNew] = index.try_emplace(*name, plan.accounts.size());
        if (isNew) plan.accounts.push_back(planned(*name, p.host));
        PlanAccount& a = plan.accounts[at->second];
        p.accountIssue = a.issue;
        if (a.issue == PlanAccountIssue::UserDiffers) return;
        if (a.user != p.host.cells[kColumnUser]) {
            // Another user under a name taken earlier in the files: that
            // account is not this row's.
            p.accountIssue = PlanAccountIssue::UserDiffers;
            return;
        }
        p.host.account = a.name;
        // A row keeps its account's password in its own cell.
        if (!a.exists || list.accounts().find(a.name)->storesPassword())
            p.host.cells[kColumnPassword] = a.password;
    }

private:
    PlanAccount planned(const std::string& name, const HostEntry& host) const {
        PlanAccount a;
        a.name = name;
        a.user = host.cells[kColumnUser];
        if (const Account* there = list.accounts().find(name)) {
            a.exists = true;
            if (there->user != a.user) {
                a.issue = PlanAccountIssue::UserDiffers;
                return a;
            }
            a.password = there->password;
            return a;
        }
        a.password = host.cells[kColumnPassword];
        if (a.password.empty()) a.issue = PlanAccountIssue::PasswordNotImported;
        return a;
    }

    const HostList& list;
    ImportPlan& plan;
    std::unordered_map<std::string, size_t> index;
};

}  // namespace

std::string hostIdentity(std::string_view address, std::string_view user) {
    auto parts = splitAddress(address);
    std::string key;
    if (parts) {
        key = gbkAsciiLower(parts->host);
        key += '\x01';
        key += parts->port.empty() ? std::string(kDefaultRdpPort) : parts->port;
    }
    key += '\x01';
    key.append(user);
    return key;
}

ImportPlan planImport(std::vector<TransferRow> rows, const HostList& list, bool update) {
    ImportPlan plan;
    plan.rows.resize(rows.size());
    // A key a host: the list's rows, then each new host as it is planned,
    // so that a file naming a host twice adds it once.
    std::unordered_map<std::string, int> known;
    known.reserve(static_cast<size_t>(list.rowCount()) + rows.size());
    for (int r = 0; r < list.rowCount(); ++r)
        known.emplace(hostIdentity(list.cellText(r, kColumnAddress), list.cellText(r, kColumnUser)),
                      r);
    const std::string checking = text(TextId::StatusChecking);
    PlannedAccounts accounts(list, plan);

    for (size_t i = 0; i < rows.size(); ++i) {
        TransferRow& row = rows[i];
        PlanRow& p = plan.rows[i];
        p.origin = std::move(row.origin);
        p.issue = row.issue;
        p.issueDetail = row.issueDetail;
        if (row.issue == RowIssue::NotRdp) {
            p.outcome = PlanOutcome::Skipped;
            ++plan.skipped;
            continue;
        }
        if (refusesRow(row.issue) || !makeHost(row, p)) {
            p.outcome = PlanOutcome::Refused;
            ++plan.refused;
            continue;
        }
        p.host.cells[kColumnStatus] = checking;
        accounts.take(row.account, p);
        auto [found, isNew] = known.try_emplace(
            hostIdentity(p.host.cells[kColumnAddress], p.host.cells[kColumnUser]), -1);
        if (isNew) {
            p.outcome = PlanOutcome::Added;
            ++plan.added;
            continue;
        }
        p.listRow = found->second;
        // A row without a password or group keeps the host's.
        auto differs = [&](int column, bool keepWhenEmpty) {
            const std::string& mine = p.host.cells[static_cast<size_t>(column)];
            return !(keepWhenEmpty && mine.empty()) && list.cellText(p.listRow, column) != mine;
        };
        const bool changes =
            p.listRow >= 0 && (differs(kColumnNote, false) || differs(kColumnPassword, true) ||
                               differs(kColumnGroup, true));
        if (update && changes) {
            p.outcome = PlanOutcome::Updated;
            ++plan.updated;
            // A second row for the same host is a duplicate of this one.
            found->second = -1;
            continue;
        }
        p.outcome = PlanOutcome::Duplicate;
        ++plan.skipped;
    }
    return plan;
}

int appendImportedRows(std::vector<HostEntry> hosts, HostList& list, CellColourTable& colours,
                       CheckSchedule& checks, bool checkSoon) {
    const int count = static_cast<int>(hosts.size());
    const int first = list.appendRows(std::move(hosts));
    for (int row = first; row < first + count; ++row)
        colours.setCellColour(row, kColumnNote, kColourBlue, kColourWhite);
    if (checkSoon) checks.checkSoon();
    return count;
}

int applyImportPlan(ImportPlan plan, HostList& list, CellColourTable& colours,
                    CheckSchedule& checks) {
    // Made as planned, with or without a password, where a row that is
    // added or updated is to reference them.
    std::set<std::string> used;
    for (const auto& p : plan.rows)
        if (p.outcome == PlanOutcome::Added || p.outcome == PlanOutcome::Updated)
            used.insert(p.host.account);
    for (auto& a : plan.accounts)
        if (!a.exists && used.count(a.name) && !list.accounts().find(a.name))
            list.accounts().adopt(
                Account{std::move(a.name), std::move(a.user), std::move(a.password), std::nullopt});
    std::vector<HostEntry> added;
    added.reserve(static_cast<size_t>(plan.added));
    int updated = 0;
    for (auto& p : plan.rows) {
        if (p.outcome == PlanOutcome::Added) {
            added.push_back(std::move(p.host));
        } else if (p.outcome == PlanOutcome::Updated && p.listRow >= 0 &&
                   p.listRow < list.rowCount()) {
            list.setCellText(p.listRow, kColumnNote, p.host.cells[kColumnNote]);
            for (int column : {kColumnPassword, kColumnGroup})
                if (!p.host.cells[static_cast<size_t>(column)].empty())
                    list.setCellText(p.listRow, column, p.host.cells[static_cast<size_t>(column)]);
            if (!p.host.account.empty()) {
                const int row[] = {p.listRow};
                (void)list.accounts().assign(p.host.account, row, list);
            }
            ++updated;
        }
    }
    const int count = static_cast<int>(added.size());
    if (count > 0) appendImportedRows(std::move(added), list, colours, checks, true);
    return count + updated;
}

}  // namespace korvan
