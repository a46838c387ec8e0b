#pragma once

// The bytes an RDP server answers the negotiation request with.

#include <cstdint>
#include <vector>

namespace korvan::testing {

// A whole Connection Confirm (TPKT and X.224 headers) carrying a
// negotiation response (type 0x02, `value` the selected protocols) or
// failure (type 0x03, `value` the failure code), little-endian.
inline std::vector<std::uint8_t> rdpConfirm(std::uint8_t type, std::uint32_t value) {
    return {0x03,
            0x00,
            0x00,
            0x13,
            0x0E,
            0xD0,
            0x00,
            0x00,
            0x12,
            0x34,
            0x00,
            type,
            0x00,
            0x08,
            0x00,
            static_cast<std::uint8_t>(value),
            static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24)};
}

}  // namespace korvan::testing
