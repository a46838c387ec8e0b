#pragma once

#include <string_view>

#include "core/base/result.h"
#include "core/ports/protection.h"
#include "core/transfer/transfer_row.h"

namespace korvan {

// A Remote Desktop Connection Manager group file (".rdg", schema version
// 3). Every "server" is a row; every "group" adds its name to the group
// path of the servers inside it (the file's own node is not a group). A
// server's user name, domain and password come from its own
// "logonCredentials" unless it inherits them (no element, or inherit
// "FromParent"), in which case the nearest group that sets them gives
// them; a named credentials profile of the file is looked up by name. The
// port comes from "connectionSettings" the same way.
//
// Passwords are sealed with Windows data protection. `unsealer` opens them
// (the platform's own protection on Windows, for the user who sealed
// them); null, or a password it cannot open, leaves the row without it
// (PasswordSealed), and the rest of the file is read all the same. The
// XML is read without a DTD (see readXml). Format error when the text is
// not such a file.
Result<TransferRead> readRdg(std::string_view fileBytes, std::string_view fileName,
                             Protection* unsealer);

}  // namespace korvan
