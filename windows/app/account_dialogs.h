#pragma once

#include <memory>

#include "core/app/app_session.h"
#include "windows/app/form_dialog.h"

namespace korvan {

// "账户管理": the accounts in a table, read again from the session after
// every button, and the buttons that act on the selected line through the
// session (add, edit, delete, change the password). The dialogs those open
// are owned by this one.
class AccountManagerDialog final : public FormDialog {
public:
    AccountManagerDialog(AppSession& session, HWND owner);

private:
    void onInit() override;
    void onClicked(int control) override;
    void refill(int selected);

    AppSession& session;
};

// "添加账户" and "修改账户": the boxes from the form, the radios enabling
// the controls of a stored password or of a password command, and the
// button through the session's submitAccount, which keeps the dialog open
// after a refusal.
class AccountDialog final : public FormDialog {
public:
    AccountDialog(AppSession& session, AccountForm form, HWND owner);

private:
    void onInit() override;
    void onClicked(int control) override;
    void enableForSource();

    AppSession& session;
    AccountForm form;
};

// "修改账户密码": the number of hosts that follow, the new password and its
// confirmation, and "确定修改" through the session's submitAccountPassword,
// which keeps the dialog open after a refusal or a No. "先验证" shows only
// where the session has a credential check (never on Windows); while its
// tries run the buttons wait and the progress line says what is tried.
class AccountPasswordDialog final : public FormDialog {
public:
    AccountPasswordDialog(AppSession& session, AccountPasswordForm form, HWND owner);
    ~AccountPasswordDialog() override;

private:
    void onInit() override;
    void onClicked(int control) override;
    void showChecking(const std::string& progressGbk);

    AppSession& session;
    AccountPasswordForm form;
    // The tries end on the GUI thread, perhaps after the dialog is gone:
    // they look here first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace korvan
