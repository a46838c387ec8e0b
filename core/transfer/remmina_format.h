#pragma once

#include <string_view>

#include "core/transfer/transfer_row.h"

namespace korvan {

// One Remmina profile (".remmina", an INI file): the "[remmina]" section's
// "name" (the note), "server" ("host" or "host:port"), "group", "username",
// "domain" and "protocol". Remmina keeps a password either in the desktop
// keyring or enciphered under a key of its own installation; neither is
// taken, and a row whose file holds one says so (PasswordNotCarried). A
// protocol other than RDP gives a row with the issue NotRdp; a file without
// the section gives a row refused for want of a host. Never fails.
TransferRead readRemmina(std::string_view fileBytes, std::string_view origin);

}  // namespace korvan
