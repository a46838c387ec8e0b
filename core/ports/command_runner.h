#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/base/result.h"

namespace korvan {

// One run of an outside program, described completely: nothing of it goes
// through a shell, so no byte of an argument, of the input or of a variable
// is ever read as shell syntax.
struct CommandRequest {
    // The program and its arguments, UTF-8. The program is looked up the
    // platform's usual way when it names no directory (PATH).
    std::vector<std::string> argv;
    // Bytes written to the program's standard input, which is then closed.
    std::string input;
    // Variables set for the program beside the inherited environment, which
    // they override. Names and values UTF-8; a name holds no '=' and no NUL.
    std::vector<std::pair<std::string, std::string>> environment;
    // How long the program may run, from its start to its end.
    std::chrono::milliseconds timeout{30000};
};

// How a program that ran ended.
struct CommandOutcome {
    // The exit status; -1 when a signal ended the program.
    int exitStatus = 0;
    // How many bytes of standard output are in the caller's buffer, from its
    // start.
    std::size_t outputSize = 0;
    // True when the program wrote more than the buffer holds; the rest was
    // read and thrown away (wiped), so that the program never blocks on a
    // full pipe.
    bool outputTruncated = false;
    // The first line of standard error, without its line break, at most
    // kErrorLineLimit bytes, in whatever encoding the program wrote. For a
    // message to the user only: never logged, never parsed.
    std::string errorLine;
};

inline constexpr std::size_t kErrorLineLimit = 200;

// Runs outside programs (for example the commands that hand out an
// account's password) and collects what they print.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;

    // Starts request.argv, writes request.input to its standard input and
    // closes it, and waits until the program has ended and its pipes are
    // read. Standard output goes into `output` (the caller's locked memory,
    // as it may carry a secret); the runner keeps no other copy of it and
    // wipes every buffer it read it through.
    //
    // The program ends with everything it started: at the timeout or when
    // `stop` is requested it is ended (with the processes it started, where
    // the platform can find them), and once it has ended, what it left
    // holding its output gets a short grace to finish and is then ended too.
    // No child of the runner is left unreaped.
    //
    // Errors, never an exception: NotFound (the program does not exist),
    // Invalid (an argument, a variable or the program's kind is refused),
    // Failed (the program could not be started, or `stop` was requested:
    // the caller tells the two apart by its own token), Busy (the timeout
    // passed). An exit status other than 0 is not an error: it comes back in
    // the outcome.
    //
    // Thread: any worker thread, never the GUI thread (it blocks until the
    // program ends). Several threads may run commands at the same time.
    virtual Result<CommandOutcome> run(const CommandRequest& request,
                                       std::span<unsigned char> output, std::stop_token stop) = 0;
};

// The platform's runner; never null.
std::unique_ptr<CommandRunner> makeSystemCommandRunner();

}  // namespace korvan
