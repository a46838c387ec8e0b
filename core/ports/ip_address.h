#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace korvan {

// An IPv4 or IPv6 address in network order. An IPv4 address uses the first
// four bytes only: 127.0.0.1 is {127, 0, 0, 1, 0, ...}, the layout of the
// sockets APIs' in_addr; an IPv6 address uses all sixteen, as in6_addr.
struct IpAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};

    friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// The address a probe takes from a name's lookup: its first IPv4 address,
// else its first IPv6 one. A resolver offers the addresses in the order
// the system lists them and may stop once settled(). Never allocates, so
// a resolver on a helper thread cannot throw through it.
class AddressChoice {
public:
    void offer(const IpAddress& listed) {
        if (!listed.v6 && !v4) v4 = listed;
        if (listed.v6 && !v6) v6 = listed;
    }
    // An IPv4 address has been offered: nothing later changes the choice.
    bool settled() const { return v4.has_value(); }
    std::optional<IpAddress> chosen() const { return v4 ? v4 : v6; }

private:
    std::optional<IpAddress> v4, v6;
};

}  // namespace korvan
