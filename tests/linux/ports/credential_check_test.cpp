// FreeRDP's authentication-only check, with a script in FreeRDP's place
// that records how it was started and what it read, and answers by the
// password it was given.

#include "linux/ports/credential_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>

#include "common/scratch_folder.h"
#include "core/base/gbk.h"
#include "fakes/fake_gui_thread.h"

namespace korvan {
namespace {

using testing::FakeGuiThread;
using testing::readFile;
using testing::ScratchFolder;

class CredentialCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each client writes its arguments, one per line, and the line it
        // read into a file named after its host; "right" succeeds, "slow"
        // hangs far past any time-out, anything else fails.
        client = folder / "fake-freerdp";
        std::ofstream script(client);
        script << "#!/bin/sh\n"
                  "for a; do case $a in /v:*) host=${a#/v:};; esac; done\n"
                  "out=\""
               << folder.path().string()
               << "/$host\"\n"
                  "printf '%s\\n' \"$@\" > \"$out.args\"\n"
                  "IFS= read -r password\n"
                  "printf '%s' \"$password\" > \"$out.password\"\n"
                  "[ \"$password\" = slow ] && exec sleep 600\n"
                  "[ \"$password\" = right ]\n";
        script.close();
        ::chmod(client.c_str(), 0700);
    }

    // Runs one check and waits for its outcome on the fake GUI thread.
    std::optional<std::vector<CredentialOutcome>> run(CredentialCheck& check,
                                                      std::vector<CredentialTarget> targets,
                                                      int timeoutMs = 10000) {
        std::optional<std::vector<CredentialOutcome>> outcome;
        check.check(std::move(targets), timeoutMs,
                    [&](std::vector<CredentialOutcome> got) { outcome = std::move(got); });
        gui.runUntil([&] { return outcome.has_value(); });
        return outcome;
    }

    ScratchFolder folder{"korvan-credcheck"};
    std::filesystem::path client;
    FakeGuiThread gui;
};

TEST_F(CredentialCheckTest, triesEachHostWithThePasswordOnStandardInputOnly) {
    auto check = makeFreeRdpCredentialCheck(gui, client.string());
    ASSERT_TRUE(check->available());
    auto outcome = run(*check, {{"127.0.0.1:3390", "ops", "right"},
                                {gbk("127.0.0.2"), gbk("运维"), gbk("口令 错")},
                                {"127.0.0.3:4000", "ops", "right"}});
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->size(), 3u);
    EXPECT_TRUE((*outcome)[0].accepted);
    EXPECT_FALSE((*outcome)[1].accepted);
    EXPECT_TRUE((*outcome)[2].accepted);

    // Only a server that checks the password while connecting can say yes;
    // the address as the connections read it (3389 when none is given),
    // the user name in UTF-8, and trust on first use.
    std::string args = readFile(folder / "127.0.0.2:3389.args");
    EXPECT_EQ(args,
              "+auth-only\n/sec:nla\n/cert:tofu\n/v:127.0.0.2:3389\n/u:运维\n/from-stdin:force\n");
    EXPECT_EQ(readFile(folder / "127.0.0.2:3389.password"), "口令 错");
    EXPECT_EQ(readFile(folder / "127.0.0.1:3390.password"), "right");
    for (const char* host : {"127.0.0.1:3390", "127.0.0.3:4000"})
        EXPECT_EQ(readFile(folder / (std::string(host) + ".args")).find("right"),
                  std::string::npos);
}

TEST_F(CredentialCheckTest, aClientThatHangsIsEndedAtTheTimeOutAndFails) {
    auto check = makeFreeRdpCredentialCheck(gui, client.string());
    auto outcome = run(*check, {{"127.0.0.1", "ops", "slow"}, {"127.0.0.2", "ops", "right"}}, 300);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE((*outcome)[0].accepted);
    EXPECT_TRUE((*outcome)[1].accepted);
}

TEST_F(CredentialCheckTest, aPasswordWithALineBreakIsNeverHandedOver) {
    // FreeRDP reads one line: the rest would be left to whoever reads next.
    auto check = makeFreeRdpCredentialCheck(gui, client.string());
    auto outcome = run(*check, {{"127.0.0.1", "ops", "right\nmore"}});
    ASSERT_TRUE(outcome);
    EXPECT_FALSE((*outcome)[0].accepted);
    EXPECT_FALSE(std::filesystem::exists(folder / "127.0.0.1:3389.args"));
}

TEST_F(CredentialCheckTest, withoutTheClientNothingIsAvailableAndEveryTryFails) {
    auto check = makeFreeRdpCredentialCheck(gui, (folder / "no-such-client").string());
    EXPECT_FALSE(check->available());
    auto outcome = run(*check, {{"127.0.0.1", "ops", "right"}});
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->size(), 1u);
    EXPECT_FALSE((*outcome)[0].accepted);
}

TEST_F(CredentialCheckTest, destroyingTheCheckEndsItsClientsAndDropsTheResult) {
    auto check = makeFreeRdpCredentialCheck(gui, client.string());
    bool called = false;
    check->check({{"127.0.0.1", "ops", "slow"}}, 600000,
                 [&](std::vector<CredentialOutcome>) { called = true; });
    // Once the client has read its password it is waiting in sleep.
    for (int i = 0; i < 500 && !std::filesystem::exists(folder / "127.0.0.1:3389.password"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    check.reset();  // returns only once the client is gone
    gui.runPending();
    EXPECT_FALSE(called);
    EXPECT_EQ(gui.postedCount(), 0u);
}

}  // namespace
}  // namespace korvan
