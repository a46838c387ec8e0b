/*
 * Fills the parameters dialog from the session's ParametersForm and sends each click back to it.
 * The form, not this code, decides what is stored and whether the resolution boxes can be edited.
 */
#include "windows/app/parameters_dialog.h"

namespace korvan {

ParametersDialog::ParametersDialog(AppSession& session, HWND ownerWindow, HBITMAP bannerPicture)
    : FormDialog(ParametersDialogLayout(), ownerWindow, bannerPicture),
      form(session.parameters()) {}

void ParametersDialog::enableResolution(bool on) {
    enable(kParamWidth, on);
    enable(kParamHeight, on);
}

void ParametersDialog::onInit() {
    centreOnOwner();

    ParametersOpening opening = form.Open();
    setText(kParamWidth, opening.width);
    setText(kParamHeight, opening.height);
    setChecked(kParamFullScreen, opening.fullScreen);
    enableResolution(!opening.fullScreen);
    for (int control : opening.checked) setChecked(control, true);
}

void ParametersDialog::onClicked(int control) {
    if (control == kParamFullScreen) {
        // The form's answer, not the check box's own state, decides whether width and height can
        // be edited.
        enableResolution(form.FullScreenClicked(checked(kParamFullScreen)));
    } else if (control == kParamSave) {
        // A rejected resolution leaves the dialog open.
        if (form.SaveParameters(text(kParamWidth), text(kParamHeight))) close();
    } else {
        form.RadioClicked(control);
    }
}

}  // namespace korvan
