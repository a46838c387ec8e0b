// "先验证" of an account's new password on this platform: three sample hosts
// tried at once (port probe, then FreeRDP's authentication-only mode)
// against FreeRDP's shadow server on 127.0.0.1, which asks for network
// level authentication and checks the password against a SAM file.
//
// Target: the three tries answered within 2 s. Reports the wall time of
// each check (p50/p95 from --benchmark_repetitions) and the worst one.
// Skipped, saying so, where freerdp-shadow-cli, winpr-hash, Xvfb or
// xfreerdp is missing. Everything it starts is ended when it finishes.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/main_thread_queue.h"
#include "linux/ports/credential_check.h"

extern char** environ;

namespace korvan {
namespace {

constexpr const char* kUser = "korvan-bench";
constexpr const char* kPassword = "Kv3389-bench";

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= rest.size()) {
        size_t colon = rest.find(':', at);
        std::string folder = rest.substr(at, colon == std::string::npos ? colon : colon - at);
        if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    return false;
}

// Starts the program with its standard output going to `output` and its
// errors to /dev/null; 0 when it could not be started. Descriptors made
// without close-on-exec (Xvfb's -displayfd) are inherited.
pid_t spawn(std::vector<std::string> args, const std::string& output = "/dev/null") {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A file of our own is made new, never through one already there.
    const int made = output == "/dev/null" ? 0 : O_CREAT | O_EXCL;
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | made, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : 0;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Xvfb on a display it picks, and the shadow server on a free loopback
// port, in a folder of their own; HOME points there so FreeRDP keeps the
// server's certificate there.
struct ShadowServer {
    std::filesystem::path folder;
    pid_t xvfb = 0;
    pid_t shadow = 0;
    int port = 0;
    std::string why;  // why it is not running

    ShadowServer() {
        for (const char* p : {"freerdp-shadow-cli", "winpr-hash", "Xvfb", "xfreerdp"})
            if (!onPath(p)) {
                why = std::string("skipped: ") + p + " is not installed";
                return;
            }
        char temp[] = "/tmp/korvan-nla-bench-XXXXXX";
        if (!::mkdtemp(temp)) {
            why = "no temporary folder";
            return;
        }
        folder = temp;
        ::setenv("HOME", temp, 1);
        int display[2];
        if (::pipe(display) != 0) {
            why = "no pipe";
            return;
        }
        xvfb = spawn({"Xvfb", "-displayfd", std::to_string(display[1]), "-screen", "0",
                      "1024x768x24", "-nolisten", "tcp"});
        ::close(display[1]);
        std::string number;
        char c = 0;
        while (::read(display[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(display[0]);
        if (!xvfb || number.empty()) {
            why = "Xvfb did not start";
            return;
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        std::string sam = (folder / "sam").string();
        pid_t hash = spawn({"winpr-hash", "-u", kUser, "-p", kPassword, "-f", "sam"}, sam);
        int status = 1;
        if (!hash || ::waitpid(hash, &status, 0) != hash || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            why = "winpr-hash failed";
            return;
        }
        port = freePort();
        shadow = spawn({"freerdp-shadow-cli", "/bind-address:127.0.0.1",
                        "/port:" + std::to_string(port), "+auth", "/sec:nla", "/sam-file:" + sam});
        for (int i = 0; i < 300 && shadow && !accepts(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!shadow || !accepts(port)) why = "the shadow server did not start";
    }
    ~ShadowServer() {
        stop(shadow);
        stop(xvfb);
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
};

void BM_SampleTries(benchmark::State& state) {
    ShadowServer server;
    if (!server.why.empty()) {
        state.SkipWithError(server.why.c_str());
        return;
    }
    cli::MainThreadQueue gui;
    auto check = makeFreeRdpCredentialCheck(gui);
    const std::string address = "127.0.0.1:" + std::to_string(server.port);
    std::vector<double> seconds;
    for (auto _ : state) {
        std::vector<CredentialTarget> targets(static_cast<size_t>(state.range(0)),
                                              CredentialTarget{address, kUser, kPassword});
        std::optional<std::vector<CredentialOutcome>> outcomes;
        const auto start = std::chrono::steady_clock::now();
        check->check(std::move(targets), 15000,
                     [&](std::vector<CredentialOutcome> got) { outcomes = std::move(got); });
        gui.runUntil([&] { return outcomes.has_value(); });
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (const auto& o : *outcomes)
            if (o.answer != CredentialAnswer::Accepted) {
                state.SkipWithError("a try did not accept the right password");
                return;
            }
    }
    std::sort(seconds.begin(), seconds.end());
    if (!seconds.empty()) {
        state.counters["p50_s"] = seconds[seconds.size() / 2];
        state.counters["p95_s"] = seconds[std::min(seconds.size() - 1, seconds.size() * 95 / 100)];
        state.counters["worst_s"] = seconds.back();
        state.counters["target_s"] = 2.0;
    }
}
// One try beside three shows what running them side by side saves.
BENCHMARK(BM_SampleTries)
    ->Arg(1)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

}  // namespace
}  // namespace korvan
