/*
 * Shows a password-fetch progress line over the main window. The cancel button, Esc and the close
 * box only ask the session to stop; none of them closes the dialog here.
 */
#include "windows/app/password_progress_dialog.h"

#include "core/forms/password_progress_layout.h"

namespace korvan {

PasswordProgressDialog::PasswordProgressDialog(AppSession& appSession, HWND ownerWindow)
    : FormDialog(PasswordProgressLayout(), ownerWindow, nullptr), session(appSession) {}

void PasswordProgressDialog::showLine(const std::string& line) {
    // Does nothing while the dialog is not open.
    if (!open()) return;
    setText(kProgressLine, line);
}

void PasswordProgressDialog::onInit() { centreOnOwner(); }

void PasswordProgressDialog::onClicked(int control) {
    if (control == kProgressCancel) session.cancelPasswordFetch();
}

void PasswordProgressDialog::onCancel() { session.cancelPasswordFetch(); }

}  // namespace korvan
