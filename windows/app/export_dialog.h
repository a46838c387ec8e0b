#pragma once

#include "core/app/app_session.h"
#include "windows/app/form_dialog.h"

namespace korvan {

// "导出...": the format (CSV chosen at first) and whether the passwords go
// in (unticked; ticking shows the clear-text warning). Its button hands the
// choice to the session, which asks where to write; the dialog closes once
// something was written.
class ExportDialog final : public FormDialog {
public:
    ExportDialog(AppSession& session, HWND owner);

private:
    void onInit() override;
    void onClicked(int control) override;

    AppSession& session;
};

}  // namespace korvan
