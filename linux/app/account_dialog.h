#pragma once

#include <QDialog>

#include "core/app/app_session.h"
#include "linux/app/form_widgets.h"

namespace korvan {

// "添加账户" and "修改账户": the form the session hands over, typed into and
// submitted to the session; the dialog closes only when the session took
// the account. The two radios of the password's source enable the
// controls the core names for each. Centred on the main window.
class AccountDialog final : public QDialog {
    Q_OBJECT
public:
    AccountDialog(AppSession& session, AccountForm form, QWidget& parent, QWidget& mainWindow);

private:
    bool commandChosen() const;
    void enableSource();
    void submit();

    AppSession& session;
    AccountForm form;
    FormWidgets controls;
};

}  // namespace korvan
