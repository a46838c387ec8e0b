#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvan {

// Host and port of an address "host[:port]".
struct AddressParts {
    std::string host;
    std::string port;
};

inline constexpr std::string_view kDefaultRdpPort = "3389";

// The address as the reachability check reads it: no parts (empty address)
// gives nullopt; one part is the host on port 3389; otherwise the first two
// parts, later ones ignored. An IPv6 literal, bare ("::1", on port 3389) or
// in brackets ("[::1]:3390", "[::1]"), is one host without its brackets.
std::optional<AddressParts> splitAddress(std::string_view address);

// The address as a connection profile uses it: with fewer than two parts the
// whole text (a trailing ":" included) is the host, on port 3389. IPv6
// literals as for splitAddress().
AddressParts profileAddress(std::string_view address);

// Whether splitAddress() and profileAddress() read the address as an IPv6
// literal (bare or in brackets).
bool isIpv6Address(std::string_view address);

}  // namespace korvan
