#include "core/connect/rdp_file.h"

#include <array>

#include "core/base/ascii.h"
#include "core/base/gbk.h"
#include "core/connect/profile_template.h"
#include "core/connect/profile_text.h"

namespace korvan {

std::optional<std::string> RdpFile::value(std::string_view name) const {
    for (const auto& line : lines)
        if (equalsIgnoringAsciiCase(line.name, name)) return line.value;
    return std::nullopt;
}

RdpFile parseRdpFile(std::string_view text) {
    RdpFile file;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t first = line.find(':');
        if (first == std::string_view::npos) continue;
        size_t second = line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        file.lines.push_back({std::string(line.substr(0, first)),
                              std::string(line.substr(first + 1, second - first - 1)),
                              std::string(line.substr(second + 1))});
    }
    return file;
}

namespace {

// The ten placeholders as GBK, in the order they are replaced.
const std::array<std::string, 10>& placeholders() {
    static const std::array<std::string, 10> all = {
        gbk("%15/16/24/32%"),
        gbk("%1窗口2全屏%"),
        gbk("%0本地1远程2全屏%"),
        gbk("%0本地1主机2不播%"),
        gbk("%0不加载*加载%"),
        gbk("%宽%"),
        gbk("%高%"),
        gbk("%地址%"),
        gbk("%用户名%"),
        gbk("%密码%"),
    };
    return all;
}

}  // namespace

std::string rdpProfileText(const SessionSettings& settings, const ProfileTarget& target) {
    const auto& p = placeholders();
    // Two groups in this order: a later pair also replaces its placeholder
    // inside values inserted before it, so a user name holding the password
    // placeholder gets the blob. The RDP client reads the result as it is.
    const std::array<Replacement, 5> parameters = {{
        {p[0], settings.colourDepth},
        {p[1], settings.screenMode},
        {p[2], settings.keyboardMode},
        {p[3], settings.audioMode},
        {p[4], settings.driveMapping},
    }};
    // An IPv6 host goes in brackets, the form the RDP client reads.
    const std::string fullAddress =
        (target.ipv6 ? "[" + target.host + "]" : target.host) + ":" + target.port;
    const std::array<Replacement, 5> row = {{
        {p[5], settings.desktopWidth},
        {p[6], settings.desktopHeight},
        {p[7], fullAddress},
        {p[8], target.user},
        {p[9], target.passwordBlob},
    }};
    return MultiReplace(MultiReplace(ProfileTemplate(), parameters), row);
}

}  // namespace korvan
