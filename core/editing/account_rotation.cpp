/*
 * Changes the password of an account that stores one, optionally trying it first on a few of the
 * account's rows. accountPasswordForm() snapshots the rows and picks the sample.
 * VerifyAccountPassword() hands the sample to StartCredentialTries() from the batch edit code.
 * SubmitAccountPassword() asks Yes/No and then calls rotateAccountPassword(), which makes the
 * single AccountList::change that the rows follow. Each dialog method looks the account up again
 * by name, since the form may be older than the list, and reports refusals through tell().
 */
#include "core/editing/account_rotation.h"

#include <algorithm>

#include "core/base/secret.h"
#include "core/editing/batch_edit_commands.h"

namespace korvan {

AccountPasswordOpening accountPasswordForm(const HostList& hosts, std::string_view account,
                                           const AnsweredNla& answeredNla) {
    AccountPasswordOpening out;
    const Account* found = hosts.accounts().find(account);
    if (!found) {
        out.refusal = TextId::AccountNotFound;
        return out;
    }
    if (!found->storesPassword()) {
        out.refusal = TextId::AccountRotateCommandAccount;
        return out;
    }
    auto& form = out.form;
    form.account = found->name;
    // The rows are taken now, so the count and the sample describe the list as it was when the
    // dialog opened.
    form.rows = AccountList::rowsOf(account, hosts);
    form.countText = text(TextId::AccountRotateCountPrefix) + std::to_string(form.rows.size()) +
                     text(TextId::AccountRotateCountSuffix);
    // Keeps the first NLA rows in list order: with rows 2, 5, 7 and 9 all answering NLA, the
    // sample is 2, 5, 7. An empty answeredNla picks none, which VerifyAccountPassword reports as
    // AccountRotateNoSample.
    for (int row : form.rows) {
        if (form.sampleRows.size() == kCredentialTries) break;
        if (answeredNla && answeredNla(row)) form.sampleRows.push_back(row);
    }
    return out;
}

std::optional<TextId> refuseNewAccountPassword(std::string_view password,
                                               std::optional<std::string_view> confirmation) {
    // The account's own rule for a stored password, with a stand-in name
    // and user that it accepts.
    Account probe{"a", "u", std::string(password), std::nullopt};
    auto refusal = refuseAccount(probe);
    // The probe's copy of the password goes through wipe() before the result is looked at, so this
    // happens on every path.
    wipe(probe.password);
    if (refusal) return refusal;
    // Compared byte for byte only after the account rule passes, so an empty or blank-edged
    // password reports that rule rather than a mismatch.
    if (confirmation && *confirmation != password) return TextId::AccountPasswordMismatch;
    return std::nullopt;
}

std::optional<TextId> rotateAccountPassword(HostList& hosts, std::string_view account,
                                            std::string_view password) {
    const Account* found = hosts.accounts().find(account);
    if (!found) return TextId::AccountNotFound;
    if (!found->storesPassword()) return TextId::AccountRotateCommandAccount;
    // A copy is changed and handed to change(). The old password copied with it goes through
    // wipe() before the new one is assigned.
    Account changed = *found;
    wipe(changed.password);
    changed.password = std::string(password);
    return hosts.accounts().change(account, std::move(changed), hosts);
}

// Accepted plus Unverifiable allows the change, and Accepted plus Refused does not. All
// Unverifiable, or no outcomes at all, also does not, since any_of then finds no Accepted.
bool triesAllowRotation(const std::vector<CredentialOutcome>& outcomes) {
    auto is = [](CredentialAnswer answer) {
        return [answer](const CredentialOutcome& o) { return o.answer == answer; };
    };
    return std::any_of(outcomes.begin(), outcomes.end(), is(CredentialAnswer::Accepted)) &&
           std::none_of(outcomes.begin(), outcomes.end(), is(CredentialAnswer::Refused));
}

// Reachability is tested first, so an unreachable port is Unreachable whatever rdp holds. Only Nla
// leaves the answer to a try, Standard and Tls mean no pre-logon check, and any other value counts
// as NotRdp.
std::optional<CredentialOutcome> probeRulesOutTry(const ProbeResult& probe) {
    if (!probe.reachable())
        return CredentialOutcome{CredentialAnswer::Unverifiable, CredentialReason::Unreachable};
    if (probe.rdp == RdpSecurity::Nla) return std::nullopt;
    if (probe.rdp == RdpSecurity::Standard || probe.rdp == RdpSecurity::Tls)
        return CredentialOutcome{CredentialAnswer::Unverifiable, CredentialReason::NoPreLogonCheck};
    return CredentialOutcome{CredentialAnswer::Unverifiable, CredentialReason::NotRdp};
}

AccountRotation::AccountRotation(HostList& hostList, Dialogs& dialogsPort)
    : hosts(hostList), dialogs(dialogsPort) {}

void AccountRotation::tell(TextId refusal) {
    dialogs.messageBox(text(refusal), Dialogs::Icon::Information, Dialogs::Buttons::Ok);
}

std::optional<AccountPasswordForm> AccountRotation::OpenAccountPassword(
    std::string_view account, const AnsweredNla& answeredNla) {
    auto opening = accountPasswordForm(hosts, account, answeredNla);
    if (opening.refusal) {
        tell(*opening.refusal);
        return std::nullopt;
    }
    return std::move(opening.form);
}

std::optional<std::string> AccountRotation::VerifyAccountPassword(const AccountPasswordForm& form,
                                                                  std::string_view password,
                                                                  CredentialCheck& check,
                                                                  std::function<void()> ended) {
    if (auto refusal = refuseNewAccountPassword(password, std::nullopt)) {
        tell(*refusal);
        return std::nullopt;
    }
    const Account* account = hosts.accounts().find(form.account);
    if (!account) {
        tell(TextId::AccountNotFound);
        return std::nullopt;
    }
    if (!check.available()) return std::nullopt;
    std::vector<CredentialTry> tries;
    for (int row : form.sampleRows) {
        // Rows may have gone since the form was taken; those now out of range are skipped, and if
        // none is left the user is told there is no sample.
        if (row < 0 || row >= hosts.rowCount()) continue;
        tries.push_back(CredentialTryFor(hosts, row, account->user, std::string(password)));
    }
    if (tries.empty()) {
        tell(TextId::AccountRotateNoSample);
        return std::nullopt;
    }
    return StartCredentialTries(std::move(tries), check, dialogs, std::move(ended));
}

bool AccountRotation::SubmitAccountPassword(const AccountPasswordForm& form,
                                            std::string_view password,
                                            std::string_view confirmation,
                                            const std::function<bool()>& save) {
    if (auto refusal = refuseNewAccountPassword(password, confirmation)) {
        tell(*refusal);
        return false;
    }
    const Account* account = hosts.accounts().find(form.account);
    // Checked again because the account may have been removed, or switched to a command, since the
    // dialog opened.
    if (!account || !account->storesPassword()) {
        tell(account ? TextId::AccountRotateCommandAccount : TextId::AccountNotFound);
        return false;
    }
    // The rows as they are now: the dialog is modal, so they are the form's
    // unless something beside it changed them.
    const size_t count = AccountList::rowsOf(form.account, hosts).size();
    if (dialogs.messageBox(text(TextId::AskAccountRotatePrefix) + form.account +
                               text(TextId::AskAccountRotateMiddle) + std::to_string(count) +
                               text(TextId::AskAccountRotateSuffix),
                           Dialogs::Icon::Information,
                           Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return false;
    if (auto refusal = rotateAccountPassword(hosts, form.account, password)) {
        tell(*refusal);
        return false;
    }
    // save runs only after the change succeeded. An empty save, or one returning false, skips the
    // success message, but true is still returned because the account has already changed.
    if (save && save())
        dialogs.messageBox(text(TextId::AccountRotatedPrefix) + std::to_string(count) +
                               text(TextId::AccountRotatedSuffix),
                           Dialogs::Icon::Information, Dialogs::Buttons::Ok);
    return true;
}

}  // namespace korvan
