#pragma once

#include "core/forms/form_layout.h"

namespace korvan {

// Controls of the batch dialog "批量修改". Empty boxes leave their field
// alone (AppSession::submitBatchEdit).
enum BatchEditControl : int {
    kBatchGroup = 1,
    kBatchCount,  // "已选中 N 台主机": BatchEditForm::countText, set when it opens
    kBatchUserLabel,
    kBatchUser,
    kBatchPasswordLabel,
    kBatchPassword,
    kBatchGroupLabel,
    kBatchGroupBox,  // lists AppSession::groupsInUse()
    kBatchHint,      // what an empty box and "/" mean
    // Tries the typed name and password on a few of the rows first
    // (AppSession::verifyBatchCredentials); hidden where
    // AppSession::credentialCheckAvailable() is false.
    kBatchVerify,
    kBatchApply,
    // Empty until "先验证" runs; then says how many hosts it is trying
    // while the dialog's buttons wait for the answers.
    kBatchProgress,
    // Only with accounts: the account every row takes
    // (BatchAccountChoices()), above the user box.
    kBatchAccountLabel,
    kBatchAccountBox,
};

// "批量修改", 380 × 292. The password box shows its text in clear, as the
// edit dialog's does. With `withAccounts` (the list has at least one
// account) the account box sits above the user box and the rest moves
// down a row (380 × 320); without, the dialog is as it was.
const FormLayout& BatchEditDialogLayout(bool withAccounts = false);

}  // namespace korvan
