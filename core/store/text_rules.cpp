#include "core/store/text_rules.h"

#include <cmath>
#include <limits>

#include "core/base/gbk.h"

namespace korvan {

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, separator.size(), separator) == 0) {
            pieces.emplace_back(text.substr(start, i - start));
            i += separator.size();
            start = i;
        } else {
            i += isGbkLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
        }
    }
    if (start < text.size()) pieces.emplace_back(text.substr(start));
    return pieces;
}

double textToNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    double value = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        double scale = 0.1;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value += (text[i++] - '0') * scale;
            scale /= 10;
            digits = true;
        }
    }
    if (!digits) return 0;
    return negative ? -value : value;
}

long long textToInteger(std::string_view text) {
    double v = std::trunc(textToNumber(text));
    constexpr double lo = static_cast<double>(std::numeric_limits<long long>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<long long>::max());
    if (v <= lo) return std::numeric_limits<long long>::min();
    if (v >= hi) return std::numeric_limits<long long>::max();
    return static_cast<long long>(v);
}

namespace {

// An IPv6 literal written bare: nothing but hex digits, ':' and '.' (an
// embedded IPv4 tail), optionally followed by a zone after '%', with the
// ':' of an IPv6 address: a "::", or all seven (six before an IPv4 tail).
// Names never look like this, nor does an address with at most one ':', so
// those split as they always have; so do "a:b:c", which is no address, and
// "::", the unspecified address, which names no host.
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
