#pragma once

#include <QDialog>

#include "core/app/app_session.h"
#include "linux/app/form_widgets.h"

namespace korvan {

// "修改账户密码": how many hosts follow, the new password twice (masked),
// "先验证" (shown only where the session has a credential check), which
// tries it on a few of the account's hosts and changes nothing, and
// "确定修改", after which the dialog closes once the session changed the
// account. While the hosts are tried the dialog says so and its buttons,
// closing included, wait for the answers. Centred on the main window.
class AccountPasswordDialog final : public QDialog {
    Q_OBJECT
public:
    AccountPasswordDialog(AppSession& session, AccountPasswordForm form, QWidget& parent,
                          QWidget& mainWindow);

    void reject() override;

private:
    void press(int button);
    // An empty line: the tries ended, the buttons work again.
    void showChecking(const QString& progress);

    AppSession& session;
    AccountPasswordForm form;
    FormWidgets controls;
    bool checking = false;
};

}  // namespace korvan
