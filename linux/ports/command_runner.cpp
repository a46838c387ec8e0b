// Runs a command with posix_spawnp, in a process group of its own so that
// everything it starts can be ended with it, talking to it through three
// non-blocking pipes in one poll loop on the calling thread.
#include "core/ports/command_runner.h"

#include "core/connect/command_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace korvan {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a command's leftovers (a process it started that still holds
// its output) may keep the pipes open after it ended.
constexpr milliseconds kDrainGrace{200};
// How long a command asked to stop (SIGTERM) has before it is killed.
constexpr milliseconds kTermGrace{1000};
// How often the loop looks at the command where the kernel cannot tell
// when it ends (no pidfd).
constexpr milliseconds kExitTick{10};

class Fd {
public:
    Fd() = default;
    explicit Fd(int descriptor) : fd(descriptor) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd; }
    bool open() const { return fd >= 0; }
    void reset(int descriptor = -1) {
        if (fd >= 0) ::close(fd);
        fd = descriptor;
    }

private:
    int fd = -1;
};

Error failure(ErrorCode code, const std::string& what, int error) {
    return makeError(code, what + ": " + ::strerror(error));
}

bool hasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// The inherited environment, minus the names the request sets, plus them.
std::vector<std::string> environmentFor(const CommandRequest& request) {
    std::set<std::string, std::less<>> added;
    for (const auto& [name, value] : request.environment) added.insert(name);
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        if (added.contains(text.substr(0, text.find('=')))) continue;
        entries.emplace_back(text);
    }
    for (const auto& [name, value] : request.environment) entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

