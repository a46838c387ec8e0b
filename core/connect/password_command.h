#pragma once

// An account's password command: an outside program (a password manager's
// client, a vault's command line) that prints the password of the account
// a connection uses. This file holds what is the same on every platform:
// what the program is told, and how its output becomes a password. The
// program itself runs through the CommandRunner port.

#include <cstddef>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "core/base/secret.h"
#include "core/ports/command_runner.h"
#include "core/store/account_list.h"

namespace korvan {

// The program and how it hands the password over are an account's
// (core/store/account_list.h): the first line of its output, or git's
// credential-helper answer; UTF-8 output when it says so, else GBK.
using PasswordFormat = PasswordOutputFormat;
using PasswordCommand = AccountCommand;

// What the program is told about the connection it gives a password for.
// GBK, as the host list holds it.
struct PasswordTarget {
    std::string host;
    std::string port;  // decimal
    std::string username;
    std::string account;
    std::string group;
};

// The longest password taken, in bytes as the program wrote it.
inline constexpr std::size_t kMaxPasswordBytes = 4096;
// How much standard output is read into locked memory: the longest
// password with its line break, and room for a git helper's other keys.
inline constexpr std::size_t kPasswordOutputLimit = 3 * kMaxPasswordBytes;

// The standard-input block, UTF-8, in git's credential form:
//   protocol=rdp\nhost=H\nport=P\nusername=U\naccount=A\ngroup=G\n\n
// Invalid (with PasswordCommandUnsafeField as its message) when a field holds
// NUL, which no environment variable can carry, or, for the Git format, CR
// or LF, which would let a field forge another key. For the Line format a
// line break passes as it is: the block is information, not a protocol.
Result<std::string> passwordCommandInput(PasswordFormat format, const PasswordTarget& target);

// The variables added to the program's environment: KORVAN_HOST,
// KORVAN_PORT, KORVAN_USER, KORVAN_ACCOUNT, KORVAN_GROUP, values UTF-8.
// Refuses as passwordCommandInput() does.
Result<std::vector<std::pair<std::string, std::string>>> passwordCommandEnvironment(
    PasswordFormat format, const PasswordTarget& target);

// The whole run: argv (UTF-8), input, environment and timeout.
Result<CommandRequest> passwordCommandRequest(const PasswordCommand& command,
                                              const PasswordTarget& target);

// The password in what the program printed (`output`, `truncated` as the
// runner said), as GBK bytes in locked memory. Line: the first line; Git:
// the value of the last "password=" line before the first empty line. One
// trailing "\n" or "\r\n" is not part of it. Errors: Format when there is no
// password or it is empty (PasswordCommandNoPassword) or it is not valid
// text in the program's encoding (PasswordCommandBadText); TooLarge when it
// is longer than kMaxPasswordBytes (PasswordCommandTooLong). Every copy made
// on the way is wiped; `output` itself is the caller's to wipe.
Result<SecretBytes> passwordFromOutput(const PasswordCommand& command,
                                       std::span<const unsigned char> output, bool truncated);

// Runs the command for `target` and returns its password, or an Error whose
// detail is the message for the user (UTF-8, from the texts table): a
// program that could not start (the runner's code), Busy for a timeout,
// Failed for a cancel or an exit status other than 0 (its output is then not
// looked at; the message carries the status and the first line of the
// program's errors), or what passwordFromOutput() refuses.
//
// Thread: any worker thread; it blocks until the program ends.
Result<SecretBytes> runPasswordCommand(CommandRunner& runner, const PasswordCommand& command,
                                       const PasswordTarget& target, std::stop_token stop);

// A copy of `secret` in new locked memory.
Result<SecretBytes> copySecret(const SecretBytes& secret);

}  // namespace korvan
