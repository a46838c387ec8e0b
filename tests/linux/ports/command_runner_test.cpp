// The Linux command runner with real processes: nothing a row holds is read
// as shell syntax, every process a command starts ends with it, and no
// child is left unreaped.

#include "core/ports/command_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/scratch_folder.h"
#include "core/base/gbk.h"
#include "core/connect/batch_passwords.h"
#include "core/connect/password_cache.h"
#include "core/connect/password_command.h"

namespace korvan {
namespace {

using namespace std::chrono_literals;
using testing::readFile;
using testing::ScratchFolder;

std::string asString(const SecretBytes& secret) {
    return {reinterpret_cast<const char*>(secret.data()), secret.size()};
}

// The processes, zombies left out, whose process group is `group`.
std::vector<int> livingMembers(int group) {
    std::vector<int> members;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readFile(entry.path() / "stat");
        // pid (comm) state ppid pgrp ...: comm may hold blanks, so read
        // after its closing parenthesis.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0, pgrp = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) != 3)
            continue;
        if (pgrp == group && state != 'Z' && state != 'X') members.push_back(std::stoi(name));
    }
    return members;
}

// SIGKILL is delivered at once but a process takes a moment to die.
bool groupGoneWithin(int group, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!livingMembers(group).empty()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

void expectNoChildLeft() {
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

int pidIn(const std::filesystem::path& file) {
    const std::string text = readFile(file);
    return text.empty() ? 0 : std::stoi(text);
}

struct Run {
    Result<CommandOutcome> outcome;
    std::string output;
};

Run run(CommandRunner& runner, CommandRequest request, std::size_t limit = 4096,
        std::stop_token stop = {}) {
    std::vector<unsigned char> buffer(limit);
    auto outcome = runner.run(request, buffer, stop);
    std::string output;
    if (outcome)
        output.assign(reinterpret_cast<const char*>(buffer.data()), outcome.value().outputSize);
    return {std::move(outcome), std::move(output)};
}

// Each value lands in the address, user name, account and group of a row;
// the command, a fixed script, copies its input and its variables to files.
// Nothing may run the value, and it must arrive byte for byte.
TEST(CommandRunner, HandsRowFieldsOverVerbatim) {
    ScratchFolder scratch("korvan-runner");
    const auto marker = scratch / "F";
    const std::string touch = "touch " + marker.string();
    const std::string values[] = {
        "$(" + touch + ")", "`" + touch + "`", ";" + touch,     "|" + touch, "\"", "'",
        "%PATH%",           "$HOME",           "a\nb;" + touch, "\\",
    };
    auto runner = makeSystemCommandRunner();
    for (const auto& value : values) {
        SCOPED_TRACE(value);
        PasswordCommand command;
        command.argv = {"sh",
                        "-c",
                        "cat > \"$1/in\"; printf %s \"$KORVAN_HOST\" > \"$1/HOST\"; "
                        "printf %s \"$KORVAN_USER\" > \"$1/USER\"; "
                        "printf %s \"$KORVAN_ACCOUNT\" > \"$1/ACCOUNT\"; "
                        "printf %s \"$KORVAN_GROUP\" > \"$1/GROUP\"; "
                        "printf %s \"$2\" > \"$1/arg\"; echo pw",
                        "sh",
                        scratch.path().string(),
                        value};
        PasswordTarget target{value, "3389", value, value, value};
        auto password = runPasswordCommand(*runner, command, target, {});
        ASSERT_TRUE(password.ok()) << password.error().detail;
        EXPECT_EQ(asString(password.value()), "pw");
        EXPECT_EQ(readFile(scratch / "in"),
                  passwordCommandInput(PasswordFormat::Line, target).value());
        for (const char* variable : {"HOST", "USER", "ACCOUNT", "GROUP"})
            EXPECT_EQ(readFile(scratch / variable), value) << variable;
        EXPECT_EQ(readFile(scratch / "arg"), value);
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
    expectNoChildLeft();
}

TEST(CommandRunner, ReportsExitStatusErrorLineAndInheritedEnvironment) {
    ::setenv("KORVAN_TEST_INHERITED", "kept", 1);
    ::setenv("KORVAN_HOST", "overridden", 1);
    auto runner = makeSystemCommandRunner();
    CommandRequest request;
    request.argv = {"sh", "-c",
                    "printf '%s,%s' \"$KORVAN_TEST_INHERITED\" \"$KORVAN_HOST\"; "
                    "printf 'first\\r\\nsecond\\n' >&2; exit 3"};
    request.environment = {{"KORVAN_HOST", "127.0.0.1"}};
    auto done = run(*runner, request);
    ::unsetenv("KORVAN_TEST_INHERITED");
    ::unsetenv("KORVAN_HOST");
    ASSERT_TRUE(done.outcome.ok()) << done.outcome.error().detail;
    EXPECT_EQ(done.outcome.value().exitStatus, 3);
    EXPECT_EQ(done.output, "kept,127.0.0.1");
    EXPECT_EQ(done.outcome.value().errorLine, "first");

    // A long first error line is cut at the limit.
    request.argv = {"sh", "-c", "head -c 1000 /dev/zero | tr '\\0' e >&2"};
    auto longError = run(*runner, request);
    ASSERT_TRUE(longError.outcome.ok());
    EXPECT_EQ(longError.outcome.value().errorLine, std::string(kErrorLineLimit, 'e'));

    request.argv = {"sh", "-c", "kill -KILL $$"};
    auto killed = run(*runner, request);
    ASSERT_TRUE(killed.outcome.ok());
    EXPECT_EQ(killed.outcome.value().exitStatus, -1);

    request.argv = {"/nonexistent/korvan-no-such-program"};
    EXPECT_EQ(run(*runner, request).outcome.error().code, ErrorCode::NotFound);
    request.argv = {"korvan-no-such-program-on-path"};
    EXPECT_EQ(run(*runner, request).outcome.error().code, ErrorCode::NotFound);
    request.argv = {"sh"};
    request.environment = {{"BAD=NAME", "x"}};
    EXPECT_EQ(run(*runner, request).outcome.error().code, ErrorCode::Invalid);
    expectNoChildLeft();
}

// More output than the buffer holds is read to its end and thrown away, so
// the command never blocks on a full pipe; input the command never reads
// raises no SIGPIPE in the caller.
TEST(CommandRunner, SurvivesFloodsBothWays) {
    auto runner = makeSystemCommandRunner();
    CommandRequest flood;
    flood.argv = {"head", "-c", "1000000", "/dev/zero"};
    flood.timeout = 20s;
    auto out = run(*runner, flood, 16);
    ASSERT_TRUE(out.outcome.ok()) << out.outcome.error().detail;
    EXPECT_EQ(out.outcome.value().exitStatus, 0);
    EXPECT_EQ(out.outcome.value().outputSize, 16u);
    EXPECT_TRUE(out.outcome.value().outputTruncated);

    CommandRequest unread;
    unread.argv = {"true"};
    unread.input = std::string(4 << 20, 'x');
    auto in = run(*runner, unread);
    ASSERT_TRUE(in.outcome.ok()) << in.outcome.error().detail;
    EXPECT_EQ(in.outcome.value().exitStatus, 0);

    CommandRequest echo;
    echo.argv = {"cat"};
    echo.input = std::string(1 << 20, 'y');
    auto back = run(*runner, echo, 2 << 20);
    ASSERT_TRUE(back.outcome.ok());
    EXPECT_EQ(back.output, echo.input);
    expectNoChildLeft();
}

struct HangCase {
    const char* name;
    const char* script;  // writes its process group's id to $1 first
    bool ends;           // the command itself ends (the runner must not wait for what it left)
};

// A command that hangs is ended at its timeout with everything it started,
// also what ignores SIGTERM; one that ends while something it started holds
// its output gives its output promptly, and what it left is ended.
TEST(CommandRunner, EndsHangingCommandsWithTheirWholeGroup) {
    const HangCase cases[] = {
        {"sleeps", "cut -d' ' -f5 /proc/$$/stat > \"$1\"; exec sleep 600", false},
        {"ignores SIGTERM",
         "trap '' TERM; cut -d' ' -f5 /proc/$$/stat > \"$1\"; sleep 600 & wait; sleep 600", false},
        {"grandchild holds output", "cut -d' ' -f5 /proc/$$/stat > \"$1\"; sleep 600 & echo pw",
         true},
        {"grandchild holds errors", "cut -d' ' -f5 /proc/$$/stat > \"$1\"; sleep 600 >&2 & echo pw",
         true},
    };
    ScratchFolder scratch("korvan-runner");
    auto runner = makeSystemCommandRunner();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandRequest request;
        request.argv = {"sh", "-c", c.script, "sh", (scratch / "pid").string()};
        request.timeout = 1s;
        const auto started = std::chrono::steady_clock::now();
        auto done = run(*runner, request);
        const auto took = std::chrono::steady_clock::now() - started;
        if (c.ends) {
            ASSERT_TRUE(done.outcome.ok()) << done.outcome.error().detail;
            EXPECT_EQ(done.output, "pw\n");
            EXPECT_LT(took, 1s);  // not held until the timeout
        } else {
            ASSERT_FALSE(done.outcome.ok());
            EXPECT_EQ(done.outcome.error().code, ErrorCode::Busy);
            EXPECT_LT(took, 10s);  // not the 600 s the command wanted
        }
        const int group = pidIn(scratch / "pid");
        ASSERT_GT(group, 1);
        EXPECT_NE(group, ::getpgrp());  // a group of its own
        EXPECT_TRUE(groupGoneWithin(group, 2s));
    }
    expectNoChildLeft();
}

TEST(CommandRunner, StopsWhenCancelled) {
    ScratchFolder scratch("korvan-runner");
    auto runner = makeSystemCommandRunner();
    CommandRequest request;
    request.argv = {"sh", "-c", "cut -d' ' -f5 /proc/$$/stat > \"$1\"; sleep 600", "sh",
                    (scratch / "pid").string()};
    request.timeout = 600s;
    std::stop_source source;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(300ms);
        source.request_stop();
    });
    auto done = run(*runner, request, 64, source.get_token());
    ASSERT_FALSE(done.outcome.ok());
    EXPECT_EQ(done.outcome.error().code, ErrorCode::Failed);
    const int group = pidIn(scratch / "pid");
    ASSERT_GT(group, 1);
    EXPECT_NE(group, ::getpgrp());
    EXPECT_TRUE(groupGoneWithin(group, 2s));
    expectNoChildLeft();
}

// Fifty rows of one account in one batch start its command once.
TEST(CommandRunner, OneRunPerAccountPerBatch) {
    ScratchFolder scratch("korvan-runner");
    auto runner = makeSystemCommandRunner();
    PasswordCache cache;
    BatchPasswords batch(*runner, cache);
    PasswordCommand command;
    command.argv = {"sh", "-c", "echo run >> \"$1\"; echo pw", "sh", (scratch / "count").string()};
    for (int row = 0; row < 50; ++row) {
        PasswordTarget target{"127.0.0." + std::to_string(row + 1), "3389", "u", "ops", ""};
        auto password = batch.passwordFor("ops", command, target, {});
        ASSERT_TRUE(password.ok()) << password.error().detail;
        EXPECT_EQ(asString(*password.value()), "pw");
    }
    EXPECT_EQ(readFile(scratch / "count"), "run\n");
    expectNoChildLeft();
}

}  // namespace
}  // namespace korvan
