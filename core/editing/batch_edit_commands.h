#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/texts.h"
#include "core/ports/credential_check.h"
#include "core/ports/dialogs.h"
#include "core/store/cell_colour_table.h"
#include "core/store/host_list.h"

namespace korvan {

// What the batch dialog shows when it opens, and which rows it changes:
// the rows are taken when it opens, so that a later change of the selection
// cannot redirect the change.
struct BatchEditForm {
    std::vector<int> rows;  // ascending model rows
    std::string countText;  // "已选中 N 台主机" (GBK)
};

// The batch dialog's boxes as typed (GBK). An empty box leaves its field
// alone; a group of "/" alone (or blanks and "/") takes the rows out of
// their groups.
struct BatchFields {
    std::string_view user;
    std::string_view password;
    std::string_view group;
    // The line chosen in the account box, of BatchAccountChoices(): 0 (the
    // empty line) leaves each row's account alone, 1 takes the rows off
    // their account, 2 + k makes them reference the list's account k. With
    // an account chosen the user and password boxes are not looked at.
    int accountChoice = 0;
};

// The account box's lines (GBK): empty, "（不使用账户）", then every account's
// name in the list's order.
std::vector<std::string> BatchAccountChoices(const AccountList& accounts);
// Whether that line names an account: the dialog's user and password boxes
// then wait, empty, since the account gives both.
constexpr bool BatchChoiceIsAccount(int accountChoice) { return accountChoice >= 2; }

// The change a batch makes once its fields are checked.
struct BatchChange {
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> group;  // normalized; empty: no group
    // The account every row references from now on; empty: none.
    std::optional<std::string> account;
};

// The refusal for these fields, or the change they make. Refused: nothing
// to change (every box empty), a user name of one blank (as adding a host
// refuses it), a group level longer than 30 bytes, an account choice that
// names no line of BatchAccountChoices(accounts) (no list: none beyond 0).
struct BatchCheck {
    std::optional<TextId> refusal;
    BatchChange change;
};
BatchCheck CheckBatchFields(const BatchFields& fields, const AccountList* accounts = nullptr);

// Writes the change into each row (rows not in the list are skipped),
// status "检测中" as a changed host gets it from the edit dialog. An
// account change makes the rows reference the account (taking its user
// name and stored password) or no account (keeping their cells). Linear in
// the rows.
void ApplyBatchChange(HostList& hosts, std::span<const int> rows, const BatchChange& change);

// The rows "先验证" tries: the first three of the form's.
inline constexpr size_t kCredentialTries = 3;
inline constexpr int kCredentialTimeoutMs = 15000;

// "批量修改" and its dialog. GUI thread only; the references are not owned
// and must outlive the commands.
class BatchEditCommands {
public:
    BatchEditCommands(HostList& hosts, CellColourTable& colours, Dialogs& dialogs);

    // The form for the selected rows, or nullopt after telling the user
    // that none is selected.
    std::optional<BatchEditForm> BatchEdit();

    // The dialog's button. A refusal shows its message and returns false:
    // the dialog stays open with what was typed. Otherwise asks, naming
    // the number of rows; No returns false as well, and changes nothing.
    // Yes writes the rows (status "检测中", status cell black on white)
    // and returns true: the dialog closes.
    bool SubmitBatchEdit(const BatchEditForm& form, const BatchFields& typed);

    // "先验证": refuses as SubmitBatchEdit does; else tries the name and
    // password (each row's own where a box is empty) on the first
    // kCredentialTries rows, off the GUI thread, and returns the line the
    // dialog shows while they run ("正在验证 N 台主机……"). Once they end,
    // on the GUI thread, runs `ended` (the dialog takes its buttons back)
    // and then shows what each host answered in one message. Changes no
    // row. Nullopt, and `ended` never runs, when it refused or there is no
    // check to make.
    std::optional<std::string> VerifyCredentials(const BatchEditForm& form,
                                                 const BatchFields& typed, CredentialCheck& check,
                                                 std::function<void()> ended = {});

private:
    bool refused(const BatchCheck& checked);

    HostList& hosts;
    CellColourTable& colours;
    Dialogs& dialogs;
};

// The message "先验证" shows: a heading, then one line per host, its label
// (note and address, taken when the tries began) and "接受", "未接受" or
// "无法验证", with the reason in brackets when there is one.
std::string CredentialReport(const std::vector<std::string>& hostLabels,
                             const std::vector<CredentialOutcome>& outcomes);

// One host a "先验证" tries, and its label in the report.
struct CredentialTry {
    CredentialTarget target;
    std::string label;  // note and address, as the row holds them now
};
CredentialTry CredentialTryFor(const HostList& hosts, int row, std::string user,
                               std::string password);

// Starts the tries off the GUI thread and returns the line a dialog shows
// while they run ("正在验证 N 台主机……"). Once they end, on the GUI thread,
// runs `ended` (the dialog takes its buttons back) and then shows
// CredentialReport in one message. `tries` must not be empty.
std::string StartCredentialTries(std::vector<CredentialTry> tries, CredentialCheck& check,
                                 Dialogs& dialogs, std::function<void()> ended);

}  // namespace korvan
