/*
 * Hands the masked box's text to the session when the password button is pressed, then closes.
 * Clicks on other controls are ignored.
 */
#include "windows/app/startup_password_dialog.h"

namespace korvan {

StartupPasswordDialog::StartupPasswordDialog(AppSession& appSession, HWND ownerWindow,
                                             HBITMAP bannerPicture)
    : FormDialog(StartupPasswordDialogLayout(), ownerWindow, bannerPicture), session(appSession) {}

void StartupPasswordDialog::onClicked(int control) {
    if (control != kPasswordButton) return;
    session.setStartupPassword(text(kPasswordEdit));
    close();
}

}  // namespace korvan
