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
    // The group path (editable, listing AppSession::groupsInUse()); between
    // the password and the button, which moves down to make room.
    kHostGroupLabel,
    kHostGroupBox,
};

// The most bytes the group box takes: a few levels of kGroupLevelMostBytes.
inline constexpr int kGroupPathMostBytes = 120;

// "添加主机" or "修改主机", 380 × 347; the two differ by a pixel here and
// there. The password box shows its text in clear.
const FormLayout& HostDialogLayout(bool edit);

}  // namespace korvan
