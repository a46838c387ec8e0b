#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/ports/command_runner.h"

namespace korvan::testing {

// Runs nothing. Each run() records its request and answers with the next
// queued answer, or with `standing` once the queue is empty. With
// untilStopped, run() instead waits for its stop token (as a command that
// never ends would) and fails as the runner does when stopped.
class FakeCommandRunner : public CommandRunner {
public:
    struct Answer {
        std::string output;  // standard output, cut to the caller's buffer
        int exitStatus = 0;
        std::string errorLine;
        std::optional<Error> error;  // run() fails with this instead
    };

    static Answer prints(std::string output, int exitStatus = 0, std::string errorLine = {}) {
        return Answer{std::move(output), exitStatus, std::move(errorLine), std::nullopt};
    }
    static Answer fails(Error error) { return Answer{{}, 0, {}, std::move(error)}; }

    std::deque<Answer> queued;
    Answer standing;
    std::vector<CommandRequest> requests;  // every run(), in order
    std::function<void()> onRun;           // called inside run(), before answering
    bool untilStopped = false;
    std::atomic<bool> stopped = false;  // a run saw its stop token requested

    Result<CommandOutcome> run(const CommandRequest& request, std::span<unsigned char> output,
                               std::stop_token stop) override {
        requests.push_back(request);
        if (onRun) onRun();
        if (untilStopped) {
            while (!stop.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopped = true;
            return makeError(ErrorCode::Failed, "stopped");
        }
        Answer answer = standing;
        if (!queued.empty()) {
            answer = queued.front();
            queued.pop_front();
        }
        if (answer.error) return *answer.error;
        CommandOutcome outcome;
        outcome.exitStatus = answer.exitStatus;
        outcome.errorLine = answer.errorLine;
        outcome.outputSize = std::min(output.size(), answer.output.size());
        outcome.outputTruncated = answer.output.size() > output.size();
        std::memcpy(output.data(), answer.output.data(), outcome.outputSize);
        return outcome;
    }
};

}  // namespace korvan::testing
