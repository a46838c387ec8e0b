#pragma once

#include <string>

#include "core/app/app_session.h"
#include "windows/app/form_dialog.h"

namespace korvan {

// "获取密码": the line "正在获取账户 X 的密码……" and "取消", shown without a
// modal loop while an account's password command runs before a connection
// (the session's wait serves its messages). "取消", Esc and the close box
// ask the session to stop the command; the session then hides it.
class PasswordProgressDialog final : public FormDialog {
public:
    PasswordProgressDialog(AppSession& session, HWND owner);

    // Shows the dialog, centred on the main window, with this line (GBK).
    void showLine(const std::string& line);
    void hide() { close(); }

private:
    void onInit() override;
    void onClicked(int control) override;
    void onCancel() override;

    AppSession& session;
};

}  // namespace korvan
