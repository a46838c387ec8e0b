#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/ports/files.h"

namespace korvan::rdp {

// Where FreeRDP 2 keeps the certificates it trusts on first use:
// "freerdp/known_hosts2" under $XDG_CONFIG_HOME, or under $HOME/.config
// when that is unset or empty. Error (NotFound) when neither variable gives
// a folder.
Result<std::filesystem::path> knownHostsPath();

// The known-hosts text without the entries of `host` and `port`. An entry
// is a line "HOST PORT FINGERPRINT SUBJECT ISSUER ..." separated by blanks;
// FreeRDP writes host names in lower case, so the host is compared without
// regard to ASCII case, and an IPv6 literal with or without its brackets.
// Every other line (other hosts, other ports of the
// same host, comments, lines it cannot read) is kept byte for byte, line
// ends included.
struct ForgottenHost {
    std::string text;
    int removed = 0;
};
ForgottenHost forgetHostInText(std::string_view text, std::string_view host, uint16_t port);

// Removes the entries of `host` and `port` from the known-hosts file at
// `path` and gives how many there were. The file is read and replaced
// under the lock beside it, through an atomic rename, so a concurrent
// forget loses nothing and a crash leaves the old file whole; it is not
// written at all when nothing is removed. 0 when the file does not exist;
// Error when it cannot be read or replaced.
Result<int> forgetHost(Files& files, const std::filesystem::path& path, std::string_view host,
                       uint16_t port);

}  // namespace korvan::rdp
