// The session's options as the program's entry takes them from the places
// of the computer.

#include "core/app/system_ports.h"

#include <gtest/gtest.h>

#include "core/base/gbk.h"
#include "core/base/paths.h"

namespace korvan {
namespace {

struct MachinePlaces final : Places {
    std::filesystem::path exe;
    std::filesystem::path desktop = pathFromUtf8("/home/user/Desktop");
    bool noDatabase = false;

    std::filesystem::path executablePath() override { return exe; }
    std::filesystem::path temporaryDirectory() override { return "/tmp"; }
    std::filesystem::path desktopDirectory() override { return desktop; }
    Result<std::filesystem::path> databasePath() override {
        if (noDatabase) return makeError(ErrorCode::Failed, "no home");
        return exe.parent_path() / "Remote.db";
    }
};

// The name must be byte for byte the one the process list reports, or a
// second copy would not be noticed: GBK, with "?" for each character GBK
// has no form for.
TEST(SessionOptionsFrom, NamesTheProgramAsTheProcessListDoes) {
    struct Case {
        const char* file;  // UTF-8
        std::string gbkName;
    } cases[] = {
        {"Korvan3389.exe", "Korvan3389.exe"},
        {"远程桌面.exe", gbk("远程桌面.exe")},
        {"k\xE0\xB8\x81.exe", "k?.exe"},  // a Thai letter: none in GBK
    };
    for (const auto& c : cases) {
        MachinePlaces places;
        places.exe = pathFromUtf8("/opt/k") / pathFromUtf8(c.file);
        auto options = SessionOptionsFrom(places);
        ASSERT_TRUE(options) << c.file;
        EXPECT_EQ(options.value().executableName, c.gbkName) << c.file;
        EXPECT_EQ(options.value().databasePath, places.exe.parent_path() / "Remote.db");
    }
}

TEST(SessionOptionsFrom, OpensTheImportInsideTheDesktopAndNeedsAPlaceForTheFile) {
    MachinePlaces places;
    places.exe = pathFromUtf8("/opt/k/Korvan3389.exe");
    auto options = SessionOptionsFrom(places);
    ASSERT_TRUE(options);
    EXPECT_EQ(options.value().importFolder, places.desktop / "");
    EXPECT_TRUE(options.value().importFolder.filename().empty());

    places.noDatabase = true;
    auto refused = SessionOptionsFrom(places);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().detail, "no home");
}

}  // namespace
}  // namespace korvan
