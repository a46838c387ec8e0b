#include "windows/app/host_dialog.h"

#include <utility>

namespace korvan {

HostDialog::HostDialog(AppSession& appSession, HostForm hostForm, HWND ownerWindow,
                       HBITMAP bannerPicture)
    : FormDialog(HostDialogLayout(hostForm.editedRow.has_value()), ownerWindow, bannerPicture),
      session(appSession),
      form(std::move(hostForm)) {}

void HostDialog::onInit() {
    setText(kHostNote, form.note);
    setText(kHostAddress, form.address);
    setText(kHostUser, form.user);
    setText(kHostPassword, form.password);
    setChoices(kHostGroupBox, session.groupsInUse());
    setText(kHostGroupBox, form.group);
    centreOnOwner();
}

void HostDialog::onClicked(int control) {
    if (control != kHostButton) return;
    std::string note = text(kHostNote);
    std::string address = text(kHostAddress);
    std::string user = text(kHostUser);
    std::string password = text(kHostPassword);
    std::string group = text(kHostGroupBox);
    if (session.submitHost(form, {note, address, user, password, group})) close();
}

}  // namespace korvan
