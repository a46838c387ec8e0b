/*
 * Covers BatchPasswords, which gives one secret per account name within a batch by running that
 * account's password command through a CommandRunner. It also covers PasswordCache, which keeps a
 * secret per account for a number of seconds measured on a clock it is given. Because batches
 * share the cache, a password from one batch can serve later ones until it expires.
 * FakeCommandRunner records every request and answers from queued replies or from a standing one.
 */
#include "core/connect/batch_passwords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/connect/password_cache.h"
#include "fakes/fake_command_runner.h"

namespace korvan {
namespace {

using namespace std::chrono_literals;
using testing::FakeCommandRunner;

std::string asString(const SecretBytes& secret) {
    return {reinterpret_cast<const char*>(secret.data()), secret.size()};
}

SecretBytes secretOf(const std::string& text) {
    auto secret = SecretBytes::allocate(text.size()).value();
    std::copy(text.begin(), text.end(), secret.data());
    return secret;
}

// The time moves only when the test changes at; the lambda captures this, so the FakeClock must
// outlive the cache that calls it.
struct FakeClock {
    std::chrono::steady_clock::time_point at{};
    PasswordCache::Clock function() {
        return [this] { return at; };
    }
};

// Only the program and the cache seconds change between tests; the other fields stay fixed.
PasswordCommand commandFor(const std::string& tool, int cacheSeconds = 0) {
    return {{tool}, PasswordFormat::Line, 30, cacheSeconds, false};
}

PasswordTarget rowTarget(int row, const std::string& account) {
    return {"127.0.0." + std::to_string(row % 200 + 1), "3389", "user", account, ""};
}

TEST(BatchPasswords, RunsEachAccountsCommandOnceAndSharesItsSecret) {
    FakeCommandRunner runner;
    runner.queued = {FakeCommandRunner::prints("alpha\n"), FakeCommandRunner::prints("beta\n")};
    PasswordCache cache;
    BatchPasswords batch(runner, cache);
    BatchPasswords::Password firstA;
    for (int row = 0; row < 50; ++row) {
        // Rows 3, 13, 23, 33 and 43 use account B and the other 45 use A; B's first row is 3,
        // which is why its command is told about 127.0.0.4.
        const bool isB = row % 10 == 3;
        auto password = batch.passwordFor(isB ? "B" : "A", commandFor(isB ? "tool-b" : "tool-a"),
                                          rowTarget(row, isB ? "B" : "A"), {});
        ASSERT_TRUE(password.ok()) << password.error().detail;
        EXPECT_EQ(asString(*password.value()), isB ? "beta" : "alpha");
        if (!isB) {
            if (!firstA) firstA = password.value();
            EXPECT_EQ(password.value(), firstA);  // the very same secret, no copy
        }
    }
    // Two runs for fifty rows, one per account, in the order each account first appears.
    ASSERT_EQ(runner.requests.size(), 2u);
    EXPECT_EQ(runner.requests[0].argv[0], "tool-a");
    EXPECT_EQ(runner.requests[1].argv[0], "tool-b");
    // The command was told about the first row of its account.
    EXPECT_NE(runner.requests[1].input.find("host=127.0.0.4\n"), std::string::npos);
}

// A failure is the batch's answer for the account: fifty rows of a command
// that times out cost one timeout. A cancel is not an answer.
TEST(BatchPasswords, RemembersAFailureButNotACancel) {
    FakeCommandRunner runner;
    // The standing answer makes every run fail the same way; the single request counted below
    // shows the failure was remembered, not retried.
    runner.standing.error = Error{ErrorCode::Busy, "timed out"};
    PasswordCache cache;
    BatchPasswords batch(runner, cache);
    for (int row = 0; row < 50; ++row) {
        auto password = batch.passwordFor("A", commandFor("tool"), rowTarget(row, "A"), {});
        ASSERT_FALSE(password.ok());
        EXPECT_EQ(password.error().code, ErrorCode::Busy);
    }
    EXPECT_EQ(runner.requests.size(), 1u);

    FakeCommandRunner cancelled;
    cancelled.queued = {FakeCommandRunner::fails({ErrorCode::Failed, "cancelled"}),
                        FakeCommandRunner::prints("pw\n")};
    BatchPasswords second(cancelled, cache);
    std::stop_source stop;
    // The token is stopped before the call, so the first answer counts as a cancel and is not
    // remembered; row 1 then runs the command again and gets the second queued answer.
    stop.request_stop();
    EXPECT_FALSE(
        second.passwordFor("A", commandFor("tool"), rowTarget(0, "A"), stop.get_token()).ok());
    auto again = second.passwordFor("A", commandFor("tool"), rowTarget(1, "A"), {});
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(asString(*again.value()), "pw");
    EXPECT_EQ(cancelled.requests.size(), 2u);
}

TEST(PasswordCache, KeepsAPasswordForItsTimeOnly) {
    FakeClock clock;
    PasswordCache cache(clock.function());
    cache.put("A", secretOf("pw-a"), 10);
    cache.put("B", secretOf("pw-b"), 0);  // kept for no time: not kept
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_FALSE(cache.get("B").has_value());

    // 9 of the 10 seconds have passed, so the entry is still held.
    clock.at += 9s;
    auto held = cache.get("A");
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(asString(*held), "pw-a");

    // At exactly 10 seconds the entry is gone, so a time of n seconds covers the moments before n.
    clock.at += 1s;
    cache.expire();
    EXPECT_EQ(cache.size(), 0u);  // freed, so wiped, once its time is up
    EXPECT_FALSE(cache.get("A").has_value());
    // The copy handed out is the caller's and outlives the entry.
    EXPECT_EQ(asString(*held), "pw-a");

    cache.put("A", secretOf("new"), 5);
    cache.put("A", secretOf("newer"), 5);
    EXPECT_EQ(asString(*cache.get("A")), "newer");
    cache.put("A", secretOf("gone"), 0);  // a put for no time drops the old value
    EXPECT_FALSE(cache.get("A").has_value());

    cache.put("A", secretOf("a"), 5);
    cache.put("C", secretOf("c"), 5);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
}

// A password a command gave serves later batches for cacheSeconds; then
// the command runs again.
TEST(BatchPasswords, LaterBatchesTakeACachedPasswordUntilItExpires) {
    FakeClock clock;
    PasswordCache cache(clock.function());
    FakeCommandRunner runner;
    runner.queued = {FakeCommandRunner::prints("first\n"), FakeCommandRunner::prints("second\n")};
    // Each call builds a fresh BatchPasswords over the same cache, so only the cache can carry a
    // password from one batch to the next.
    auto oneBatch = [&] {
        BatchPasswords batch(runner, cache);
        auto password = batch.passwordFor("A", commandFor("tool", 60), rowTarget(0, "A"), {});
        EXPECT_TRUE(password.ok());
        return password.ok() ? asString(*password.value()) : std::string();
    };
    EXPECT_EQ(oneBatch(), "first");
    // 59 seconds into a 60-second cache time: the cached password is served and the command does
    // not run again.
    clock.at += 59s;
    EXPECT_EQ(oneBatch(), "first");
    EXPECT_EQ(runner.requests.size(), 1u);
    // At 60 seconds the entry has expired, so the command runs and gives the second queued answer.
    clock.at += 1s;
    EXPECT_EQ(oneBatch(), "second");
    EXPECT_EQ(runner.requests.size(), 2u);
}

}  // namespace
}  // namespace korvan
