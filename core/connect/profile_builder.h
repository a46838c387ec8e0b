#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/connect/profile_target.h"
#include "core/ports/cycle_counter.h"
#include "core/ports/files.h"
#include "core/ports/places.h"
#include "core/ports/protection.h"
#include "core/ports/registry.h"
#include "core/store/host_list.h"
#include "core/store/session_settings.h"

namespace korvan {

// Where the RDP client keeps its per-host device settings (GBK, under
// HKEY_CURRENT_USER), and the value it is given for a host seen first.
inline constexpr std::string_view kLocalDevicesKey =
    "Software\\Microsoft\\Terminal Server Client\\LocalDevices";
inline constexpr uint32_t kLocalDevicesValue = 76;

// Writes one connection profile per call. GUI thread only, not re-entrant:
// it keeps the last target and CurrentProfilePath between calls.
class ProfileBuilder {
public:
    ProfileBuilder(const SessionSettings& settings, Files& files, Places& places,
                   Registry& registry, Protection& protection, CycleCounter& counter);

    // Takes the row's target (profileTargetOf), makes sure the host's
    // LocalDevices value exists, and writes the profile (rdpProfileText of
    // the settings and the target) under a new random name in the
    // temporary directory, readable by the current user only; a name that
    // is already taken is passed over for a new one. False when no profile
    // was written; the last name tried still becomes the current path, and
    // a client started on it says it cannot open it (the window starts it
    // all the same). `password` (GBK), when given, goes into the profile in
    // place of the row's password cell (see profileTargetOf).
    bool BuildProfile(const HostList& hosts, int row,
                      std::optional<std::string_view> password = std::nullopt);

    // The target of the last BuildProfile (empty before the first).
    const ProfileTarget& currentTarget() const { return target; }

    // Creates the host's REG_DWORD 76 under the LocalDevices key unless a
    // value of that name exists, whatever its type. The whole host is the
    // value name, backslashes included; an empty host names the key's
    // default value. Failures are ignored.
    void EnsureLocalDevicesValue(std::string_view host);

    // Removes a profile this builder wrote (one no client will read).
    Result<void> removeProfile(const std::filesystem::path& profile) {
        return files.remove(profile);
    }

    // The last profile written, as GBK text ("" before the first build),
    // and as a path for the file system.
    const std::string& CurrentProfilePath() const { return currentPathText; }
    const std::filesystem::path& currentProfile() const { return currentPath; }

private:
    static constexpr int kNameAttempts = 100;
    std::filesystem::path newProfilePath(CycleCounter& source);

    const SessionSettings& settings;
    Files& files;
    Places& places;
    Registry& registry;
    Protection& protection;
    CycleCounter& counter;
    std::filesystem::path currentPath;
    std::string currentPathText;
    ProfileTarget target;
};

// The GBK text of a path: what goes on the client's command line.
std::string pathToGbk(const std::filesystem::path& path);

// Whether a file name is one this program gives its profiles: "Korvan_",
// four ASCII letters, four even digits, ".KV", exactly (case included).
// Only such a file in the temporary folder is ever removed as a profile.
bool isProfileFileName(std::string_view name);

}  // namespace korvan
