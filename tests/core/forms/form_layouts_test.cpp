// Rules every dialog's table keeps, since both front ends take Enter, the
// first focus and the default frame from them.

#include <gtest/gtest.h>

#include "core/forms/account_password_dialog_layout.h"
#include "core/forms/batch_edit_dialog_layout.h"
#include "core/forms/export_dialog_layout.h"
#include "core/forms/host_dialog_layout.h"
#include "core/forms/import_preview_dialog_layout.h"
#include "core/forms/main_window_layout.h"
#include "core/forms/parameters_dialog_layout.h"
#include "core/forms/password_progress_layout.h"
#include "core/forms/startup_password_dialog_layout.h"

namespace korvan {
namespace {

TEST(FormLayouts, EnterPressesTheDialogsActionWhereTheFocusStarts) {
    const FormLayout* dialogs[] = {
        &BatchEditDialogLayout(),     &ExportDialogLayout(),
        &HostDialogLayout(false),     &HostDialogLayout(true),
        &ParametersDialogLayout(),    &StartupPasswordDialogLayout(),
        &ImportPreviewDialogLayout(), &AccountPasswordDialogLayout(),
    };
    for (const FormLayout* layout : dialogs) {
        SCOPED_TRACE(static_cast<int>(layout->title));
        const ControlLayout* button = layout->find(layout->defaultButton);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->kind, ControlKind::Button);
        EXPECT_NE(button->text, TextId::ButtonCancel);
        const ControlLayout* first = layout->find(layout->firstFocus);
        ASSERT_NE(first, nullptr);
        if (first->kind == ControlKind::Button) EXPECT_EQ(first->id, layout->defaultButton);
    }
    // The main window's Enter belongs to its quick locate, not to a button.
    EXPECT_EQ(MainWindowLayout().defaultButton, kNoDefaultButton);
    // The password command's window has only "取消", which gives up the
    // connection: Enter presses nothing and the focus starts elsewhere.
    const FormLayout& progress = PasswordProgressLayout();
    EXPECT_EQ(progress.defaultButton, kNoDefaultButton);
    ASSERT_NE(progress.find(progress.firstFocus), nullptr);
    EXPECT_NE(progress.find(progress.firstFocus)->kind, ControlKind::Button);
}

// "修改账户密码": two masked boxes, "先验证" and "确定修改", with their
// words, so that both front ends show the same dialog.
TEST(FormLayouts, TheAccountPasswordDialogMasksBothBoxes) {
    const FormLayout& layout = AccountPasswordDialogLayout();
    EXPECT_EQ(layout.title, TextId::AccountPasswordTitle);
    struct Case {
        int id;
        ControlKind kind;
        TextId text;
    } cases[] = {
        {kAccountPasswordCount, ControlKind::Label, kNoText},
        {kAccountPasswordNewLabel, ControlKind::Label, TextId::AccountNewPasswordLabel},
        {kAccountPasswordNew, ControlKind::PasswordEdit, kNoText},
        {kAccountPasswordConfirmLabel, ControlKind::Label, TextId::AccountConfirmPasswordLabel},
        {kAccountPasswordConfirm, ControlKind::PasswordEdit, kNoText},
        {kAccountPasswordVerify, ControlKind::Button, TextId::BatchVerifyButton},
        {kAccountPasswordApply, ControlKind::Button, TextId::BatchApplyButton},
        {kAccountPasswordProgress, ControlKind::Label, kNoText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const ControlLayout* control = layout.find(c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->kind, c.kind);
        EXPECT_EQ(control->text, c.text);
        EXPECT_LE(control->x + control->width, layout.width);
        EXPECT_LE(control->y + control->height, layout.height);
    }
    EXPECT_EQ(textUtf8(TextId::BatchVerifyButton), "先验证");
    EXPECT_EQ(textUtf8(TextId::BatchApplyButton), "确定修改");
}

}  // namespace
}  // namespace korvan
