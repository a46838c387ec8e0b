#include "core/monitor/rdp_negotiation.h"

#include <algorithm>
#include <cstddef>

namespace korvan {
namespace {

constexpr std::uint8_t kTypeResponse = 0x02;
constexpr std::uint8_t kTypeFailure = 0x03;

constexpr std::uint32_t kProtocolSsl = 0x1;
constexpr std::uint32_t kProtocolHybrid = 0x2;
constexpr std::uint32_t kProtocolRdsTls = 0x4;
constexpr std::uint32_t kProtocolHybridEx = 0x8;

// Failure codes of RDP_NEG_FAILURE.
constexpr std::uint32_t kSslRequired = 1;
constexpr std::uint32_t kHybridRequired = 5;
constexpr std::uint32_t kSslWithUserAuthRequired = 6;

RdpSecurity fromSelected(std::uint32_t protocol) {
    if (protocol & (kProtocolHybrid | kProtocolHybridEx)) return RdpSecurity::Nla;
    if (protocol & (kProtocolSsl | kProtocolRdsTls)) return RdpSecurity::Tls;
    return RdpSecurity::Standard;
}

// A refusal still names a server that speaks RDP; the code tells what it
// wants instead. SSL not allowed, no certificate and inconsistent flags
// all leave standard security.
RdpSecurity fromFailure(std::uint32_t code) {
    switch (code) {
        case kHybridRequired:
            return RdpSecurity::Nla;
        case kSslRequired:
        case kSslWithUserAuthRequired:
            return RdpSecurity::Tls;
        default:
            return RdpSecurity::Standard;
    }
}

}  // namespace

std::optional<RdpSecurity> readRdpAnswer(std::span<const std::uint8_t> b) {
    if (b.size() < 4) return std::nullopt;
    if (b[0] != 0x03 || b[1] != 0x00) return RdpSecurity::None;
    std::size_t length = (std::size_t{b[2]} << 8) | b[3];
    // TPKT header and the fixed part of a Connection Confirm.
    if (length < 11) return RdpSecurity::None;
    std::size_t wanted = std::min(length, kRdpAnswerPrefix);
    if (b.size() < wanted) return std::nullopt;
    std::size_t indicator = b[4];
    if ((b[5] & 0xF0) != 0xD0 || indicator < 6 || 5 + indicator > length) return RdpSecurity::None;
    // Negotiation data follows the seven bytes of the X.224 header when the
    // length indicator leaves room for it; an older server sends none and
    // speaks standard security only.
    if (length < kRdpAnswerPrefix || indicator < 14) return RdpSecurity::Standard;
    std::uint8_t type = b[11];
    std::size_t dataLength = b[13] | (std::size_t{b[14]} << 8);
    if (dataLength != 8 || (type != kTypeResponse && type != kTypeFailure))
        return RdpSecurity::Standard;
    std::uint32_t value = b[15] | (std::uint32_t{b[16]} << 8) | (std::uint32_t{b[17]} << 16) |
                          (std::uint32_t{b[18]} << 24);
    return type == kTypeResponse ? fromSelected(value) : fromFailure(value);
}

}  // namespace korvan
