#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/texts.h"
#include "core/ports/connector.h"
#include "core/ports/credential_check.h"
#include "core/ports/dialogs.h"
#include "core/store/host_list.h"

namespace korvan {

// Changing the password of an account that stores it ("修改账户密码"): one
// change that every row referencing the account follows, tried first on a
// few of those rows if the user wants. Nothing changes before the user
// says Yes, so a refusal, a No or a try leaves the hosts (and Remote.db)
// as they were.

// Whether the last check of a row saw its port answer RDP and ask for
// network level authentication: only such a host checks a password before
// its own logon screen, so only such a host can say a password is wrong.
// The session builds it from the checker's last results.
using AnsweredNla = std::function<bool(int row)>;

// What the dialog shows when it opens, taken then: the account it changes,
// the rows that follow, and the rows "先验证" tries.
struct AccountPasswordForm {
    std::string account;          // GBK
    std::vector<int> rows;        // the rows that reference it, ascending
    std::string countText;        // "将更新 N 台主机" (GBK)
    std::vector<int> sampleRows;  // at most kCredentialTries of `rows` that answered NLA
};

// The form for the account, or why it cannot be changed here: a missing
// account (AccountNotFound) or one whose password a command gives
// (AccountRotateCommandAccount).
struct AccountPasswordOpening {
    std::optional<TextId> refusal;
    AccountPasswordForm form;
};
AccountPasswordOpening accountPasswordForm(const HostList& hosts, std::string_view account,
                                           const AnsweredNla& answeredNla);

// Why a new password is refused, or nullopt: an empty one, one with blanks
// at its ends (as refuseAccount() refuses them), one the confirmation does
// not repeat byte for byte. Without a confirmation (korvanctl reads the
// password once) the last check is left out.
std::optional<TextId> refuseNewAccountPassword(std::string_view password,
                                               std::optional<std::string_view> confirmation);

// Gives the account the new password; every row that references it takes
// it into its password cell. The refusal of AccountList::change or of
// accountPasswordForm(), with nothing changed.
std::optional<TextId> rotateAccountPassword(HostList& hosts, std::string_view account,
                                            std::string_view password);

// The tries a change may follow without the user's look at them: at least
// one host took the password and none turned it down. A host that could
// not say (unreachable, no NLA, time-out) neither stops nor allows it.
bool triesAllowRotation(const std::vector<CredentialOutcome>& outcomes);

// What a port's answer to the RDP question already says of a password try:
// "无法验证" with its reason for a port that took no connection, gave no
// RDP answer or asked for less than network level authentication; nullopt
// for a port that asked for it (only a try can tell).
std::optional<CredentialOutcome> probeRulesOutTry(const ProbeResult& probe);

// The dialog "修改账户密码" on the GUI thread. The references are not
// owned and must outlive the commands.
class AccountRotation {
public:
    AccountRotation(HostList& hosts, Dialogs& dialogs);

    // The form for the account, or nullopt after telling the user why not.
    std::optional<AccountPasswordForm> OpenAccountPassword(std::string_view account,
                                                           const AnsweredNla& answeredNla);

    // "先验证": the account's user name and the new password tried on the
    // form's sample rows, off the GUI thread, with the batch dialog's time
    // and report (CredentialReport). Returns the line the dialog shows
    // while they run; once they end, on the GUI thread, `ended` runs and
    // then the report shows. Changes nothing. Nullopt, after telling the
    // user, for a refused password, a vanished account or no sample rows;
    // nullopt silently when `check` cannot try at all.
    std::optional<std::string> VerifyAccountPassword(const AccountPasswordForm& form,
                                                     std::string_view password,
                                                     CredentialCheck& check,
                                                     std::function<void()> ended = {});

    // "确定修改": a refusal shows its message and returns false (the dialog
    // stays open); else asks Yes/No naming the account and how many hosts
    // follow; No returns false and changes nothing. Yes changes the
    // account, runs `save` once (the session's save, which tells a failure
    // itself and returns false then) and, when saved, says "已更新 N 台主机".
    // Returns true once changed: the dialog closes.
    bool SubmitAccountPassword(const AccountPasswordForm& form, std::string_view password,
                               std::string_view confirmation, const std::function<bool()>& save);

private:
    void tell(TextId refusal);

    HostList& hosts;
    Dialogs& dialogs;
};

}  // namespace korvan
