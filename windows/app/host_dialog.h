#pragma once

#include <string>
#include <vector>

#include "core/app/app_session.h"
#include "windows/app/form_dialog.h"

namespace korvan {

// "添加主机" and "修改主机": the boxes from the form, the button through
// the session's SubmitHost, which keeps the dialog open after a refusal.
// While the list has accounts an account box sits above the user box:
// with an account chosen the user box shows the account's user name and
// takes no typing; choosing none again gives back what it held before.
class HostDialog final : public FormDialog {
public:
    HostDialog(AppSession& session, HostForm form, HWND owner, HBITMAP banner);

private:
    void onInit() override;
    void onClicked(int control) override;
    void onChoiceChanged(int control) override;
    // The account chosen in the account box; empty for none (or no box).
    std::string chosenAccount() const;
    // Shows the chosen account's user name, or the row's own again.
    void followAccount();

    AppSession& session;
    HostForm form;
    bool withAccounts;
    std::vector<std::string> accounts;  // the account box's lines
    std::string ownUser;                // the user box's text while no account is chosen
};

}  // namespace korvan
