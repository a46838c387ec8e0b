#pragma once

#include <QDialog>

#include "core/app/app_session.h"
#include "linux/app/form_widgets.h"

namespace korvan {

// "添加主机" and "修改主机": the form the session hands over, typed into and
// submitted to the session; the dialog closes only when the session
// accepted the host. Centred on the main window.
class HostDialog final : public QDialog {
    Q_OBJECT
public:
    HostDialog(AppSession& session, HostForm form, QWidget& mainWindow, const QPixmap& banner);

private:
    void submit();

    AppSession& session;
    HostForm form;
    FormWidgets controls;
};

}  // namespace korvan
