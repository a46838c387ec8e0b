#pragma once

#include "core/app/app_session.h"
#include "windows/app/form_dialog.h"

namespace korvan {

// "批量修改": the count of the rows it changes, the user name, password and
// group boxes (empty leaves a field alone), and its button through the
// session's SubmitBatchEdit, which keeps the dialog open after a refusal
// or a No. While the list has accounts an account box sits above the user
// box (its first, empty line leaves each row's account alone). Windows has
// no credential check, so "先验证" stays hidden unless the session has one.
class BatchEditDialog final : public FormDialog {
public:
    BatchEditDialog(AppSession& session, BatchEditForm form, HWND owner, HBITMAP banner);

private:
    void onInit() override;
    void onClicked(int control) override;
    void onChoiceChanged(int control) override;

    AppSession& session;
    BatchEditForm form;
    bool withAccounts;
};

}  // namespace korvan
