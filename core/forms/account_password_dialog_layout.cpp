#include "core/forms/account_password_dialog_layout.h"

namespace korvan {
namespace {

using K = ControlKind;
using T = TextId;

// The boxes line up with the batch dialog's. A password is at most 4 KiB,
// as a password command may give one.
constexpr ControlLayout kAccountPasswordControls[] = {
    {kAccountPasswordGroup, K::GroupBox, T::AccountPasswordTitle, 0, 4, 376, 172},
    {kAccountPasswordCount, K::Label, kNoText, 56, 28, 272, 20},
    {kAccountPasswordNewLabel, K::Label, T::AccountNewPasswordLabel, 40, 60, 96, 24},
    {kAccountPasswordNew, K::PasswordEdit, kNoText, 136, 58, 192, 24, 4096},
    {kAccountPasswordConfirmLabel, K::Label, T::AccountConfirmPasswordLabel, 40, 92, 96, 24},
    {kAccountPasswordConfirm, K::PasswordEdit, kNoText, 136, 90, 192, 24, 4096},
    {kAccountPasswordProgress, K::Label, kNoText, 24, 136, 330, 20},
    {kAccountPasswordVerify, K::Button, T::BatchVerifyButton, 80, 184, 96, 32},
    {kAccountPasswordApply, K::Button, T::BatchApplyButton, 200, 184, 96, 32},
};

constexpr FormLayout kAccountPasswordLayout{
    T::AccountPasswordTitle, 380, 252, kAccountPasswordControls, kAccountPasswordNew,
    kAccountPasswordApply};

}  // namespace

const FormLayout& AccountPasswordDialogLayout() { return kAccountPasswordLayout; }

}  // namespace korvan
