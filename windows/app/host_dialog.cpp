#include "windows/app/host_dialog.h"

#include <algorithm>
#include <utility>

namespace korvan {

HostDialog::HostDialog(AppSession& appSession, HostForm hostForm, HWND ownerWindow,
                       HBITMAP bannerPicture)
    : FormDialog(HostDialogLayout(hostForm.editedRow.has_value(), appSession.hasAccounts()),
                 ownerWindow, bannerPicture),
      session(appSession),
      form(std::move(hostForm)),
      withAccounts(appSession.hasAccounts()) {}

void HostDialog::onInit() {
    setText(kHostNote, form.note);
    setText(kHostAddress, form.address);
    setText(kHostUser, form.user);
    setText(kHostPassword, form.password);
    setChoices(kHostGroupBox, session.groupsInUse());
    setText(kHostGroupBox, form.group);
    if (withAccounts) {
        accounts = session.hostAccountChoices(form);
        setChoices(kHostAccountBox, accounts);
        auto at = std::find(accounts.begin(), accounts.end(), form.account);
        choose(kHostAccountBox, at == accounts.end() ? 0 : static_cast<int>(at - accounts.begin()));
        ownUser = form.user;
        followAccount();
    }
    centreOnOwner();
}

std::string HostDialog::chosenAccount() const {
    if (!withAccounts) return {};
    const int line = choice(kHostAccountBox);
    return line >= 0 && line < static_cast<int>(accounts.size()) ? accounts[line] : std::string();
}

void HostDialog::followAccount() {
    const auto user = session.accountUser(chosenAccount());
    if (user) {
        setText(kHostUser, *user);
    } else {
        setText(kHostUser, ownUser);
    }
    enable(kHostUser, !user.has_value());
}

void HostDialog::onChoiceChanged(int control) {
    if (control != kHostAccountBox) return;
    // What the user typed is kept only while the box is theirs.
    if (IsWindowEnabled(this->control(kHostUser))) ownUser = text(kHostUser);
    followAccount();
}

void HostDialog::onClicked(int control) {
    if (control != kHostButton) return;
    std::string note = text(kHostNote);
    std::string address = text(kHostAddress);
    std::string user = text(kHostUser);
    std::string password = text(kHostPassword);
    std::string group = text(kHostGroupBox);
    std::string account = chosenAccount();
    if (session.submitHost(form, {note, address, user, password, group, account})) close();
}

}  // namespace korvan
