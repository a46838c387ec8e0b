#include "core/store/host_address.h"

#include "core/base/gbk.h"
#include "core/store/text_rules.h"

namespace korvan {
namespace {

// An IPv6 literal written bare: nothing but hex digits, ':' and '.' (an
// embedded IPv4 tail), optionally followed by a zone after '%', with the
// ':' of an IPv6 address: a "::", or all seven (six before an IPv4 tail).
// Names never look like this, nor does an address with at most one ':', so
// those split at their ':'; so do "a:b:c", which is no address, and "::",
// the unspecified address, which names no host.
bool isBareIpv6(std::string_view address) {
    std::string_view literal = address.substr(0, address.find('%'));
    int colons = 0;
    bool dotted = false, digits = false;
    for (char c : literal) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (c == ':')
            ++colons;
        else if (c == '.')
            dotted = true;
        else if (hex)
            digits = true;
        else
            return false;
    }
    if (colons < 2 || !digits) return false;
    return literal.find("::") != std::string_view::npos || colons == (dotted ? 6 : 7);
}

// "[v6]" or "[v6]:port": the literal and its port (3389 when none follows).
// The bracket is looked for whole GBK characters at a time, so a
// double-byte character's second byte is never taken for it.
std::optional<AddressParts> bracketedAddress(std::string_view address) {
    if (address.empty() || address[0] != '[') return std::nullopt;
    size_t i = 1;
    while (i < address.size() && address[i] != ']')
        i += isGbkLeadByte(static_cast<unsigned char>(address[i])) ? 2 : 1;
    if (i >= address.size()) return std::nullopt;
    std::string_view rest = address.substr(i + 1);
    if (!rest.empty() && rest[0] != ':') return std::nullopt;
    std::string port = rest.size() > 1 ? std::string(rest.substr(1)) : std::string(kDefaultRdpPort);
    return AddressParts{std::string(address.substr(1, i - 1)), std::move(port)};
}

std::optional<AddressParts> ipv6Address(std::string_view address) {
    if (auto bracketed = bracketedAddress(address)) return bracketed;
    if (isBareIpv6(address))
        return AddressParts{std::string(address), std::string(kDefaultRdpPort)};
    return std::nullopt;
}

}  // namespace

bool isIpv6Address(std::string_view address) { return ipv6Address(address).has_value(); }

std::optional<AddressParts> splitAddress(std::string_view address) {
    if (auto v6 = ipv6Address(address)) return v6;
    auto parts = SplitText(address, ":");
    if (parts.empty()) return std::nullopt;
    if (parts.size() == 1) return AddressParts{parts[0], std::string(kDefaultRdpPort)};
    return AddressParts{parts[0], parts[1]};
}

AddressParts profileAddress(std::string_view address) {
    if (auto v6 = ipv6Address(address)) return *v6;
    auto parts = SplitText(address, ":");
    if (parts.size() < 2) return AddressParts{std::string(address), std::string(kDefaultRdpPort)};
    return AddressParts{parts[0], parts[1]};
}

}  // namespace korvan
