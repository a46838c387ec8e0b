#pragma once

#include "core/forms/form_layout.h"

namespace korvan {

// Controls of the add and edit dialogs.
enum HostDialogControl : int {
    kHostBanner = 1,
    kHostGroup,
    kHostNoteLabel,
    kHostNote,
    kHostAddressLabel,
    kHostAddress,
    kHostUserLabel,
    kHostUser,
    kHostPasswordLabel,
    kHostPassword,
    kHostButton,
};

// "添加主机" or "修改主机", 380 × 321; the two differ by a pixel here and
// there. The password box shows its text in clear.
const FormLayout& HostDialogLayout(bool edit);

}  // namespace korvan
