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
    // Only with accounts: the account the row takes its user name and
    // password from, above the user box (AppSession::hostAccountChoices()).
    kHostAccountLabel,
    kHostAccountBox,
};

// The most bytes the group box takes: a few levels of kGroupLevelMostBytes.
inline constexpr int kGroupPathMostBytes = 120;

// "添加主机" or "修改主机", 380 × 347; the two differ by a pixel here and
// there. The password box shows its text in clear. With `withAccounts`
// (the list has at least one account) the account box sits above the user
// box, and what follows it moves down a row (380 × 373); without, the
// dialog is exactly as it was before accounts existed.
const FormLayout& HostDialogLayout(bool edit, bool withAccounts = false);

}  // namespace korvan
