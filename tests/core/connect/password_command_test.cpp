/*
 * Tests runPasswordCommand against a FakeCommandRunner: each case sets what the fake prints, its
 * exit status or the error it returns through runner.standing, runs the command for a target row,
 * and checks either the password bytes or the error code and detail. The requests the fake records
 * in runner.requests show what the command was given (arguments, standard input, environment,
 * timeout) and whether it was started at all. Every test starts from sampleTarget and lineCommand
 * and alters only the fields under test.
 */
#include "core/connect/password_command.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/gbk.h"
#include "core/base/texts.h"
#include "fakes/fake_command_runner.h"

namespace korvan {
namespace {

using testing::FakeCommandRunner;

// Copies the secret's bytes unchanged into a std::string so EXPECT_EQ can compare them with GBK
// literals and print both sides on a mismatch.
std::string asString(const SecretBytes& secret) {
    return {reinterpret_cast<const char*>(secret.data()), secret.size()};
}

// Fields are host, port, username, account and group in that order; the group is GBK so the
// conversion to UTF-8 is exercised in every run.
PasswordTarget sampleTarget() { return {"127.0.0.1", "3389", "administrator", "ops", gbk("运维")}; }

// Line format with a 30 second timeout; the first argument "pw-tool" is the name that start
// failures quote in their message.
PasswordCommand lineCommand() { return {{"pw-tool", "get"}, PasswordFormat::Line, 30, 0, false}; }

// One row of the output table: an empty password means the case expects an error, so no row can
// expect an empty password to succeed.
struct OutputCase {
    const char* name;
    PasswordFormat format;
    bool utf8;
    std::string output;
    int exitStatus;
    std::string password;  // GBK; empty when an error is expected
    ErrorCode code;
    TextId message;
};

// What a command printed and what became of it. An error's detail starts
// with its text from the table.
TEST(PasswordCommand, TakesThePasswordFromWhatTheCommandPrinted) {
    // long4k sits exactly at kMaxPasswordBytes and must be accepted, while long5k is over it and
    // must fail as too long.
    const std::string long4k(kMaxPasswordBytes, 'a');
    const std::string long5k(5 * 1024, 'a');
    // The two "buffer" rows give more bytes than kPasswordOutputLimit, so they check that output
    // cut by the runner is refused as too long rather than read as a shorter password.
    const OutputCase cases[] = {
        {"line feed", PasswordFormat::Line, false, "pw\n", 0, "pw", {}, {}},
        {"cr lf", PasswordFormat::Line, false, "pw\r\n", 0, "pw", {}, {}},
        {"no line break", PasswordFormat::Line, false, "pw", 0, "pw", {}, {}},
        {"only one cr lf is stripped", PasswordFormat::Line, false, "pw\r\r\n", 0, "pw\r", {}, {}},
        {"blanks are kept", PasswordFormat::Line, false, " p w \n", 0, " p w ", {}, {}},
        {"later lines ignored", PasswordFormat::Line, false, "pw\nuser: x\n", 0, "pw", {}, {}},
        {"longest taken", PasswordFormat::Line, false, long4k + "\n", 0, long4k, {}, {}},
        {"gbk kept as it is",
         PasswordFormat::Line,
         false,
         gbk("密码€") + "\n",
         0,
         gbk("密码€"),
         {},
         {}},
        {"utf-8 converted", PasswordFormat::Line, true, "密码€\n", 0, gbk("密码€"), {}, {}},
        {"empty", PasswordFormat::Line, false, "", 0, "", ErrorCode::Format,
         TextId::PasswordCommandNoPassword},
        {"empty line", PasswordFormat::Line, false, "\n", 0, "", ErrorCode::Format,
         TextId::PasswordCommandNoPassword},
        {"empty cr lf", PasswordFormat::Line, false, "\r\nsecond\n", 0, "", ErrorCode::Format,
         TextId::PasswordCommandNoPassword},
        {"5 KiB", PasswordFormat::Line, false, long5k + "\n", 0, "", ErrorCode::TooLarge,
         TextId::PasswordCommandTooLong},
        {"beyond the buffer", PasswordFormat::Line, false,
         std::string(kPasswordOutputLimit + 1, 'a'), 0, "", ErrorCode::TooLarge,
         TextId::PasswordCommandTooLong},
        {"exit 1", PasswordFormat::Line, false, "pw\n", 1, "", ErrorCode::Failed,
         TextId::PasswordCommandExitPrefix},
        {"bad gbk pair", PasswordFormat::Line, false, "p\x81\x20w\n", 0, "", ErrorCode::Format,
         TextId::PasswordCommandBadText},
        {"gbk lead cut off", PasswordFormat::Line, false, "pw\x81\n", 0, "", ErrorCode::Format,
         TextId::PasswordCommandBadText},
        {"0xff", PasswordFormat::Line, false, "p\xFFw\n", 0, "", ErrorCode::Format,
         TextId::PasswordCommandBadText},
        {"bad utf-8", PasswordFormat::Line, true, "p\xC3(w\n", 0, "", ErrorCode::Format,
         TextId::PasswordCommandBadText},
        {"utf-8 without gbk form", PasswordFormat::Line, true, "p\xF0\x9F\x98\x80w\n", 0, "",
         ErrorCode::Format, TextId::PasswordCommandBadText},
        {"git among other keys",
         PasswordFormat::Git,
         false,
         "protocol=rdp\nhost=127.0.0.1\nusername=u\npassword=s3cret\nquit=0\n",
         0,
         "s3cret",
         {},
         {}},
        {"git cr lf, = in the value",
         PasswordFormat::Git,
         false,
         "username=u\r\npassword=a=b\r\n\r\n",
         0,
         "a=b",
         {},
         {}},
        {"git last value wins",
         PasswordFormat::Git,
         false,
         "password=one\npassword=two\n",
         0,
         "two",
         {},
         {}},
        {"git no final line feed", PasswordFormat::Git, false, "password=pw", 0, "pw", {}, {}},
        {"git utf-8", PasswordFormat::Git, true, "password=密码\n", 0, gbk("密码"), {}, {}},
        {"git stops at the empty line", PasswordFormat::Git, false, "username=u\n\npassword=late\n",
         0, "", ErrorCode::Format, TextId::PasswordCommandNoPassword},
        {"git no password key", PasswordFormat::Git, false, "username=u\npassword_hint=x\n", 0, "",
         ErrorCode::Format, TextId::PasswordCommandNoPassword},
        {"git empty value", PasswordFormat::Git, false, "password=\n", 0, "", ErrorCode::Format,
         TextId::PasswordCommandNoPassword},
        {"git 5 KiB", PasswordFormat::Git, false, "password=" + long5k + "\n", 0, "",
         ErrorCode::TooLarge, TextId::PasswordCommandTooLong},
        {"git cut by the buffer", PasswordFormat::Git, false,
         "username=u\npassword=" + std::string(kPasswordOutputLimit, 'a'), 0, "",
         ErrorCode::TooLarge, TextId::PasswordCommandTooLong},
    };
    // A fresh runner per case keeps one row's standing output and recorded requests from reaching
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCommandRunner runner;
        runner.standing.output = c.output;
        runner.standing.exitStatus = c.exitStatus;
        PasswordCommand command = lineCommand();
        command.format = c.format;
        command.utf8Output = c.utf8;
        // The empty stop token means no case in this table is cancelled.
        auto password = runPasswordCommand(runner, command, sampleTarget(), {});
        if (!c.password.empty()) {
            ASSERT_TRUE(password.ok()) << password.error().detail;
            EXPECT_EQ(asString(password.value()), c.password);
        } else {
            ASSERT_FALSE(password.ok());
            EXPECT_EQ(password.error().code, c.code);
            // starts_with rather than equality, because some details carry more after the table
            // text, as the exit status does for "exit 1".
            EXPECT_TRUE(password.error().detail.starts_with(textUtf8(c.message)))
                << password.error().detail;
        }
    }
}

// A failing command's message names its exit status and the first line of
// its errors, as one readable line whatever the command wrote.
TEST(PasswordCommand, AFailureTellsTheExitStatusAndTheErrorLine) {
    // errorLine is what the command wrote to its error stream, possibly GBK, while shown is the
    // UTF-8 detail: GBK is converted, a tab becomes a space, and with no error line the colon and
    // text are left off.
    struct Case {
        int status;
        std::string errorLine;
        std::string shown;
    } cases[] = {
        {1, "", "密码命令失败（退出码 1）"},
        {2, "gpg: decryption failed", "密码命令失败（退出码 2）：gpg: decryption failed"},
        {3, gbk("找不到条目"), "密码命令失败（退出码 3）：找不到条目"},
        {4, "tab\there", "密码命令失败（退出码 4）：tab here"},
        // Cut by the runner's limit inside a character: that character goes.
        {5, "ok\xE5\xAF", "密码命令失败（退出码 5）：ok"},
        {-1, "", "密码命令失败（退出码 -1）"},
    };
    for (const auto& c : cases) {
        FakeCommandRunner runner;
        // Standard output holds a valid password, so these cases show a nonzero status fails the
        // run whatever was printed.
        runner.standing = FakeCommandRunner::prints("pw\n", c.status, c.errorLine);
        auto password = runPasswordCommand(runner, lineCommand(), sampleTarget(), {});
        ASSERT_FALSE(password.ok());
        EXPECT_EQ(password.error().detail, c.shown);
    }
}

// Each runner error keeps its code while its detail is replaced by a fixed message; NotFound and
// Invalid share the start failure message naming argv[0].
TEST(PasswordCommand, RunnerFailuresBecomeTheirMessages) {
    struct Case {
        Error error;
        bool stopped;
        ErrorCode code;
        std::string shown;
    } cases[] = {
        {{ErrorCode::NotFound, "no such file"},
         false,
         ErrorCode::NotFound,
         "无法启动密码命令：pw-tool"},
        {{ErrorCode::Invalid, ".bat refused"},
         false,
         ErrorCode::Invalid,
         "无法启动密码命令：pw-tool"},
        {{ErrorCode::Busy, "timed out"}, false, ErrorCode::Busy, "密码命令超时"},
        {{ErrorCode::Failed, "cancelled"}, true, ErrorCode::Failed, "密码命令已取消"},
    };
    for (const auto& c : cases) {
        FakeCommandRunner runner;
        runner.standing.error = c.error;
        std::stop_source source;
        // Only the cancelled row stops the token, so the cancelled message is checked with the
        // stop requested and a Failed error from the runner.
        if (c.stopped) source.request_stop();
        auto password =
            runPasswordCommand(runner, lineCommand(), sampleTarget(), source.get_token());
        ASSERT_FALSE(password.ok());
        EXPECT_EQ(password.error().code, c.code);
        EXPECT_EQ(password.error().detail, c.shown);
    }

    FakeCommandRunner runner;
    PasswordCommand none = lineCommand();
    // With no arguments there is nothing to start.
    none.argv.clear();
    auto missing = runPasswordCommand(runner, none, sampleTarget(), {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().detail, textUtf8(TextId::PasswordCommandMissing));
    // The missing command is refused before the runner is asked to run anything.
    EXPECT_TRUE(runner.requests.empty());
}

// The command learns the row on standard input, in git's form, and in its
// environment, both UTF-8; its arguments are the account's, converted.
TEST(PasswordCommand, TellsTheCommandAboutTheRow) {
    FakeCommandRunner runner;
    runner.standing.output = "pw\n";
    // Arguments are GBK here and must reach the runner as UTF-8; the timeout of 7 becomes seven
    // seconds in the request.
    PasswordCommand command{{gbk("取密码"), gbk("--组=运维")}, PasswordFormat::Line, 7, 0, false};
    PasswordTarget target{"127.0.0.2", "13389", gbk("管理员"), "ops", gbk("运维/一组")};
    ASSERT_TRUE(runPasswordCommand(runner, command, target, {}).ok());
    ASSERT_EQ(runner.requests.size(), 1u);
    const CommandRequest& request = runner.requests[0];
    EXPECT_EQ(request.argv, (std::vector<std::string>{"取密码", "--组=运维"}));
    // Keys come in a fixed order starting with protocol=rdp, and the request ends with an empty
    // line as git's credential form does.
    EXPECT_EQ(request.input,
              "protocol=rdp\nhost=127.0.0.2\nport=13389\nusername=管理员\naccount=ops\ngroup=运维/"
              "一组\n\n");
    using Variables = std::vector<std::pair<std::string, std::string>>;
    // The environment carries the same row in the same order but has no protocol variable.
    EXPECT_EQ(request.environment, (Variables{{"KORVAN_HOST", "127.0.0.2"},
                                              {"KORVAN_PORT", "13389"},
                                              {"KORVAN_USER", "管理员"},
                                              {"KORVAN_ACCOUNT", "ops"},
                                              {"KORVAN_GROUP", "运维/一组"}}));
    EXPECT_EQ(request.timeout, std::chrono::seconds(7));
}

// A git helper reads "key=value" lines: a line break in a field would let
// the row forge a key, so such rows are refused before anything runs. NUL
// fits no environment variable and is refused in either format; the line
// format hands line breaks on as they are.
TEST(PasswordCommand, RefusesFieldsThatWouldForgeAKey) {
    // Member pointers let one loop put each bad value into each of the five fields in turn.
    std::string PasswordTarget::*fields[] = {&PasswordTarget::host, &PasswordTarget::port,
                                             &PasswordTarget::username, &PasswordTarget::account,
                                             &PasswordTarget::group};
    for (auto field : fields) {
        // A carriage return, a line feed, and a NUL built with an explicit length so the zero byte
        // stays inside the string.
        for (std::string bad : {std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)}) {
            PasswordTarget target = sampleTarget();
            target.*field = bad;
            for (PasswordFormat format : {PasswordFormat::Git, PasswordFormat::Line}) {
                FakeCommandRunner runner;
                runner.standing.output = "pw\n";
                PasswordCommand command = lineCommand();
                command.format = format;
                auto password = runPasswordCommand(runner, command, target, {});
                // Git format refuses all three values; Line format refuses only the NUL.
                const bool refused =
                    format == PasswordFormat::Git || bad.find('\0') != std::string::npos;
                // The trace gives the value's size, not the value, since the value holds control
                // characters.
                SCOPED_TRACE(::testing::Message()
                             << "format " << static_cast<int>(format) << " value " << bad.size());
                EXPECT_EQ(password.ok(), !refused);
                if (refused) {
                    EXPECT_EQ(password.error().code, ErrorCode::Invalid);
                    EXPECT_EQ(password.error().detail,
                              textUtf8(TextId::PasswordCommandUnsafeField));
                    // A refused row must not reach the runner at all.
                    EXPECT_TRUE(runner.requests.empty());
                } else {
                    ASSERT_EQ(runner.requests.size(), 1u);
                    // Line format hands the field on unchanged, so the exact bad bytes appear in
                    // the standard input.
                    EXPECT_NE(runner.requests[0].input.find(bad), std::string::npos);
                }
            }
        }
    }
}

}  // namespace
}  // namespace korvan
