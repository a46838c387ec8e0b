#include "core/connect/rdp_file.h"

#include <gtest/gtest.h>

#include "core/base/gbk.h"

namespace korvan {
namespace {

TEST(RdpFile, LinesSplitAtTheFirstTwoColonsOnly) {
    auto file =
        parseRdpFile(gbk("full address:s:a:1\r\n\r\nno colons here\r\nonly:one\r\n"
                         "alternate shell:s:\r\nusername:s:用户\n"));
    ASSERT_EQ(file.lines.size(), 3u);
    EXPECT_EQ(file.lines[0].name, "full address");
    EXPECT_EQ(file.lines[0].type, "s");
    EXPECT_EQ(file.lines[0].value, "a:1");
    EXPECT_EQ(file.value("ALTERNATE SHELL"), "");
    EXPECT_EQ(file.value("username"), gbk("用户"));
    EXPECT_EQ(file.value("password 51"), std::nullopt);
}

// The first line of a name counts; ASCII case is ignored, other bytes
// must be the same.
TEST(RdpFile, TheFirstLineOfANameWinsAndOnlyAsciiCaseIsIgnored) {
    auto file = parseRdpFile("Username:s:first\nusername:s:second\n\xC9:s:e");
    EXPECT_EQ(file.value("USERNAME"), "first");
    EXPECT_EQ(file.value("\xC9"), "e");
    EXPECT_EQ(file.value("\xE9"), std::nullopt);
}

// The profile text reads back as the target and parameters it was made of.
TEST(RdpProfileText, ReadsBackAsItsTargetAndParameters) {
    SessionSettings settings;
    settings.applyDefaults();
    settings.screenMode = "2";
    ProfileTarget target{"::1", "3390", true, gbk("管理员"), "01020"};
    auto file = parseRdpFile(rdpProfileText(settings, target));
    EXPECT_EQ(file.lines.size(), 38u);
    EXPECT_EQ(file.value("full address"), "[::1]:3390");
    EXPECT_EQ(file.value("username"), gbk("管理员"));
    EXPECT_EQ(file.value("password 51"), "01020");
    EXPECT_EQ(file.value("screen mode id"), "2");
    EXPECT_EQ(file.value("desktopwidth"), settings.desktopWidth);
}

}  // namespace
}  // namespace korvan
