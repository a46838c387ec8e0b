// The Windows command runner under Wine, with a helper program of the test
// tree in the command's place.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "core/ports/command_runner.h"
#include "windows/ports/command_line.h"

#ifndef KORVAN_RUNNER_HELPER
#error "KORVAN_RUNNER_HELPER names the helper program"
#endif

namespace korvan {
namespace {

using namespace std::chrono_literals;
using testing::readFile;
using testing::ScratchFolder;

const std::string kHelper = KORVAN_RUNNER_HELPER;

struct Run {
    Result<CommandOutcome> outcome;
    std::string output;
};

Run run(CommandRunner& runner, const CommandRequest& request, std::size_t limit = 4096) {
    std::vector<unsigned char> buffer(limit);
    auto outcome = runner.run(request, buffer, {});
    std::string output;
    if (outcome)
        output.assign(reinterpret_cast<const char*>(buffer.data()), outcome.value().outputSize);
    return {std::move(outcome), std::move(output)};
}

// Whether the process is gone, or goes within `limit`.
bool processEnds(DWORD id, DWORD limitMs) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return true;
    const bool ended = WaitForSingleObject(process, limitMs) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

TEST(WindowsCommandLine, QuotesArgumentsByTheSplittersRules) {
    struct Case {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\"", "\"\\\"\""},
        {"a\\b", "a\\b"},                    // backslashes alone mean themselves
        {"a\\\\b c", "\"a\\\\b c\""},        // also inside quotes
        {"a\\\"b", "\"a\\\\\\\"b\""},        // one backslash before a quote: 3 + quote
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},  // two before a quote: 5 + quote
        {"dir\\ x\\", "\"dir\\ x\\\\\""},    // trailing backslash doubled before the closing quote
        {"trail\\\\", "trail\\\\"},          // no quotes needed: left as it is
        {"%PATH% & ^ |", "\"%PATH% & ^ |\""},  // cmd.exe's signs mean nothing here
        {"line\nbreak", "\"line\nbreak\""},
        {"中文 参数", "\"中文 参数\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quoteWindowsArgument(c.argument), c.quoted) << c.argument;
    EXPECT_EQ(windowsCommandLine({"C:\\Program Files\\t.exe", "a b", "c"}),
              "\"C:\\Program Files\\t.exe\" \"a b\" c");
}

// What the quoting produces, split back by the real CommandLineToArgvW in
// the started program, gives the arguments exactly.
TEST(WindowsCommandRunner, ArgumentsArriveExactly) {
    auto runner = makeSystemCommandRunner();
    const std::vector<std::string> arguments = {
        "plain",     "",          "two words",           "say \"hi\"",   "a\\\"b",     "a\\\\\"b",
        "dir\\ x\\", "trail\\\\", "\\\\server\\share\\", "%PATH% & ^ |", "$(touch F)", "中文 参数",
        "\"\"\"",    " "};
    CommandRequest request;
    request.argv = {kHelper, "args"};
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
    auto done = run(*runner, request);
    ASSERT_TRUE(done.outcome.ok()) << done.outcome.error().detail;
    std::string expected;
    for (const auto& argument : arguments) expected += argument + "\n";
    EXPECT_EQ(done.output, expected);
}

TEST(WindowsCommandRunner, ReportsExitStatusInputAndEnvironment) {
    auto runner = makeSystemCommandRunner();
    CommandRequest failing;
    failing.argv = {kHelper, "exit", "3"};
    auto failed = run(*runner, failing);
    ASSERT_TRUE(failed.outcome.ok()) << failed.outcome.error().detail;
    EXPECT_EQ(failed.outcome.value().exitStatus, 3);
    EXPECT_EQ(failed.output, "pw\r\n");
    EXPECT_EQ(failed.outcome.value().errorLine, "bad thing");
    auto cut = run(*runner, failing, 1);
    ASSERT_TRUE(cut.outcome.ok());
    EXPECT_EQ(cut.output, "p");
    EXPECT_TRUE(cut.outcome.value().outputTruncated);

    SetEnvironmentVariableW(L"KORVAN_TEST_INHERITED", L"kept");
    SetEnvironmentVariableW(L"korvan_host", L"old");  // names are compared without case
    CommandRequest echo;
    echo.argv = {kHelper, "echo"};
    echo.input = "protocol=rdp\nhost=127.0.0.1\n\n";
    echo.environment = {{"KORVAN_HOST", "127.0.0.1 中"}};
    auto echoed = run(*runner, echo);
    SetEnvironmentVariableW(L"KORVAN_TEST_INHERITED", nullptr);
    SetEnvironmentVariableW(L"korvan_host", nullptr);
    ASSERT_TRUE(echoed.outcome.ok()) << echoed.outcome.error().detail;
    EXPECT_EQ(echoed.output, echo.input + "127.0.0.1 中\nkept\n");
}

// Only an .exe is started: a batch file runs through cmd.exe, whose
// reading of a command line no quoting makes safe.
TEST(WindowsCommandRunner, RefusesWhatIsNotAnExe) {
    ScratchFolder scratch("korvan-runner");
    auto runner = makeSystemCommandRunner();
    for (const char* name : {"get.bat", "get.cmd", "get.BAT", "get.com", "get.ps1"}) {
        std::ofstream(scratch / name) << "@echo pw\r\n";
        CommandRequest request;
        request.argv = {(scratch / name).string(), "x"};
        auto done = run(*runner, request);
        ASSERT_FALSE(done.outcome.ok()) << name;
        EXPECT_EQ(done.outcome.error().code, ErrorCode::Invalid) << name;
    }
    CommandRequest missing;
    missing.argv = {"korvan-no-such-program"};
    EXPECT_EQ(run(*runner, missing).outcome.error().code, ErrorCode::NotFound);
}

// The job ends the command and what it started: at the timeout, and once
// the command ended while a process it started still holds its output.
TEST(WindowsCommandRunner, EndsTheCommandWithWhatItStarted) {
    ScratchFolder scratch("korvan-runner");
    auto runner = makeSystemCommandRunner();
    const std::string pidFile = (scratch / "pid").string();

    CommandRequest hanging;
    hanging.argv = {kHelper, "spawn", pidFile, "0"};
    hanging.timeout = 1s;
    auto timedOut = run(*runner, hanging);
    ASSERT_FALSE(timedOut.outcome.ok());
    EXPECT_EQ(timedOut.outcome.error().code, ErrorCode::Busy);
    const DWORD sleeper = static_cast<DWORD>(std::stoul(readFile(pidFile)));
    EXPECT_TRUE(processEnds(sleeper, 3000));

    CommandRequest holding;
    holding.argv = {kHelper, "spawn", pidFile, "1"};
    holding.timeout = 30s;
    const auto started = std::chrono::steady_clock::now();
    auto held = run(*runner, holding);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(held.outcome.ok()) << held.outcome.error().detail;
    EXPECT_EQ(held.output, "pw\n");
    EXPECT_LT(took, 10s);  // not the 30 s timeout nor the holder's ten minutes
    const DWORD holder = static_cast<DWORD>(std::stoul(readFile(pidFile)));
    EXPECT_TRUE(processEnds(holder, 3000));
}

}  // namespace
}  // namespace korvan
