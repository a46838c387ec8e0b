#include "core/connect/profile_cleanup.h"

#include <gtest/gtest.h>

#include "fakes/fake_files.h"
#include "fakes/fake_places.h"

namespace korvan {
namespace {

using namespace korvan::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Cleanup {
    FakeFiles files;
    FakePlaces places{"/tmp/k"};
    fs::file_time_type now = fs::file_time_type{} + std::chrono::hours(24 * 365);
    ProfileCleanup cleanup{files, places, [this] { return now; }};

    fs::path add(const fs::path& path, fs::file_time_type::duration age) {
        files.contents[path] = "x";
        files.modified[path] = now - age;
        return path;
    }
};

// At start: only the program's own profiles, directly in the temporary
// folder, written more than a day ago.
TEST(ProfileCleanup, AtStartRemovesOnlyOwnProfilesOlderThanADay) {
    Cleanup c;
    const fs::path tmp = "/tmp/k";
    const fs::path stale[] = {c.add(tmp / "Korvan_abCD0246.KV", 25h),
                              c.add(tmp / "Korvan_wwww0840.KV", 24h * 30)};
    const fs::path kept[] = {
        c.add(tmp / "Korvan_abCD0248.KV", 23h),          // its client may not have read it
        c.add(tmp / "Korvan_abCD0241.KV", 48h),          // not a name the program gives
        c.add(tmp / "notes.txt", 48h),                   //
        c.add(tmp / "Remote.db", 48h),                   //
        c.add(tmp / "sub" / "Korvan_abCD0246.KV", 48h),  // not directly in the folder
        c.add("/home/u/Korvan_abCD0246.KV", 48h),        // another folder
    };
    EXPECT_EQ(c.cleanup.removeStaleProfiles(), 2);
    for (const auto& p : stale) EXPECT_FALSE(c.files.contents.count(p)) << p;
    for (const auto& p : kept) EXPECT_TRUE(c.files.contents.count(p)) << p;
}

// At exit: the profiles of clients started a minute ago or earlier; one
// that is already gone (the Linux client removes its own) is not tried
// again, and a younger one stays until a later start.
TEST(ProfileCleanup, AtExitRemovesTheProfilesOfClientsRunningForAMinute) {
    Cleanup c;
    const fs::path tmp = "/tmp/k";
    auto early = c.add(tmp / "Korvan_aaaa0000.KV", 0s);
    c.cleanup.clientStarted(early);
    c.cleanup.clientStarted(tmp / "Korvan_bbbb0000.KV");  // already gone
    c.now += 30s;
    auto late = c.add(tmp / "Korvan_cccc0000.KV", 0s);
    c.cleanup.clientStarted(late);
    c.now += 30s;
    EXPECT_EQ(c.cleanup.removeReadProfiles(), 1);
    EXPECT_FALSE(c.files.contents.count(early));
    EXPECT_TRUE(c.files.contents.count(late));
    EXPECT_EQ(c.files.removed, std::vector{early});
    c.now += 30s;
    EXPECT_EQ(c.cleanup.removeReadProfiles(), 1);
    EXPECT_EQ(c.files.removed, (std::vector{early, late}));
    EXPECT_EQ(c.cleanup.removeReadProfiles(), 0);
}

}  // namespace
}  // namespace korvan
