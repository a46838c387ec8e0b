#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/ports/protection.h"
#include "core/store/host_list.h"

namespace korvan {

// The host a profile connects to: what one row of the list gives the
// profile text, beside the global connection parameters. GBK text.
struct ProfileTarget {
    std::string host;          // without its port or brackets
    std::string port;          // decimal text, "3389" when the address names none
    bool ipv6 = false;         // the host is an IPv6 literal, written in brackets
    std::string user;          // the row's user cell as it is
    std::string passwordBlob;  // the row's password protected for the current user, in hex
};

// The target of a row. The password is protected through `protection`
// (ProtectPassword: "0" when protection fails); null leaves the blob empty,
// so that the profile carries no password. `password` (GBK), when given,
// is sealed in place of the row's password cell: an account's password
// that a command gave, which is never written into the list. GUI thread
// only (reads the list).
ProfileTarget profileTargetOf(const HostList& hosts, int row, Protection* protection,
                              std::optional<std::string_view> password = std::nullopt);

}  // namespace korvan
