#pragma once

#include <array>
#include <cstdint>

namespace korvan {

// An IPv4 or IPv6 address in network order. An IPv4 address uses the first
// four bytes only: 127.0.0.1 is {127, 0, 0, 1, 0, ...}, the layout of the
// sockets APIs' in_addr; an IPv6 address uses all sixteen, as in6_addr.
struct IpAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};

    friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

}  // namespace korvan
