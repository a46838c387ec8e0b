#pragma once

#include <QDialog>

#include "core/app/app_session.h"
#include "linux/app/form_widgets.h"

namespace korvan {

// "参数设置": opens with what the session's parameters form shows, stores
// every click at once through it, and stores the resolution on its button.
// Centred on the main window.
class ParametersDialog final : public QDialog {
    Q_OBJECT
public:
    ParametersDialog(AppSession& session, QWidget& mainWindow, const QPixmap& banner);

private:
    void setResolutionEnabled(bool enabled);
    void save();

    ParametersForm& form;
    FormWidgets controls;
};

}  // namespace korvan
