#pragma once

#include <QDialog>

#include "core/app/app_session.h"
#include "linux/app/form_widgets.h"

namespace korvan {

// "账户管理": the accounts with how many hosts use each, and the buttons
// that hand the chosen line to the session (which opens the account
// dialogs over this one and asks its questions). The table is read again
// after every button, the chosen line kept where it still exists. A double
// click opens the line, as "修改" does. Centred on the main window.
class AccountManagerDialog final : public QDialog {
    Q_OBJECT
public:
    AccountManagerDialog(AppSession& session, QWidget& mainWindow);

    // Reads the session's table again.
    void refill();

private:
    int chosenLine() const;
    void press(int button);

    AppSession& session;
    FormWidgets controls;
};

}  // namespace korvan
