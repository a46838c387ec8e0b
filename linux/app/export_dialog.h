#pragma once

#include <QDialog>

#include "core/app/app_session.h"
#include "linux/app/form_widgets.h"

namespace korvan {

// "导出...": the format (CSV chosen at first) and whether the passwords go
// in (unticked at first; ticking it shows the clear-text warning). Its
// button hands the choice to the session, which asks where to write; the
// dialog closes once something was written.
class ExportDialog final : public QDialog {
    Q_OBJECT
public:
    ExportDialog(AppSession& session, QWidget& mainWindow);

private:
    AppSession& session;
    FormWidgets controls;
};

}  // namespace korvan
