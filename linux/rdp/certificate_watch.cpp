#include "linux/rdp/certificate_watch.h"

#include <algorithm>

namespace korvan::rdp {
namespace {

// FreeRDP's lines are short; a longer one is cut rather than kept whole,
// so that a client printing without line ends cannot make us hold it all.
constexpr size_t kLongestLine = 4096;

bool saysChanged(std::string_view line) {
    auto has = [&](std::string_view what) { return line.find(what) != std::string_view::npos; };
    return (has("The host key for ") && has(" has changed")) ||
           (has("!!!Certificate for ") && has("has changed!!!"));
}

}  // namespace

void CertificateWatch::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        size_t room = kLongestLine - std::min(partial.size(), kLongestLine);
        if (end == std::string_view::npos) {
            partial.append(bytes.substr(0, room));
            return;
        }
        partial.append(bytes.substr(0, std::min(end, room)));
        if (saysChanged(partial)) seenChange = true;
        partial.clear();
        bytes.remove_prefix(end + 1);
    }
}

bool CertificateWatch::changed() const { return seenChange || saysChanged(partial); }

}  // namespace korvan::rdp
