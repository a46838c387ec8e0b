/*
 * Exercises ProfileBuilder, which turns one host row into a connection profile file. It fills the
 * template's placeholders from SessionSettings and the row's cells, protects the password into a
 * blob, and writes the text under a random name in the temporary folder. It also makes sure a
 * per-host registry value exists. The Builder fixture ties a builder to in-memory files, places,
 * registry, protection and a scripted cycle counter, so tests can preset or inspect them around
 * BuildProfile. Afterwards currentProfile, currentTarget and CurrentProfilePath describe the last
 * row built, even when the write failed.
 */
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>

#include "common/text_lines.h"
#include "core/base/gbk.h"
#include "core/connect/password_blob.h"
#include "core/connect/profile_builder.h"
#include "core/connect/profile_template.h"
#include "core/connect/profile_text.h"
#include "fakes/fake_cycle_counter.h"
#include "fakes/fake_files.h"
#include "fakes/fake_places.h"
#include "fakes/fake_protection.h"
#include "fakes/fake_registry.h"

namespace korvan {
namespace {

using namespace korvan::testing;

// builder is initialised with references to the five members declared above it, so those must stay
// declared first to be constructed before it.
struct Builder {
    SessionSettings settings;
    FakeFiles files;
    FakePlaces places{"/tmp/korvan-test"};
    FakeRegistry registry;
    FakeProtection protection;
    FakeCycleCounter counter;
    ProfileBuilder builder{settings, files, places, registry, protection, counter};
    HostList hosts;

    // Defaults are set after builder exists. ChangedParametersAreInsertedAsTheyAre shows that
    // later changes to settings reach the build, so these defaults do too.
    Builder() { settings.applyDefaults(); }

