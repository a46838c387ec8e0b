#pragma once

#include <QDialog>

#include "core/app/app_session.h"
#include "linux/app/form_widgets.h"

namespace korvan {

// "启动密码": a masked box whose text the button hands to the session; the
// dialog then closes. It keeps the place the window system gives it.
class StartupPasswordDialog final : public QDialog {
    Q_OBJECT
public:
    StartupPasswordDialog(AppSession& session, QWidget& mainWindow, const QPixmap& banner);

private:
    AppSession& session;
    FormWidgets controls;
};

}  // namespace korvan
