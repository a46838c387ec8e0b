// The RDP negotiation answer, as servers of each kind send it.
#include "core/monitor/rdp_negotiation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "common/rdp_confirm.h"

namespace korvan {
namespace {

using testing::rdpConfirm;

using Bytes = std::vector<std::uint8_t>;

TEST(RdpNegotiation, RequestAsksForTlsAndCredSspWithoutCookie) {
    const auto& r = kRdpNegotiationRequest;
    EXPECT_EQ((r[2] << 8) | r[3], static_cast<int>(r.size()));  // TPKT length is the whole
    EXPECT_EQ(r[4], r.size() - 5);                              // X.224 length indicator
    EXPECT_EQ(r[5], 0xE0);                                      // Connection Request
    EXPECT_EQ(r[11], 0x01);                                     // RDP_NEG_REQ follows at once
    EXPECT_EQ(r[15], 0x03);                                     // SSL | HYBRID
}

TEST(RdpNegotiation, AnswersOfEachKind) {
    using enum RdpSecurity;
    const Bytes nla = rdpConfirm(0x02, 0x2);
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<RdpSecurity> expected;
    };
    const Case cases[] = {
        {"CredSSP chosen", rdpConfirm(0x02, 0x2), Nla},
        {"CredSSP with early user authorization", rdpConfirm(0x02, 0x8), Nla},
        {"TLS chosen", rdpConfirm(0x02, 0x1), Tls},
        {"standard security chosen", rdpConfirm(0x02, 0x0), Standard},
        {"refused: CredSSP required", rdpConfirm(0x03, 5), Nla},
        {"refused: TLS required", rdpConfirm(0x03, 1), Tls},
        {"refused: TLS not allowed", rdpConfirm(0x03, 2), Standard},
        {"refused: no certificate", rdpConfirm(0x03, 3), Standard},
        // An old server confirms without negotiation data.
        {"confirm without negotiation data",
         {0x03, 0x00, 0x00, 0x0B, 0x06, 0xD0, 0x00, 0x00, 0x12, 0x34, 0x00},
         Standard},
        {"TPKT header only so far", {0x03, 0x00, 0x00, 0x13}, std::nullopt},
        {"half a confirm", Bytes(nla.begin(), nla.begin() + 12), std::nullopt},
        {"nothing yet", {}, std::nullopt},
        {"an HTTP server", {'H', 'T', 'T', 'P', '/', '1', '.', '1'}, None},
        {"an SSH banner", {'S', 'S', 'H', '-', '2', '.', '0'}, None},
        {"TPKT with a Connection Request instead",
         {0x03, 0x00, 0x00, 0x0B, 0x06, 0xE0, 0, 0, 0, 0, 0},
         None},
        {"TPKT too short for a confirm", {0x03, 0x00, 0x00, 0x05, 0x00}, None},
        {"length indicator past the packet",
         {0x03, 0x00, 0x00, 0x0B, 0x20, 0xD0, 0, 0, 0, 0, 0},
         None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readRdpAnswer(c.bytes), c.expected);
    }
}

}  // namespace
}  // namespace korvan