bool makePipe(Fd& readEnd, Fd& writeEnd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
    return true;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// SIGPIPE is blocked on this thread while it writes to a command that may
// have closed its input, and one raised here is taken back before the mask
// is restored, so that it never reaches the program.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigset_t pipeOnly;
        ::sigemptyset(&pipeOnly);
        ::sigaddset(&pipeOnly, SIGPIPE);
        sigset_t pending;
        ::sigpending(&pending);
        wasPending = ::sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    }
    ~SigpipeGuard() {
        if (!wasPending) {
            sigset_t pipeOnly;
            ::sigemptyset(&pipeOnly);
            ::sigaddset(&pipeOnly, SIGPIPE);
            const timespec none{0, 0};
            while (::sigtimedwait(&pipeOnly, nullptr, &none) == SIGPIPE) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t old;
    bool wasPending = false;
};

// The started command: its process group is ended and its leader reaped
// however run() leaves, so that no child of ours is left behind.
class Child {
public:
    explicit Child(pid_t id) : pid(id) {
        long fd = ::syscall(SYS_pidfd_open, pid, 0);
        if (fd >= 0) exitFd.reset(static_cast<int>(fd));
    }
    ~Child() {
        if (!reaped) {
            signalGroup(SIGKILL);
            reap(true);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The pidfd that turns readable when the command ends, or -1.
    int exitDescriptor() const { return exitFd.get(); }

    // Whether the command has ended. It is not reaped here: while it is a
    // zombie its id cannot be given to another process, so signalling its
    // group stays safe until reap().
    bool ended() {
        if (exited) return true;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            exited = true;
        return exited;
    }

    void signalGroup(int signal) { ::kill(-pid, signal); }

    // Reaps the command; its exit status, or -1 when a signal ended it.
    int reap(bool block) {
        int status = 0;
        pid_t got;
        do {
            got = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        } while (got < 0 && errno == EINTR);
        if (got == pid) {
            reaped = true;
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else if (got < 0) {
            reaped = true;  // ECHILD: someone else reaped it; nothing is left to wait for
        }
        return exitStatus;
    }

private:
    pid_t pid;
    Fd exitFd;
    bool exited = false;
    bool reaped = false;
    int exitStatus = -1;
};

// Reads what the pipe holds now into the collector; false once the pipe is
// at its end or broken.
bool readPipe(int fd, CommandOutput& collector, CommandOutput::Stream stream) {
    for (;;) {
        const std::span<unsigned char> into = collector.room(stream);
        const ssize_t n = ::read(fd, into.data(), into.size());
        if (n > 0) {
            collector.took(stream, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

class PosixCommandRunner : public CommandRunner {
public:
    Result<CommandOutcome> run(const CommandRequest& request, std::span<unsigned char> output,
                               std::stop_token stop) override {
        try {
            return runChecked(request, output, stop);
        } catch (const std::exception& e) {
            return makeError(ErrorCode::Failed, e.what());
        }
    }

private:
    Result<CommandOutcome> runChecked(const CommandRequest& request,
                                      std::span<unsigned char> output, std::stop_token stop);
};

Result<CommandOutcome> PosixCommandRunner::runChecked(const CommandRequest& request,
                                                      std::span<unsigned char> output,
                                                      std::stop_token stop) {
    if (request.argv.empty() || request.argv.front().empty())
        return makeError(ErrorCode::Invalid, "no program given");
    for (const auto& argument : request.argv)
        if (hasNul(argument)) return makeError(ErrorCode::Invalid, "an argument holds NUL");
    for (const auto& [name, value] : request.environment)
        if (name.empty() || hasNul(name) || hasNul(value) || name.find('=') != std::string::npos)
            return makeError(ErrorCode::Invalid, "a variable's name or value is refused");

    std::vector<std::string> arguments(request.argv.begin(), request.argv.end());
    std::vector<std::string> environment = environmentFor(request);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);

    Fd inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if (!makePipe(inRead, inWrite) || !makePipe(outRead, outWrite) || !makePipe(errRead, errWrite))
        return failure(ErrorCode::Failed, "no pipe", errno);
    Fd stopEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopEvent.open()) return failure(ErrorCode::Failed, "no eventfd", errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inRead.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, the signals we may ignore or block back to
    // their defaults, and nothing blocked.
    sigset_t none, defaults;
    ::sigemptyset(&none);
    ::sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) ::sigaddset(&defaults, signal);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    pid_t pid = -1;
    const int spawned =
        ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    const auto started = Clock::now();
    // Our copies of the command's ends: its pipes reach their end when it
    // (and what it started) closes them.
    inRead.reset();
    outWrite.reset();
    errWrite.reset();
    if (spawned != 0)
        return failure(spawned == ENOENT ? ErrorCode::NotFound : ErrorCode::Failed,
                       "cannot start " + request.argv.front(), spawned);

    Child child(pid);
    SigpipeGuard sigpipe;
    CommandOutput collector(output);
    setNonBlocking(inWrite.get());
    setNonBlocking(outRead.get());
    setNonBlocking(errRead.get());
    std::string_view input = request.input;
    if (input.empty()) inWrite.reset();

    const int eventFd = stopEvent.get();
    std::stop_callback onStop(stop, [eventFd] {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(eventFd, &one, sizeof one);
    });

    enum class Phase { Running, Draining, Stopping } phase = Phase::Running;
    std::optional<Error> ending;  // why the command was stopped
    auto deadline = started + request.timeout;

    for (;;) {
        const auto now = Clock::now();
        if (phase == Phase::Running) {
            if (child.ended()) {
                phase = Phase::Draining;
                deadline = now + kDrainGrace;
            } else if (stop.stop_requested() || now >= deadline) {
                ending = stop.stop_requested() ? makeError(ErrorCode::Failed, "cancelled")
                                               : makeError(ErrorCode::Busy, "timed out");
                child.signalGroup(SIGTERM);
                phase = Phase::Stopping;
                deadline = now + kTermGrace;
            }
        }
        if (phase == Phase::Stopping && (child.ended() || now >= deadline)) break;
        if (phase == Phase::Draining && ((!outRead.open() && !errRead.open()) || now >= deadline))
            break;

        std::array<pollfd, 5> fds{};
        nfds_t count = 0;
        auto watch = [&](int fd, short events) {
            if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
        };
        watch(inWrite.get(), POLLOUT);
        watch(outRead.get(), POLLIN);
        watch(errRead.get(), POLLIN);
        if (phase != Phase::Draining) watch(child.exitDescriptor(), POLLIN);
        if (phase == Phase::Running) watch(eventFd, POLLIN);
        auto wait = std::chrono::ceil<milliseconds>(deadline - now);
        if (phase != Phase::Draining && child.exitDescriptor() < 0)
            wait = std::min(wait, kExitTick);
        const int ready = ::poll(fds.data(), count,
                                 static_cast<int>(std::max<milliseconds::rep>(wait.count(), 0)));
        if (ready < 0 && errno != EINTR) return failure(ErrorCode::Failed, "poll", errno);
        if (ready <= 0) continue;
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            const int fd = fds[i].fd;
            if (fd == inWrite.get()) {
                ssize_t n = ::write(fd, input.data(), input.size());
                if (n > 0) input.remove_prefix(static_cast<size_t>(n));
                // A command that does not read its input closed it: fine.
                if (input.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) inWrite.reset();
            } else if (fd == outRead.get()) {
                if (!readPipe(fd, collector, CommandOutput::Stream::Output)) outRead.reset();
            } else if (fd == errRead.get()) {
                if (!readPipe(fd, collector, CommandOutput::Stream::Errors)) errRead.reset();
            }
        }
    }

    // Whatever the command started and left running (holding its output,
    // or ignoring SIGTERM) ends with it.
    child.signalGroup(SIGKILL);
    const int status = child.reap(true);
    if (ending) return *ending;
    return collector.outcome(status);
}

}  // namespace

std::unique_ptr<CommandRunner> makeSystemCommandRunner() {
    return std::make_unique<PosixCommandRunner>();
}

}  // namespace korvan
