#pragma once

#include <QDialog>

#include "core/app/app_session.h"
#include "linux/app/form_widgets.h"

namespace korvan {

// "导入预览": the counts of the plan on top, one table line per row of the
// files, and two buttons: "导入" hands the plan to the session (which adds
// the hosts and saves) and closes; "取消" closes with nothing changed.
// Centred on the main window.
class ImportPreviewDialog final : public QDialog {
    Q_OBJECT
public:
    ImportPreviewDialog(AppSession& session, ImportPreview preview, QWidget& mainWindow);

private:
    AppSession& session;
    ImportPreview preview;
    FormWidgets controls;
};

}  // namespace korvan
