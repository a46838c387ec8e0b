#include "core/connect/process_finder.h"

#include <string_view>

#include "core/base/ascii.h"
#include "core/base/gbk.h"

namespace korvan {
namespace {

// Windows file names ignore the case of Latin letters; the second byte of
// a double-byte character is compared as it is, since it may fall in the
// range of ASCII letters without being one.
bool sameImage(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (isGbkLeadByte(x)) {
            if (x != y || i + 1 >= a.size() || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

}  // namespace

int ProcessFinder::listProcesses(std::vector<std::string>& names, std::vector<uint32_t>& ids) {
    names.clear();
    ids.clear();
    for (auto& entry : processes.list()) {
        names.push_back(std::move(entry.name));
        ids.push_back(entry.id);
    }
    return static_cast<int>(names.size());
}

int ProcessFinder::listOwnProcesses(std::vector<std::string>& names, std::vector<uint32_t>& ids) {
    names.clear();
    ids.clear();
    const ProcessOwner me = processes.self();
    const std::string myImage = processes.selfImage();
    auto ownElevatedCopy = [&](const ProcessEntry& entry) {
        return entry.owner.user.empty() && !me.user.empty() && !me.session.empty() &&
               entry.owner.session == me.session && !myImage.empty() &&
               sameImage(entry.image, myImage);
    };
    for (auto& entry : processes.list()) {
        if (!(entry.owner == me) && !ownElevatedCopy(entry)) continue;
        names.push_back(std::move(entry.name));
        ids.push_back(entry.id);
    }
    return static_cast<int>(names.size());
}

}  // namespace korvan
