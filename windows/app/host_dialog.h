#pragma once

#include "core/app/app_session.h"
#include "windows/app/form_dialog.h"

namespace korvan {

// "添加主机" and "修改主机": the boxes from the form, the button through
// the session's SubmitHost, which keeps the dialog open after a refusal.
class HostDialog final : public FormDialog {
public:
    HostDialog(AppSession& session, HostForm form, HWND owner, HBITMAP banner);

private:
    void onInit() override;
    void onClicked(int control) override;

    AppSession& session;
    HostForm form;
};

}  // namespace korvan
