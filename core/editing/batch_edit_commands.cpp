/*
 * Turns the batch dialog's typed boxes into a checked change, writes that change into the rows
 * taken when the dialog opened, and runs password tries on a few of them. CheckBatchFields() is
 * the one place that refuses input and resolves the account line, and both SubmitBatchEdit() and
 * VerifyCredentials() start from it, so they refuse alike. StartCredentialTries() and
 * CredentialReport() also serve the account password dialog: the tries run off the GUI thread, and
 * the report pairs labels with outcomes by position.
 */
#include "core/editing/batch_edit_commands.h"

#include <memory>

#include "core/store/group_path.h"

namespace korvan {

// The indices of these lines are the accountChoice values: with accounts A and B the box reads
// empty, no-account, A, B for choices 0 to 3.
std::vector<std::string> BatchAccountChoices(const AccountList& accounts) {
    std::vector<std::string> choices{std::string(), text(TextId::BatchNoAccount)};
    for (const auto& a : accounts.all()) choices.push_back(a.name);
    return choices;
}

BatchCheck CheckBatchFields(const BatchFields& given, const AccountList* accounts) {
    BatchCheck out;
    // A copy, so that choosing an account can clear the user and password without touching the
    // caller's fields.
    BatchFields fields = given;
    const size_t accountCount = accounts ? accounts->all().size() : 0;
    // Valid choices run from 0 to accountCount + 1: with two accounts, 4 is refused, and with no
    // list only 0 and 1 pass.
    if (fields.accountChoice < 0 || static_cast<size_t>(fields.accountChoice) > accountCount + 1) {
        out.refusal = TextId::AccountNotFound;
        return out;
    }
    // An empty account name is the signal ApplyBatchChange reads as taking the rows off their
    // account.
    if (fields.accountChoice == 1) {
        out.change.account = std::string();
    } else if (fields.accountChoice >= 2) {
        out.change.account = accounts->all()[static_cast<size_t>(fields.accountChoice - 2)].name;
        // The account gives both.
        fields.user = {};
        fields.password = {};
    }
    // Checked after the clearing above, so an account line alone counts as a change, while boxes
    // typed under an account line do not.
    if (fields.user.empty() && fields.password.empty() && fields.group.empty() &&
        !out.change.account) {
        out.refusal = TextId::BatchNothingToChange;
        return out;
    }
    // The add dialog refuses a user name of one blank; an empty box here
    // means "leave it", and a password of blanks is a password there too.
    if (fields.user == " ") {
        out.refusal = TextId::HostIncomplete;
        return out;
    }
    // What the host dialogs refuse there (refuseHost); the password may
    // hold anything.
    auto control = [](std::string_view s) {
        for (char c : s)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
        return false;
    };
    if (control(fields.user) || control(fields.group)) {
        out.refusal = TextId::HostControlCharacter;
        return out;
    }
    if (!fields.group.empty()) {
        auto group = NormalizeGroupPath(fields.group);
        if (!group) {
            out.refusal = TextId::GroupLevelTooLong;
            return out;
        }
        out.change.group = std::move(*group);
    }
    // An empty box leaves the field nullopt, so its cell is not written.
    if (!fields.user.empty()) out.change.user = std::string(fields.user);
    if (!fields.password.empty()) out.change.password = std::string(fields.password);
    return out;
}

void ApplyBatchChange(HostList& hosts, std::span<const int> rows, const BatchChange& change) {
    const std::string& checking = text(TextId::StatusChecking);
    // Off their account before the cells are written, so that a user name
    // typed with "（不使用账户）" is simply the row's own.
    if (change.account && change.account->empty()) AccountList::detach(rows, hosts);
    for (int row : rows) {
        // The rows were taken when the dialog opened and may now be out of range; those are
        // skipped.
        if (row < 0 || row >= hosts.rowCount()) continue;
        if (change.user) hosts.setCellText(row, kColumnUser, *change.user);
        if (change.password) hosts.setCellText(row, kColumnPassword, *change.password);
        if (change.group) hosts.setCellText(row, kColumnGroup, *change.group);
        // The status is reset on every row written, even when only the group changed.
        hosts.setCellText(row, kColumnStatus, checking);
    }
    // Assigning comes after the cell writes, so the account's user name and password are the ones
    // the rows keep; the result of assign is discarded.
    if (change.account && !change.account->empty())
        (void)hosts.accounts().assign(*change.account, rows, hosts);
}

BatchEditCommands::BatchEditCommands(HostList& hostList, CellColourTable& colourTable,
                                     Dialogs& dialogsPort)
    : hosts(hostList), colours(colourTable), dialogs(dialogsPort) {}

std::optional<BatchEditForm> BatchEditCommands::BatchEdit() {
    BatchEditForm form;
    form.rows = hosts.selectedRows();
    if (form.rows.empty()) {
        dialogs.messageBox(text(TextId::BatchNoSelection), Dialogs::Icon::Information,
                           Dialogs::Buttons::Ok);
        return std::nullopt;
    }
    form.countText = text(TextId::BatchCountPrefix) + std::to_string(form.rows.size()) +
                     text(TextId::BatchCountSuffix);
    return form;
}

bool BatchEditCommands::refused(const BatchCheck& checked) {
    if (!checked.refusal) return false;
    // Only a group level that is too long gets the warning icon; other refusals show as
    // information.
    dialogs.messageBox(text(*checked.refusal),
                       *checked.refusal == TextId::GroupLevelTooLong ? Dialogs::Icon::Warning
                                                                     : Dialogs::Icon::Information,
                       Dialogs::Buttons::Ok);
    return true;
}

bool BatchEditCommands::SubmitBatchEdit(const BatchEditForm& form, const BatchFields& typed) {
    BatchCheck checked = CheckBatchFields(typed, &hosts.accounts());
    if (refused(checked)) return false;
    if (dialogs.messageBox(text(TextId::AskBatchEditPrefix) + std::to_string(form.rows.size()) +
                               text(TextId::AskBatchEditSuffix),
                           Dialogs::Icon::Information,
                           Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return false;
    ApplyBatchChange(hosts, form.rows, checked.change);
    // Only rows still in range get their status cell painted black on white, matching the rows
    // ApplyBatchChange wrote.
    for (int row : form.rows)
        if (row >= 0 && row < hosts.rowCount())
            colours.setCellColour(row, kColumnStatus, kColourBlack, kColourWhite);
    return true;
}

std::optional<std::string> BatchEditCommands::VerifyCredentials(const BatchEditForm& form,
                                                                const BatchFields& typed,
                                                                CredentialCheck& check,
                                                                std::function<void()> ended) {
    BatchCheck checked = CheckBatchFields(typed, &hosts.accounts());
    // An unavailable checker returns nullopt without a message, and ended is never run.
    if (refused(checked) || !check.available()) return std::nullopt;
    // An account chosen is tried with its user name and stored password.
    if (checked.change.account && !checked.change.account->empty())
        if (const Account* a = hosts.accounts().find(*checked.change.account)) {
            checked.change.user = a->user;
            if (a->storesPassword()) checked.change.password = a->password;
        }
    std::vector<CredentialTry> tries;
    for (int row : form.rows) {
        // Out-of-range rows are skipped before counting, so a later row takes their place among
        // the at most kCredentialTries.
        if (tries.size() == kCredentialTries) break;
        if (row < 0 || row >= hosts.rowCount()) continue;
        tries.push_back(CredentialTryFor(
            hosts, row, checked.change.user.value_or(hosts.cellText(row, kColumnUser)),
            checked.change.password.value_or(hosts.cellText(row, kColumnPassword))));
    }
    if (tries.empty()) return std::nullopt;
    return StartCredentialTries(std::move(tries), check, dialogs, std::move(ended));
}

CredentialTry CredentialTryFor(const HostList& hosts, int row, std::string user,
                               std::string password) {
    CredentialTry one;
    one.target.address = hosts.cellText(row, kColumnAddress);
    one.target.user = std::move(user);
    one.target.password = std::move(password);
    // The label is the note, a space, then the address, read now, so later edits to the row do not
    // change the report.
    one.label = hosts.cellText(row, kColumnNote) + " " + hosts.cellText(row, kColumnAddress);
    return one;
}

std::string StartCredentialTries(std::vector<CredentialTry> tries, CredentialCheck& check,
                                 Dialogs& dialogs, std::function<void()> ended) {
    // Split into parallel vectors; CredentialReport matches labels to outcomes by index, so both
    // keep the tries' order.
    std::vector<CredentialTarget> targets;
    std::vector<std::string> labels;
    for (auto& one : tries) {
        targets.push_back(std::move(one.target));
        labels.push_back(std::move(one.label));
    }
    std::string progress = text(TextId::VerifyingPrefix) + std::to_string(targets.size()) +
                           text(TextId::VerifyingSuffix);
    // The callback holds a pointer to dialogs, which must still exist when the tries end.
    Dialogs* shown = &dialogs;
    check.check(std::move(targets), kCredentialTimeoutMs,
                [shown, labels = std::move(labels),
                 ended = std::move(ended)](std::vector<CredentialOutcome> outcomes) {
                    // The dialog is usable again before the message, which
                    // waits for the user.
                    if (ended) ended();
                    shown->messageBox(CredentialReport(labels, outcomes),
                                      Dialogs::Icon::Information, Dialogs::Buttons::Ok);
                });
    return progress;
}

namespace {

TextId answerText(CredentialAnswer answer) {
    switch (answer) {
        case CredentialAnswer::Accepted:
            return TextId::VerifyAccepted;
        case CredentialAnswer::Refused:
            return TextId::VerifyRefused;
        case CredentialAnswer::Unverifiable:
            break;
    }
    return TextId::VerifyUnverifiable;
}

std::optional<TextId> reasonText(CredentialReason reason) {
    switch (reason) {
        case CredentialReason::None:
            return std::nullopt;
        case CredentialReason::WrongPassword:
            return TextId::VerifyWhyWrongPassword;
        case CredentialReason::AccountBarred:
            return TextId::VerifyWhyAccountBarred;
        case CredentialReason::Unreachable:
            return TextId::VerifyWhyUnreachable;
        case CredentialReason::NotRdp:
            return TextId::VerifyWhyNotRdp;
        case CredentialReason::NoPreLogonCheck:
            return TextId::VerifyWhyNoPreLogonCheck;
        case CredentialReason::TimedOut:
            return TextId::VerifyWhyTimedOut;
        case CredentialReason::NoClient:
            return TextId::VerifyWhyNoClient;
        case CredentialReason::Unsendable:
            return TextId::VerifyWhyUnsendable;
        case CredentialReason::Failed:
            break;
    }
    return TextId::VerifyWhyFailed;
}

}  // namespace

std::string CredentialReport(const std::vector<std::string>& hostLabels,
                             const std::vector<CredentialOutcome>& outcomes) {
    std::string out = text(TextId::VerifyResultsHeading);
    // The loop is driven by the labels, so extra outcomes are ignored. With three labels and two
    // outcomes, the third line reads as unverifiable with the failure reason. Lines are joined
    // with CRLF.
    for (size_t i = 0; i < hostLabels.size(); ++i) {
        // A missing outcome is a try that said nothing: not a refusal.
        CredentialOutcome outcome =
            i < outcomes.size()
                ? outcomes[i]
                : CredentialOutcome{CredentialAnswer::Unverifiable, CredentialReason::Failed};
        out += "\r\n";
        out += hostLabels[i];
        out += "  ";
        out += text(answerText(outcome.answer));
        if (auto why = reasonText(outcome.reason)) {
            out += " (";
            out += text(*why);
            out += ")";
        }
    }
    return out;
}

}  // namespace korvan
