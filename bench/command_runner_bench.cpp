// The password command runner on this platform: what a run costs beyond the
// command itself (start, pipes, reaping), and how closely a timeout is kept
// when the command leaves a process behind that holds its output.
//
// Targets: p95 of a run of `printf pw` under 20 ms on Linux; a timeout of
// 1 s kept within +1.5 s, grandchild included. Report p50/p95 from
// --benchmark_repetitions and the counters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/ports/command_runner.h"

namespace korvan {
namespace {

void BM_RunPrintf(benchmark::State& state) {
    auto runner = makeSystemCommandRunner();
    CommandRequest request;
    request.argv = {"printf", "pw"};
    request.input = "protocol=rdp\nhost=127.0.0.1\nport=3389\nusername=u\naccount=a\ngroup=\n\n";
    request.environment = {{"KORVAN_HOST", "127.0.0.1"}, {"KORVAN_PORT", "3389"}};
    std::vector<unsigned char> output(4096);
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto outcome = runner->run(request, output, {});
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (!outcome || outcome.value().outputSize != 2) state.SkipWithError("printf pw failed");
    }
    std::sort(millis.begin(), millis.end());
    if (!millis.empty()) {
        state.counters["p50_ms"] = millis[millis.size() / 2];
        state.counters["p95_ms"] = millis[std::min(millis.size() - 1, millis.size() * 95 / 100)];
    }
}
BENCHMARK(BM_RunPrintf)->Unit(benchmark::kMillisecond)->Iterations(200);

// A command that starts a grandchild holding its output and then hangs:
// the time from the start to run() returning, against a 1 s timeout. With
// argument 1 both ignore SIGTERM, so only the kill after the grace ends them.
void BM_TimeoutWithGrandchild(benchmark::State& state) {
    auto runner = makeSystemCommandRunner();
    CommandRequest request;
    request.argv = {
        "sh", "-c",
        state.range(0) ? "trap '' TERM; sleep 600 & sleep 600" : "sleep 600 & sleep 600"};
    request.timeout = std::chrono::seconds(1);
    std::vector<unsigned char> output(64);
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto outcome = runner->run(request, output, {});
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, took);
        if (outcome || outcome.error().code != ErrorCode::Busy) state.SkipWithError("no timeout");
    }
    state.counters["worst_over_timeout_s"] = worst - 1.0;
}
BENCHMARK(BM_TimeoutWithGrandchild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// A command that prints the password and ends while a process it started
// still holds its output: the drain grace is what it costs.
void BM_ExitLeavingGrandchild(benchmark::State& state) {
    auto runner = makeSystemCommandRunner();
    CommandRequest request;
    request.argv = {"sh", "-c", "sleep 600 & printf pw"};
    std::vector<unsigned char> output(64);
    for (auto _ : state) {
        auto outcome = runner->run(request, output, {});
        if (!outcome || outcome.value().outputSize != 2) state.SkipWithError("no output");
    }
}
BENCHMARK(BM_ExitLeavingGrandchild)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace korvan
