#pragma once

#include <optional>
#include <string_view>

#include "core/base/texts.h"

namespace korvan {

// The fields of the add and edit dialogs, as typed (GBK).
struct HostFields {
    std::string_view note;
    std::string_view address;
    std::string_view user;
    std::string_view password;
    // The group path as typed; stored normalized (NormalizeGroupPath).
    std::string_view group = {};
    // The account chosen in the account box; empty for the row's own user
    // name and password.
    std::string_view account = {};
};

// The refusal the dialogs show for these fields, or nullopt when they are
// accepted. Note and user name must be neither empty nor exactly one
// blank, the address not empty nor blanks alone; the password must not be
// empty (blanks alone are accepted). Address, user name and group hold no
// control character (they become lines of a connection profile); note and
// password may. Nothing is trimmed and the address form is not checked. A group path
// with a level longer than 30 bytes is refused; an empty one is no group.
std::optional<TextId> refuseHost(const HostFields& fields);

// The icon of each refusal: the missing password is a warning, the rest
// are notices.
bool refusalIsWarning(TextId refusal);

}  // namespace korvan
