#include "core/connect/profile_builder.h"

#include "core/base/gbk.h"
#include "core/base/paths.h"
#include "core/connect/profile_text.h"
#include "core/connect/rdp_file.h"
#include "core/store/host_address.h"

namespace korvan {

std::string pathToGbk(const std::filesystem::path& path) {
    return utf8ToGbkLenient(pathToUtf8(path));
}

bool isProfileFileName(std::string_view name) {
    constexpr std::string_view kPrefix = "Korvan_", kSuffix = ".KV";
    if (name.size() != kPrefix.size() + 8 + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix))
        return false;
    std::string_view middle = name.substr(kPrefix.size(), 8);
    for (size_t i = 0; i < 4; ++i) {
        char c = middle[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    for (size_t i = 4; i < 8; ++i)
        if (std::string_view("02468").find(middle[i]) == std::string_view::npos) return false;
    return true;
}

ProfileBuilder::ProfileBuilder(const SessionSettings& sessionSettings, Files& filesPort,
                               Places& placesPort, Registry& registryPort,
                               Protection& protectionPort, CycleCounter& counterPort)
    : settings(sessionSettings),
      files(filesPort),
      places(placesPort),
      registry(registryPort),
      protection(protectionPort),
      counter(counterPort) {}

namespace {

// The system's random values in place of counter reads: the same letters
// and digits, drawn by the same formula, without the counter's bunching
// (the formula's multiplier is odd, so an even spread stays even).
class SystemRandomReadings final : public CycleCounter {
public:
    explicit SystemRandomReadings(CycleCounter& system) : source(system) {}
    uint32_t read() override { return source.systemRandom(); }
    uint32_t systemRandom() override { return source.systemRandom(); }

private:
    CycleCounter& source;
};

}  // namespace

bool ProfileBuilder::BuildProfile(const HostList& hosts, int row,
                                  std::optional<std::string_view> password) {
    target = profileTargetOf(hosts, row, &protection, password);
    EnsureLocalDevicesValue(target.host);
    const std::string text = rdpProfileText(settings, target);
    // The temporary folder may be shared: a name that is taken, whether by
    // an old profile or by a file someone else put there, is never reused;
    // a new one is drawn. The first name comes from the counter; the next
    // ones from the system's random generator, since reads of the counter
    // close together give names of a few patterns only, and a folder that
    // holds some thousands of old profiles holds most of them.
    SystemRandomReadings random(counter);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        currentPath = newProfilePath(attempt == 0 ? counter : random);
        currentPathText = pathToGbk(currentPath);
        auto written = files.writePrivate(currentPath, text);
        if (written) return true;
        if (written.error().code != ErrorCode::Exists) return false;
    }
    return false;
}

void ProfileBuilder::EnsureLocalDevicesValue(std::string_view host) {
    if (!registry.valueExists(kLocalDevicesKey, host))
        (void)registry.writeDword(kLocalDevicesKey, host, kLocalDevicesValue);
}

std::filesystem::path ProfileBuilder::newProfilePath(CycleCounter& source) {
    // Letters are drawn before digits: two statements, since the operands
    // of one expression may be evaluated in either order.
    std::string name = "Korvan_" + RandomLetters(source, 4, 2);
    name += RandomDigits(source, 4, 2) + ".KV";
    return places.temporaryDirectory() / name;
}

}  // namespace korvan
