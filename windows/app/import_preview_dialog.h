#pragma once

#include "core/app/app_session.h"
#include "windows/app/form_dialog.h"

namespace korvan {

// "导入预览": the counts of the plan on top, one list line per row of the
// files, "导入" (through the session, which adds the hosts and saves, then
// the dialog closes) and "取消" (closes, nothing changed). Centred on the
// main window.
class ImportPreviewDialog final : public FormDialog {
public:
    ImportPreviewDialog(AppSession& session, ImportPreview preview, HWND owner);

private:
    void onInit() override;
    void onClicked(int control) override;

    AppSession& session;
    ImportPreview preview;
};

}  // namespace korvan
