#pragma once

#include "core/forms/form_layout.h"

namespace korvan {

// Controls of the dialog "修改账户密码" (AppSession::accountPasswordForm).
enum AccountPasswordControl : int {
    kAccountPasswordGroup = 1,
    kAccountPasswordCount,  // "将更新 N 台主机": AccountPasswordForm::countText
    kAccountPasswordNewLabel,
    kAccountPasswordNew,  // masked
    kAccountPasswordConfirmLabel,
    kAccountPasswordConfirm,  // masked; must repeat the new password
    // Tries the account's user name and the new password on a few of its
    // hosts first (AppSession::verifyAccountPassword); hidden where
    // AppSession::credentialCheckAvailable() is false.
    kAccountPasswordVerify,
    kAccountPasswordApply,  // AppSession::submitAccountPassword
    // Empty until "先验证" runs; then says how many hosts it is trying
    // while the dialog's buttons wait for the answers.
    kAccountPasswordProgress,
};

// "修改账户密码", 380 × 252.
const FormLayout& AccountPasswordDialogLayout();

}  // namespace korvan
