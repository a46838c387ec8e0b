#pragma once

#include <array>
#include <cstdint>

namespace korvan {

// An IPv4 address in network order: 127.0.0.1 is {127, 0, 0, 1}. Four
// bytes and nothing else, the same layout as the sockets APIs' in_addr.
struct Ipv4Address {
    std::array<std::uint8_t, 4> octets{};
};

}  // namespace korvan
