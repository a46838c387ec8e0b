#pragma once

#include "core/app/app_session.h"
#include "windows/app/form_dialog.h"

namespace korvan {

// "参数设置": every check box and radio button click is stored at once
// through the session's ParametersForm; the button stores the resolution.
class ParametersDialog final : public FormDialog {
public:
    ParametersDialog(AppSession& session, HWND owner, HBITMAP banner);

private:
    void onInit() override;
    void onClicked(int control) override;
    void enableResolution(bool on);

    ParametersForm& form;
};

}  // namespace korvan