    // Fills every column the builder reads, with fixed GBK note and status text, and returns the
    // new row index for build.
    int addHost(std::string address, std::string user = "admin", std::string password = "pw") {
        int row = hosts.appendRow();
        hosts.setCellText(row, kColumnNote, gbk("备注"));
        hosts.setCellText(row, kColumnAddress, std::move(address));
        hosts.setCellText(row, kColumnUser, std::move(user));
        hosts.setCellText(row, kColumnStatus, gbk("在线"));
        hosts.setCellText(row, kColumnPassword, std::move(password));
        return row;
    }
    // Builds the row's profile and returns the file's lines.
    std::vector<std::string> build(int row) {
        builder.BuildProfile(hosts, row);
        // at throws when nothing was written under currentProfile, so only builds whose write
        // succeeds may use this helper.
        return crlfLines(files.contents.at(builder.currentProfile()));
    }
};

const std::string kKey(kLocalDevicesKey);

TEST(BuildProfile, AddressesGiveTheFullAddressLineAndTheRegistryValueName) {
    struct Case {
        std::string address, line18, valueName, port;
    } cases[] = {
        {"192.168.0.100", "full address:s:192.168.0.100:3389", "192.168.0.100", "3389"},
        {"192.168.0.200:3390", "full address:s:192.168.0.200:3390", "192.168.0.200", "3390"},
        {"srv:", "full address:s:srv::3389", "srv:", "3389"},
        {"a:b:c", "full address:s:a:b", "a", "b"},
        {"", "full address:s::3389", "", "3389"},
        {gbk("主机:3389"), gbk("full address:s:主机:3389"), gbk("主机"), "3389"},
        // IPv6 literals in the bracketed form the client reads.
        {"::1", "full address:s:[::1]:3389", "::1", "3389"},
        {"[::1]:3390", "full address:s:[::1]:3390", "::1", "3390"},
    };
    // A fresh Builder per case keeps earlier registry writes out of the size check. Per the cases:
    // text after a colon becomes the port and the text before it the value name. A second colon
    // drops the rest (a:b:c gives a and b). A trailing colon with nothing after stays in the host,
    // with the default 3389. IPv6 literals are bracketed in the line but not in the value name.
    for (const auto& c : cases) {
        Builder b;
        auto l = b.build(b.addHost(c.address));
        EXPECT_EQ(l[17], c.line18) << c.address;
        EXPECT_EQ(b.builder.currentTarget().port, c.port) << c.address;
        ASSERT_EQ(b.registry.writes.size(), 1u) << c.address;
        EXPECT_EQ(b.registry.writes[0], FakeRegistry::Name(kKey, c.valueName));
        // Each newly created value holds the number 76, whatever the address.
        EXPECT_EQ(b.registry.values.at({kKey, c.valueName}).number, 76u);
    }
}

TEST(BuildProfile, DefaultsFillTheParameterLines) {
    Builder b;
    auto l = b.build(b.addHost("127.0.0.1", gbk("管理员"), "secret"));
    // Lines are zero-based, so l[17] is the file's eighteenth line, the full address line.
    ASSERT_EQ(l.size(), 38u);
    EXPECT_EQ(l[0], "screen mode id:i:1");
    EXPECT_EQ(l[1], "desktopwidth:i:1024");
    EXPECT_EQ(l[2], "desktopheight:i:768");
    EXPECT_EQ(l[3], "session bpp:i:16");
    EXPECT_EQ(l[6], "keyboardhook:i:2");
    EXPECT_EQ(l[8], gbk("username:s:管理员"));
    EXPECT_EQ(l[18], "password 51:b:" + b.builder.currentTarget().passwordBlob);
    EXPECT_EQ(l[19], "audiomode:i:2");
    EXPECT_EQ(l[25], "drivestoredirect:s:0");
    // Every other line is the template's own.
    auto t = crlfLines(ProfileTemplate());
    // These lines hold no placeholder, so replacement must leave them exactly as in the template.
    for (int i : {4, 5, 7, 9, 16, 20, 27, 31, 32, 33, 37}) EXPECT_EQ(l[i], t[i]) << i;

    // The written bytes: 37 CR LF pairs, no final line end, no BOM.
    const std::string& bytes = b.files.contents.at(b.builder.currentProfile());
    size_t pairs = 0;
    // Counts each CR LF once by stepping past both bytes. 38 lines with separators only between
    // them give 37.
    for (size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++pairs;
    EXPECT_EQ(pairs, 37u);
    EXPECT_EQ(bytes.substr(0, 6), "screen");
    EXPECT_NE(bytes.back(), '\n');

    // currentTarget keeps the row's host and user as entered, the user still in GBK.
    EXPECT_EQ(b.builder.currentTarget().host, "127.0.0.1");
    EXPECT_EQ(b.builder.currentTarget().user, gbk("管理员"));
    // The blob protects this row's password.
    EXPECT_EQ(b.protection.calls.back().data, PasswordField(ToUtf16("secret")));
}

TEST(BuildProfile, ChangedParametersAreInsertedAsTheyAre) {
    Builder b;
    b.settings.screenMode = "2";
    b.settings.desktopWidth = "1920";
    b.settings.desktopHeight = "1080";
    b.settings.colourDepth = "32";
    b.settings.keyboardMode = "0";
    b.settings.audioMode = "1";
    b.settings.driveMapping = "*";
    auto l = b.build(b.addHost("h"));
    EXPECT_EQ(l[0], "screen mode id:i:2");
    EXPECT_EQ(l[1], "desktopwidth:i:1920");
    EXPECT_EQ(l[2], "desktopheight:i:1080");
    EXPECT_EQ(l[3], "session bpp:i:32");
    EXPECT_EQ(l[6], "keyboardhook:i:0");
    EXPECT_EQ(l[19], "audiomode:i:1");
    EXPECT_EQ(l[25], "drivestoredirect:s:*");
}

TEST(BuildProfile, UserNameHoldingThePasswordPlaceholderGetsTheBlob) {
    Builder b;
    // outputs scripts the protected bytes. Each byte appears as two hex digits followed by a final
    // 0, so the bytes 01 and 02 become 01020.
    b.protection.outputs = {"\x01\x02"};
    auto l = b.build(b.addHost("h", gbk("x%密码%y")));
    // A password placeholder inside the user name is replaced by the blob too, so the user cell is
    // not inserted literally.
    EXPECT_EQ(l[8], "username:s:x01020y");
    EXPECT_EQ(l[18], "password 51:b:01020");
}

TEST(BuildProfile, FailedProtectionWritesZero) {
    Builder b;
    // failFrom = 0 fails the first protect call. The blob is then the single character 0 in both
    // the file and currentTarget.
    b.protection.failFrom = 0;
    auto l = b.build(b.addHost("h"));
    EXPECT_EQ(l[18], "password 51:b:0");
    EXPECT_EQ(b.builder.currentTarget().passwordBlob, "0");
}

TEST(EnsureLocalDevicesValue, AnExistingValueIsLeftAlone) {
    Builder b;
    // The value already exists with another type. Because it exists, nothing is written and its
    // type stays.
    b.registry.values[{kKey, "h"}] = {false, 0};  // a value of another type
    b.build(b.addHost("h:3390"));
    EXPECT_TRUE(b.registry.writes.empty());
    EXPECT_FALSE(b.registry.values.at({kKey, "h"}).isDword);
}

TEST(EnsureLocalDevicesValue, AHostWithBackslashesStaysTheValueName) {
    Builder b;
    // The host, backslashes included, is used only as a value name under the fixed key, both when
    // queried and when written.
    b.build(b.addHost("evil\\..\\Run\\x:3389"));
    ASSERT_EQ(b.registry.queries.size(), 1u);
    EXPECT_EQ(b.registry.queries[0], FakeRegistry::Name(kKey, "evil\\..\\Run\\x"));
    ASSERT_EQ(b.registry.writes.size(), 1u);
    EXPECT_EQ(b.registry.writes[0], FakeRegistry::Name(kKey, "evil\\..\\Run\\x"));
}

TEST(EnsureLocalDevicesValue, AFailedWriteIsIgnored) {
    Builder b;
    // A failed registry write does not stop the build. It is tried once, and the profile is still
    // written with all 38 lines.
    b.registry.failWrites = true;
    auto l = b.build(b.addHost("h"));
    EXPECT_EQ(l.size(), 38u);
    EXPECT_EQ(b.registry.writes.size(), 1u);
}

TEST(BuildProfile, EachProfileGetsANewRandomNameInTheTemporaryDirectory) {
    Builder b;
    int row = b.addHost("h");
    // Readings 0 and 1 mix to 7 and 30: letter case 2 (upper) then 'H',
    // case 1 (lower) then 'e'; digits pick "02468"[2] and [0].
    b.counter.readings = {0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1};
    b.builder.BuildProfile(b.hosts, row);
    // The name is Korvan_ plus the four letters and four digits plus .KV, directly in places.temp.
    EXPECT_EQ(b.builder.currentProfile(), b.places.temp / "Korvan_HeHe4040.KV");
    // CurrentProfilePath is the same path as GBK text.
    EXPECT_EQ(b.builder.CurrentProfilePath(), pathToGbk(b.places.temp / "Korvan_HeHe4040.KV"));

    std::regex name("Korvan_[a-zA-Z]{4}[02468]{4}\\.KV");
    std::set<std::filesystem::path> seen;
    // Five more builds of one row must each get a fresh name. With the first build, that makes six
    // files written.
    for (int i = 0; i < 5; ++i) {
        b.builder.BuildProfile(b.hosts, row);
        EXPECT_TRUE(std::regex_match(b.builder.currentProfile().filename().string(), name));
        seen.insert(b.builder.currentProfile());
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(b.files.written.size(), 6u);
}

TEST(BuildProfile, ANameThatIsTakenIsPassedOverForANewOne) {
    // Someone else's file (or link) under the first name drawn stays as it
    // was; the profile goes under the next name.
    Builder b;
    int row = b.addHost("h");
    // The same twelve readings draw this name first, so the planted file has to be passed over.
    const auto taken = b.places.temp / "Korvan_HeHe4040.KV";
    b.files.contents[taken] = "planted";
    b.counter.readings = {0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1};
    ASSERT_TRUE(b.builder.BuildProfile(b.hosts, row));
    EXPECT_EQ(b.files.contents.at(taken), "planted");
    EXPECT_NE(b.builder.currentProfile(), taken);
    // Only the new name was written, so the taken path was never written over.
    EXPECT_EQ(b.files.written, std::vector<std::filesystem::path>{b.builder.currentProfile()});
}

// Reads of the counter close together give names of few patterns: with
// reads one tick apart (the fake's counting), the whole name follows from
// where the counter stood, modulo 130. A folder where years of batches left
// 12,000 profiles holds every one of those names; a profile must still find
// a free name there.
TEST(BuildProfile, AFolderFullOfOldProfilesStillTakesNewOnes) {
    Builder b;
    std::set<std::string> counterNames;
    // Three cycles of 130 starting values are run through the builder's own draw, and ASSERT_LE
    // confirms they give at most 130 names. Every one of them is then planted.
    for (uint32_t moment = 0; moment < 130 * 3; ++moment) {
        FakeCycleCounter at;
        at.next = moment;
        std::string name = "Korvan_" + RandomLetters(at, 4, 2);
        counterNames.insert(name + RandomDigits(at, 4, 2) + ".KV");
    }
    ASSERT_LE(counterNames.size(), 130u);
    for (const auto& name : counterNames) b.files.contents[b.places.temp / name] = "old";
    // And other names of the pattern, as other moments and machines gave.
    std::mt19937 others(12000);
    while (b.files.contents.size() < 12000) {
        std::string name = "Korvan_";
        for (int i = 0; i < 4; ++i)
            name +=
                static_cast<char>((others() % 2 ? 'a' : 'A') + static_cast<char>(others() % 26));
        for (int i = 0; i < 4; ++i) name += "02468"[others() % 5];
        b.files.contents[b.places.temp / (name + ".KV")] = "old";
    }
    int row = b.addHost("h");
    int failures = 0;
    for (int connect = 0; connect < 100; ++connect) {
        // Stepping the counter's start by 7919 per connect puts each build at a different point.
        // Every build must succeed and yield a name of the pattern.
        b.counter.next = static_cast<uint32_t>(connect * 7919);
        if (!b.builder.BuildProfile(b.hosts, row)) ++failures;
        EXPECT_TRUE(isProfileFileName(b.builder.currentProfile().filename().string()));
    }
    EXPECT_EQ(failures, 0);
    // 12,000 planted files plus one per connect: no planted file was overwritten and no two builds
    // shared a name.
    EXPECT_EQ(b.files.contents.size(), 12100u);
}

TEST(ProfileFileName, IsExactlyTheProgramsPattern) {
    for (const char* name : {"Korvan_qTfA6028.KV", "Korvan_abcd0000.KV", "Korvan_ZZZZ8888.KV"})
        EXPECT_TRUE(isProfileFileName(name)) << name;
    // Rejected in turn: an odd digit, wrong case of suffix or prefix, a digit among the letters,
    // three or five digits, an extra suffix or prefix, another name, and non-ASCII bytes in the
    // letter part.
    for (const char* name :
         {"Korvan_qTfA6029.KV", "Korvan_qTfA6028.kv", "korvan_qTfA6028.KV", "Korvan_qTf16028.KV",
          "Korvan_qTfA602.KV", "Korvan_qTfA60288.KV", "Korvan_qTfA6028.KV.txt",
          "xKorvan_qTfA6028.KV", "Remote.db", "Korvan_\xb1\xb8qT6028.KV"})
        EXPECT_FALSE(isProfileFileName(name)) << name;
}

TEST(BuildProfile, AnUnwritableProfileStillBecomesCurrent) {
    Builder b;
    // failWritesFrom = 0 fails the first write. BuildProfile returns false, yet the path and
    // target are still set and no file content is left behind.
    b.files.failWritesFrom = 0;
    EXPECT_FALSE(b.builder.BuildProfile(b.hosts, b.addHost("h")));
    EXPECT_FALSE(b.builder.CurrentProfilePath().empty());
    EXPECT_TRUE(b.files.contents.empty());
    EXPECT_EQ(b.builder.currentTarget().host, "h");
}

}  // namespace
}  // namespace korvan
