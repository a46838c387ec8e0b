#pragma once

#include "core/app/app_session.h"
#include "windows/app/form_dialog.h"

namespace korvan {

// "启动密码": a masked box, empty at first; the button sets the password
// and closes.
class StartupPasswordDialog final : public FormDialog {
public:
    StartupPasswordDialog(AppSession& session, HWND owner, HBITMAP banner);

private:
    void onClicked(int control) override;

    AppSession& session;
};

}  // namespace korvan
