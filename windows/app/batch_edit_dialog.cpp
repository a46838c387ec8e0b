#include "windows/app/batch_edit_dialog.h"

#include <utility>

#include "core/forms/batch_edit_dialog_layout.h"

namespace korvan {

BatchEditDialog::BatchEditDialog(AppSession& appSession, BatchEditForm batchForm, HWND ownerWindow,
                                 HBITMAP bannerPicture)
    : FormDialog(BatchEditDialogLayout(), ownerWindow, bannerPicture),
      session(appSession),
      form(std::move(batchForm)) {}

void BatchEditDialog::onInit() {
    setText(kBatchCount, form.countText);
    setChoices(kBatchGroupBox, session.groupsInUse());
    show(kBatchVerify, session.credentialCheckAvailable());
    centreOnOwner();
}

void BatchEditDialog::onClicked(int control) {
    if (control != kBatchApply && control != kBatchVerify) return;
    std::string user = text(kBatchUser);
    std::string password = text(kBatchPassword);
    std::string group = text(kBatchGroupBox);
    BatchFields typed{user, password, group};
    if (control == kBatchVerify) {
        session.verifyBatchCredentials(form, typed);
        return;
    }
    if (session.submitBatchEdit(form, typed)) close();
}

}  // namespace korvan
