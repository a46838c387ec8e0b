#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/ports/connector.h"

namespace korvan::testing {

// Answers from a table instead of the network. It can report in reverse
// order (as real attempts may end) and can hold a sweep after a number of
// answers until the test releases it or the caller stops it.
class FakeConnector : public Connector {
public:
    // host -> reachable; hosts not listed are unreachable (silent).
    std::map<std::string, bool> reachable;
    // host -> the whole result, for hosts listed here instead.
    std::map<std::string, ProbeResult> results;
    bool reverseOrder = false;
    // Report this many answers, then wait for release() or a stop; -1: no hold.
    int holdAfter = -1;

    // Flushes after every answer and before a hold, so that the test sees
    // each result reach the GUI thread's queue as it comes.
    void probe(std::span<const ProbeTarget> targets, const ProbeOptions& options,
               std::stop_token stop,
               const std::function<void(std::size_t, const ProbeResult&)>& done,
               const std::function<void()>& flush) override {
        {
            std::lock_guard lock(mutex);
            ++calls;
            lastOptions = options;
            seen.assign(targets.begin(), targets.end());
        }
        int reported = 0;
        for (std::size_t k = 0; k < targets.size(); ++k) {
            std::size_t i = reverseOrder ? targets.size() - 1 - k : k;
            if (reported == holdAfter) {
                // Polls for the release or the stop. Neither a stop callback
                // nor condition_variable_any's stop_token wait: with mingw's
                // libstdc++ the callback's removal can wait for ever under
                // Wine when the stop races it (see stopMayWake() of the
                // Winsock sockets), and the stop_token wait misses the stop.
                std::unique_lock lock(mutex);
                ++holding;
                changed.notify_all();
                while (!released && !stop.stop_requested()) {
                    lock.unlock();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    lock.lock();
                }
                --holding;
                if (stop.stop_requested()) return;
            }
            if (stop.stop_requested()) return;
            ProbeResult result;
            if (auto r = results.find(targets[i].host); r != results.end()) {
                result = r->second;
            } else {
                auto it = reachable.find(targets[i].host);
                if (it != reachable.end() && it->second) result.outcome = ProbeOutcome::Open;
            }
            done(i, result);
            flush();
            ++reported;
        }
    }

    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }

    // Waits until a probe is held at holdAfter.
    bool waitUntilHeld() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return holding > 0; });
    }

    int callCount() {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::vector<ProbeTarget> targetsSeen() {
        std::lock_guard lock(mutex);
        return seen;
    }
    ProbeOptions optionsSeen() {
        std::lock_guard lock(mutex);
        return lastOptions;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int holding = 0;
    int calls = 0;
    std::vector<ProbeTarget> seen;
    ProbeOptions lastOptions;
};

}  // namespace korvan::testing
