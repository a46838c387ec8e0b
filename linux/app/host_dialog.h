#pragma once

#include <QDialog>

#include "core/app/app_session.h"
#include "linux/app/form_widgets.h"

namespace korvan {

// "添加主机" and "修改主机": the form the session hands over, typed into and
// submitted to the session; the dialog closes only when the session
// accepted the host. While the list has accounts an account box chooses the
// row's credentials. Centred on the main window.
class HostDialog final : public QDialog {
    Q_OBJECT
public:
    HostDialog(AppSession& session, HostForm form, QWidget& mainWindow, const QPixmap& banner);

private:
    void submit();
    // The account box changed: with an account the user box shows its user
    // name and the password box nothing, neither editable; with none they
    // take back what they held.
    void accountChosen();
    std::string chosenAccount() const;

    AppSession& session;
    HostForm form;
    FormWidgets controls;
    std::vector<std::string> accountChoices;
    // What the user and password boxes held before an account was chosen.
    QString ownUser;
    QString ownPassword;
    bool showingAccount = false;
};

}  // namespace korvan
