#pragma once

#include "core/forms/form_layout.h"

namespace korvan {

// Controls of the start-up password dialog "启动密码".
enum StartupPasswordControl : int {
    kPasswordBanner = 1,
    kPasswordGroup,
    kPasswordLabel,
    kPasswordEdit,
    kPasswordButton,
};

// The start-up password dialog, 380 × 270. It is not centred on the main
// window.
const FormLayout& StartupPasswordDialogLayout();

}  // namespace korvan
