#pragma once

#include <QDialog>
#include <QString>

#include "core/app/app_session.h"
#include "linux/app/form_widgets.h"

namespace korvan {

// "获取密码": the line "正在获取账户 X 的密码……" and "取消", shown (not
// modal) while an account's password command runs before a connection. It
// is a window of its own, not a child of the main window, so that it stays
// usable while the main window is disabled. "取消", Esc and the close box
// all ask the session to stop the command; the session closes the window.
class PasswordProgressDialog final : public QDialog {
    Q_OBJECT
public:
    PasswordProgressDialog(AppSession& session, const QWidget& mainWindow);

    void setLine(const QString& line);
    // Shows the window centred on the main window, in front.
    void showOver(const QWidget& mainWindow);

    void reject() override;

private:
    AppSession& session;
    FormWidgets controls;
};

}  // namespace korvan
