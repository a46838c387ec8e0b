#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/connect/profile_target.h"
#include "core/store/session_settings.h"

namespace korvan {

// One "name:type:value" line of an RDP connection file, bytes as in the
// text given (GBK or UTF-8: the split looks at ASCII bytes only). The value
// is everything after the second colon, colons included.
struct RdpLine {
    std::string name;
    std::string type;
    std::string value;
};

// A connection file as the RDP client reads it: its lines in file order.
struct RdpFile {
    std::vector<RdpLine> lines;

    // The value of the first line with this name, the name compared without
    // regard to ASCII case, as the Windows client does. nullopt when absent.
    std::optional<std::string> value(std::string_view name) const;
};

// Splits a text into lines at CR LF (a lone LF is accepted too). Blank
// lines and lines without two colons are passed over, as the Windows client
// passes over lines it cannot use. Never fails; pure. 0x3A and 0x0A are
// never the second byte of a GBK character, so GBK text splits whole.
RdpFile parseRdpFile(std::string_view text);

// The connection profile for `target` with the global connection
// parameters of `settings`: the 38 lines of ProfileTemplate() with their
// placeholders replaced, GBK, CR LF between lines and none after the last.
// The RDP client reads these bytes as they are. Pure.
std::string rdpProfileText(const SessionSettings& settings, const ProfileTarget& target);

}  // namespace korvan
