#pragma once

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

}  // namespace korvan
