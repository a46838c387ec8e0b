#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/ports/connector.h"

namespace korvan {

// The client's first message of an RDP connection: a TPKT header, an X.224
// Connection Request without cookie or routing token, and a negotiation
// request asking for TLS and CredSSP (requestedProtocols = SSL | HYBRID).
// 19 bytes; every server that speaks RDP answers it with a Connection
// Confirm before it wants anything else from the client, so asking reveals
// its security without logging on.
inline constexpr std::array<std::uint8_t, 19> kRdpNegotiationRequest{
    0x03, 0x00, 0x00, 0x13,                          // TPKT: version 3, length 19
    0x0E, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00,        // X.224 CR, length indicator 14
    0x01, 0x00, 0x08, 0x00, 0x03, 0x00, 0x00, 0x00,  // RDP_NEG_REQ, SSL | HYBRID
};

// The most bytes of an answer readRdpAnswer() looks at: the Connection
// Confirm with its negotiation response.
inline constexpr std::size_t kRdpAnswerPrefix = 19;

// What the bytes a server sent after the request say about it: nullopt
// while more are needed to tell (at most kRdpAnswerPrefix), None for an
// answer that is not a Connection Confirm, otherwise the security the
// server chose or, when it refused the request, the one it insists on.
std::optional<RdpSecurity> readRdpAnswer(std::span<const std::uint8_t> received);

}  // namespace korvan
