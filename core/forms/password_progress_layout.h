#pragma once

#include "core/forms/form_layout.h"

namespace korvan {

// Controls of the small window "获取密码" that shows while an account's
// password command runs before a connection.
enum PasswordProgressControl : int {
    kProgressLine = 1,  // "正在获取账户 X 的密码……", set by the session
    kProgressCancel,
};

// 320 × 130, centred on the main window, which stays disabled meanwhile.
// Enter presses nothing and the focus starts off the button: its one button
// gives up the connection, which a stray key must not do.
const FormLayout& PasswordProgressLayout();

}  // namespace korvan
