// The probe scheduler against scripted sockets: descriptor exhaustion,
// immediate answers, lookups on helper threads and stops, none of which
// real loopback sockets can be made to do on demand.
#include "core/monitor/probe_scheduler.h"
#include "core/monitor/rdp_negotiation.h"
#include "core/monitor/socket_connector.h"
#include "core/ports/probe_sockets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/rdp_confirm.h"

namespace korvan {
namespace {

using testing::rdpConfirm;

using namespace std::chrono_literals;
using Handle = ProbeSockets::Handle;
using Start = ProbeSockets::Start;

// The scheduler's longest wait when the sockets cannot be woken.
constexpr std::chrono::milliseconds kSlice{50};
// Longest a fake wait really blocks, so that a scheduler that forgets to
// wake it fails an assertion instead of hanging the run.
constexpr std::chrono::milliseconds kLongestRealWait{10000};

// What one connect does, looked up by its port.
struct Script {
    Script(Start s = Start::Connecting, int w = 1, bool f = false, bool c = true,
           std::vector<std::vector<std::uint8_t>> a = {}, bool h = false, bool sf = false)
        : start(s),
          waits(w),
          failed(f),
          connected(c),
          answer(std::move(a)),
          hangUp(h),
          sendFails(sf) {}

    Start start = Start::Connecting;
    int waits = 1;  // waits it takes the connect to end (each returns at once); negative: never
    bool failed = false;  // the connect ends with an error event
    bool connected = true;
    // Once connected and asked: the pieces of the answer, one per wait, then
    // the end of the stream if `hangUp`.
    std::vector<std::vector<std::uint8_t>> answer;
    bool hangUp = false;
    bool sendFails = false;
};

// The fakes' lookup threads, joined when the program ends (every test lets
// its held lookups go by then). None is detached: in the Windows build
// mingw's thread library loses track of joinable threads while detached
// ones come and go.
struct LookupThreads {
    std::mutex mutex;
    std::vector<std::thread> threads;
    ~LookupThreads() {
        for (auto& t : threads) t.join();
    }
};
LookupThreads lookupThreads;

// Sockets that follow a script. Everything except wake() runs on the
// scheduler's thread; breaches of the interface's rules are collected in
// `faults` rather than asserted, because the helper threads may see them too.
class FakeProbeSockets final : public ProbeSockets {
public:
    struct WaitCall {
        std::chrono::milliseconds timeout{};
        bool woken = false;
        bool ranOut = false;  // blocked for the whole time it was given
    };

    std::map<std::uint16_t, Script> scripts;  // ports not listed: defaults
    // The connect to the first port stays pending until one to the second
    // has been tried.
    std::map<std::uint16_t, std::uint16_t> pendingUntilTried;
    std::optional<std::size_t> descriptorLimit;  // open sockets allowed at once
    bool capacityOverstated = false;             // capacity() ignores descriptorLimit
    std::chrono::milliseconds batchingTime{1};
    bool wakeSupported = true;
    // Whether the scheduler may wake a wait from a stop callback. Off by
    // default, as the Windows build's sockets answer, so that the tests
    // that merely stop a sweep do not race a stop callback's removal under
    // Wine; the tests of the stop itself try both.
    bool stopWakes = false;
    Resolver resolve = nullptr;
    std::function<void()> onWait;            // at the start of every wait
    std::chrono::milliseconds startCost{0};  // each start takes this long
    bool threadsRefused = false;             // runDetached() finds no thread

    std::vector<std::uint16_t> started;  // ports, every start but NoDescriptor
    std::vector<IpAddress> addresses;    // same order as `started`
    std::vector<std::chrono::steady_clock::time_point> startTimes;
    std::map<std::uint16_t, std::vector<std::uint8_t>> sent;
    std::size_t capacityAsked = 0;
    int noDescriptor = 0;
    std::size_t mostOpen = 0;
    std::vector<WaitCall> waits;
    std::vector<std::string> faults;
    int lookupsRun = 0;

    std::size_t openCount() const { return open.size(); }

    // From now on any wake() is one too many.
    void retire() {
        std::lock_guard lock(mutex);
        retired = true;
    }
    int lateWakes() {
        std::lock_guard lock(mutex);
        return late;
    }

    std::size_t capacity(std::size_t wanted) override {
        capacityAsked = wanted;
        if (capacityOverstated) return wanted;
        return descriptorLimit && *descriptorLimit > 0 ? std::min(wanted, *descriptorLimit)
                                                       : wanted;
    }

    std::chrono::milliseconds batching() const override { return batchingTime; }

    std::optional<IpAddress> parseNumeric(const std::string& host) const override {
        IpAddress a;
        unsigned parts[4]{};
        char tail = 0;
        if (std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3],
                        &tail) != 4)
            return std::nullopt;
        for (int i = 0; i < 4; ++i)
            a.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(parts[i]);
        return a;
    }

    Start startConnect(const IpAddress& address, std::uint16_t port, Handle& socket) override {
        if (startCost > 0ms) std::this_thread::sleep_for(startCost);
        tried.insert(port);
        if (descriptorLimit && open.size() >= *descriptorLimit) {
            ++noDescriptor;
            return Start::NoDescriptor;
        }
        started.push_back(port);
        addresses.push_back(address);
        startTimes.push_back(std::chrono::steady_clock::now());
        Script script = scripts.count(port) ? scripts[port] : Script{};
        if (script.start == Start::Failed || script.start == Start::NoDescriptor)
            return script.start;
        socket = nextHandle++;
        int remaining = script.start == Start::Connected ? 0 : script.waits;
        open[socket] = {port, script, remaining};
        mostOpen = std::max(mostOpen, open.size());
        return script.start;
    }

    void wait(std::vector<Event>& events, std::chrono::milliseconds timeout) override {
        if (onWait) onWait();
        events.clear();
        WaitCall call{timeout};
        bool ready = false;
        for (auto& [socket, live] : open) {
            if (live.reading) {
                if (!live.script.answer.empty() || live.script.hangUp) {
                    events.push_back({socket, false});
                    ready = true;
                }
                continue;
            }
            auto hold = pendingUntilTried.find(live.port);
            if (hold != pendingUntilTried.end() && !tried.count(hold->second)) continue;
            if (live.remaining > 0) --live.remaining;
            if (live.remaining == 0) events.push_back({socket, live.script.failed});
            if (live.remaining >= 0) ready = true;  // as if its wait had passed
        }
        // Only a wait on nothing that will ever end blocks, so that the
        // scheduler has to wake it (or slice it) to see a lookup or a stop.
        // Polls instead of a timed wait on a condition variable: under Wine
        // the timed waits of mingw's thread library were seen never to
        // return (while detached threads were about).
        std::unique_lock lock(mutex);
        if (!ready) {
            auto until = std::chrono::steady_clock::now() + std::min(timeout, kLongestRealWait);
            while (!wakePending && std::chrono::steady_clock::now() < until) {
                lock.unlock();
                std::this_thread::sleep_for(1ms);
                lock.lock();
            }
            call.ranOut = !wakePending;
            call.woken = wakePending;
        }
        wakePending = false;
        waits.push_back(call);
    }

    bool connected(Handle socket) override {
        auto it = open.find(socket);
        if (it == open.end() || it->second.remaining != 0) {
            faults.push_back("asked whether a socket connected before it ended");
            return false;
        }
        return it->second.script.connected && !it->second.script.failed;
    }

    long send(Handle socket, std::span<const std::uint8_t> bytes) override {
        auto it = open.find(socket);
        if (it == open.end() || it->second.remaining != 0) {
            faults.push_back("sent on a socket that is not connected");
            return -1;
        }
        auto& to = sent[it->second.port];
        to.insert(to.end(), bytes.begin(), bytes.end());
        return it->second.script.sendFails ? -1 : static_cast<long>(bytes.size());
    }

    void watchReading(Handle socket) override {
        auto it = open.find(socket);
        if (it == open.end())
            faults.push_back("watched a socket that is not open");
        else
            it->second.reading = true;
    }

    long receive(Handle socket, std::span<std::uint8_t> buffer) override {
        auto it = open.find(socket);
        if (it == open.end() || !it->second.reading) {
            faults.push_back("read a socket not watched for reading");
            return -1;
        }
        if (std::exchange(it->second.blockNext, false)) return -1;
        auto& answer = it->second.script.answer;
        if (answer.empty()) return it->second.script.hangUp ? 0 : -1;
        auto& piece = answer.front();
        std::size_t n = std::min(piece.size(), buffer.size());
        std::copy_n(piece.begin(), n, buffer.begin());
        piece.erase(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
        if (piece.empty()) answer.erase(answer.begin());
        // One piece per read and a would-block after it, as a real socket
        // gives what has arrived so far.
        if (n == 0) return -1;
        if (!answer.empty()) it->second.blockNext = true;
        return static_cast<long>(n);
    }

    void close(Handle socket) override {
        if (open.erase(socket) == 0) faults.push_back("closed a socket that is not open");
    }

    bool canWake() const override { return wakeSupported; }

    bool stopMayWake() const override { return stopWakes; }

    void wake() override {
        std::lock_guard lock(mutex);
        if (retired) ++late;
        if (!wakeSupported) return;
        wakePending = true;
    }

    Resolver resolver() const override { return resolve; }

    bool runDetached(std::function<void()> work) override {
        if (threadsRefused) return false;
        ++lookupsRun;
        std::lock_guard lock(lookupThreads.mutex);
        lookupThreads.threads.emplace_back(std::move(work));
        return true;
    }

private:
    struct Live {
        std::uint16_t port = 0;
        Script script;
        int remaining = 0;
        bool reading = false;
        bool blockNext = false;
    };
    std::map<Handle, Live> open;
    std::set<std::uint16_t> tried;
    Handle nextHandle = 100;

    std::mutex mutex;
    bool wakePending = false;
    bool retired = false;
    int late = 0;
};

std::optional<IpAddress> resolveKnown(const std::string& host) {
    if (host == "up.example") return IpAddress{false, {10, 9, 8, 7}};
    return std::nullopt;
}

// A lookup that stays in the resolver until the test opens the gate. The
// resolver is a plain function, hence the one gate shared by every test.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool left = false;

    void reset() {
        std::lock_guard lock(mutex);
        open = left = false;
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    void awaitLeft() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return left; });
    }
};
Gate gate;

std::optional<IpAddress> resolveGated(const std::string&) {
    std::unique_lock lock(gate.mutex);
    gate.changed.wait(lock, [] { return gate.open; });
    gate.left = true;
    gate.changed.notify_all();
    return IpAddress{false, {10, 9, 8, 6}};
}

// Runs the scheduler and collects its answers, failing on a target reported
// twice, out of range, or after the call returned.
struct Recorder {
    std::map<std::size_t, ProbeResult> answers;
    int flushes = 0;
    std::size_t answersAtLastFlush = 0;
    std::atomic<bool> returned{false};

    void operator()(FakeProbeSockets& sockets, const std::vector<ProbeTarget>& targets,
                    ProbeOptions options, std::stop_token stop = {}) {
        scheduleProbes(
            sockets, targets, options, stop,
            [&](std::size_t i, const ProbeResult& result) {
                EXPECT_FALSE(returned.load()) << "reported after returning: " << i;
                EXPECT_LT(i, targets.size());
                EXPECT_TRUE(answers.emplace(i, result).second) << "reported twice: " << i;
            },
            [&] {
                ++flushes;
                answersAtLastFlush = answers.size();
            });
        returned = true;
        EXPECT_EQ(sockets.openCount(), 0u) << "sockets left open";
        EXPECT_EQ(sockets.faults, std::vector<std::string>{});
    }

    std::map<std::size_t, bool> reachable() const {
        std::map<std::size_t, bool> r;
        for (const auto& [i, result] : answers) r[i] = result.reachable();
        return r;
    }
};

ProbeTarget numeric(std::uint16_t port) { return {"127.0.0." + std::to_string(port), port}; }

// Unpaced and without the RDP question: the connects alone.
ProbeOptions connectsOnly(std::chrono::milliseconds timeout, int parallel) {
    return {timeout, parallel, 0, false};
}

TEST(ProbeScheduler, AnswersEveryKindOfTargetOnce) {
    using enum ProbeOutcome;
    // Port 0 is left out so that every port names its own script.
    struct Case {
        ProbeTarget target;
        std::optional<Script> script;
        ProbeOutcome outcome;
        bool connects;  // whether a connect is started at all
    };
    const std::vector<Case> cases = {
        {numeric(1), Script{Start::Connected}, Open, true},
        {numeric(2), Script{Start::Failed}, Refused, true},
        {{"", 3}, std::nullopt, Unresolved, false},
        {numeric(4), Script{Start::Connecting, 3}, Open, true},
        {numeric(5), Script{Start::Connecting, 1, false, false}, Refused, true},
        {numeric(6), Script{Start::Connecting, 2, true}, Refused, true},
        {{"up.example", 7}, Script{Start::Connecting, 2}, Open, true},
        {{"nowhere.example", 8}, std::nullopt, Unresolved, false},
        {{"up.example", 9}, Script{Start::Connected}, Open, true},
        {{"up.example", 10}, Script{Start::Failed}, Refused, true},
        {{"up.example", 11}, Script{Start::Connecting, 1, false, false}, Refused, true},
    };
    // Without a wake-up the finished lookups are only seen at the end of a slice.
    for (bool wakes : {true, false}) {
        SCOPED_TRACE(wakes ? "with wake-up" : "waits in slices");
        FakeProbeSockets sockets;
        sockets.wakeSupported = wakes;
        sockets.resolve = resolveKnown;
        std::vector<ProbeTarget> targets;
        for (const Case& c : cases) {
            targets.push_back(c.target);
            if (c.script) sockets.scripts[c.target.port] = *c.script;
        }
        Recorder run;
        run(sockets, targets, connectsOnly(1min, 4));

        ASSERT_EQ(run.answers.size(), cases.size());
        std::set<std::uint16_t> startedPorts(sockets.started.begin(), sockets.started.end());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(run.answers[i].outcome, cases[i].outcome) << "target " << i;
            EXPECT_EQ(run.answers[i].connectMs >= 0, cases[i].outcome == Open) << "target " << i;
            EXPECT_EQ(startedPorts.count(cases[i].target.port), cases[i].connects ? 1u : 0u)
                << "target " << i;
        }
        // A looked-up name is connected to at the address the resolver gave.
        for (std::size_t s = 0; s < sockets.started.size(); ++s) {
            if (sockets.started[s] >= 7) {
                EXPECT_EQ(sockets.addresses[s], (IpAddress{false, {10, 9, 8, 7}}));
            }
        }
        for (const auto& w : sockets.waits) {
            if (wakes) {
                EXPECT_FALSE(w.ranOut) << "a finished lookup did not wake the wait";
            } else {
                EXPECT_LE(w.timeout, kSlice);
            }
        }
        EXPECT_TRUE(sockets.sent.empty()) << "asked RDP with the question switched off";
        EXPECT_EQ(sockets.lookupsRun, 5) << "each name looked up once, on the platform's thread";
    }
}

// Where no thread can be had for a lookup, that name is reported
// unresolved, and the addresses after it are still tried.
TEST(ProbeScheduler, NameWithoutALookupThreadIsUnresolved) {
    FakeProbeSockets sockets;
    sockets.resolve = resolveKnown;
    sockets.threadsRefused = true;
    Recorder run;
    run(sockets, {{"up.example", 1}, numeric(2)}, connectsOnly(1min, 4));
    ASSERT_EQ(run.answers.size(), 2u);
    EXPECT_EQ(run.answers[0].outcome, ProbeOutcome::Unresolved);
    EXPECT_EQ(run.answers[1].outcome, ProbeOutcome::Open);
    EXPECT_EQ(sockets.started, std::vector<std::uint16_t>{2});
}

TEST(ProbeScheduler, KeepsTheWindowAndShrinksItWhenDescriptorsRunOut) {
    struct Case {
        const char* name;
        int parallel;
        std::optional<std::size_t> descriptors;
        std::size_t mostOpen;
        int noDescriptor;  // refusals the scheduler runs into
    };
    const Case cases[] = {
        {"plenty of descriptors", 3, std::nullopt, 3, 0},
        {"window of one", 1, std::nullopt, 1, 0},
        {"window left to the sockets", 0, std::nullopt, 10, 0},
        // The platform's capacity bounds the window before any refusal.
        {"capacity of three", 8, 3, 3, 0},
        // Nothing open to wait for: each target is given up at its first refusal.
        {"no descriptor at all", 4, 0, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProbeSockets sockets;
        sockets.descriptorLimit = c.descriptors;
        std::vector<ProbeTarget> targets;
        for (std::uint16_t port = 1; port <= 10; ++port) {
            targets.push_back(numeric(port));
            sockets.scripts[port] = {Start::Connecting, port * 7 % 4 + 1, false, port % 2 == 0};
        }
        Recorder run;
        run(sockets, targets, connectsOnly(1min, c.parallel));

        ASSERT_EQ(run.answers.size(), targets.size());
        bool none = c.descriptors == std::size_t{0};
        for (std::size_t i = 0; i < targets.size(); ++i)
            EXPECT_EQ(run.answers[i].reachable(), !none && targets[i].port % 2 == 0)
                << "target " << i;
        EXPECT_EQ(sockets.mostOpen, c.mostOpen);
        EXPECT_EQ(sockets.noDescriptor, c.noDescriptor);
        // Started in the order given, each once.
        EXPECT_TRUE(std::is_sorted(sockets.started.begin(), sockets.started.end()));
        EXPECT_EQ(std::set<std::uint16_t>(sockets.started.begin(), sockets.started.end()).size(),
                  sockets.started.size());
    }
}

// The platform promised more descriptors than there are: the first refusal
// sets the window to what is open, and no more refusals follow.
TEST(ProbeScheduler, ShrinksTheWindowAtTheFirstRefusedDescriptor) {
    FakeProbeSockets sockets;
    sockets.descriptorLimit = 3;
    sockets.capacityOverstated = true;
    std::vector<ProbeTarget> targets;
    for (std::uint16_t port = 1; port <= 10; ++port) {
        targets.push_back(numeric(port));
        sockets.scripts[port] = {Start::Connecting, port * 7 % 4 + 1};
    }
    Recorder run;
    run(sockets, targets, connectsOnly(1min, 8));
    ASSERT_EQ(run.answers.size(), targets.size());
    for (const auto& [i, r] : run.answers) EXPECT_TRUE(r.reachable()) << i;
    EXPECT_EQ(sockets.mostOpen, 3u);
    EXPECT_EQ(sockets.noDescriptor, 1);
}

// A name that resolves while every descriptor is taken waits for one, as a
// numeric address does, instead of being reported unreachable.
TEST(ProbeScheduler, LookedUpNameWaitsForADescriptor) {
    FakeProbeSockets sockets;
    sockets.resolve = resolveKnown;
    sockets.descriptorLimit = 1;
    sockets.capacityOverstated = true;
    // The one descriptor is freed only once the looked-up name has tried.
    sockets.pendingUntilTried[2] = 1;
    Recorder run;
    run(sockets, {{"up.example", 1}, numeric(2)}, connectsOnly(1min, 2));

    EXPECT_EQ(run.reachable(), (std::map<std::size_t, bool>{{0, true}, {1, true}}));
    EXPECT_GE(sockets.noDescriptor, 1);
    EXPECT_EQ(sockets.started, (std::vector<std::uint16_t>{2, 1}));
}

TEST(ProbeScheduler, GivesUpAConnectOnlyAtItsDeadline) {
    FakeProbeSockets sockets;
    sockets.scripts[1] = {Start::Connecting, -1};
    sockets.scripts[2] = {Start::Connecting, 1};
    sockets.scripts[3] = {Start::Connecting, -1};
    const auto options = connectsOnly(60ms, 2);
    auto start = std::chrono::steady_clock::now();
    Recorder run;
    run(sockets, {numeric(1), numeric(2), numeric(3)}, options);

    EXPECT_EQ(run.answers[0].outcome, ProbeOutcome::Silent);
    EXPECT_EQ(run.answers[1].outcome, ProbeOutcome::Open);
    EXPECT_EQ(run.answers[2].outcome, ProbeOutcome::Silent);
    // Never given up before the time-out.
    EXPECT_GE(std::chrono::steady_clock::now() - start, options.timeout);
    ASSERT_FALSE(sockets.waits.empty());
    for (const auto& w : sockets.waits) EXPECT_LE(w.timeout, options.timeout + sockets.batching());
}

TEST(ProbeScheduler, PacesNewAttempts) {
    FakeProbeSockets sockets;
    std::vector<ProbeTarget> targets;
    for (std::uint16_t port = 1; port <= 41; ++port) targets.push_back(numeric(port));
    ProbeOptions options = connectsOnly(1min, 0);
    options.startsPerSecond = 200;  // 5 ms apart
    Recorder run;
    run(sockets, targets, options);
    ASSERT_EQ(sockets.startTimes.size(), targets.size());
    // A burst may make up for a late wake-up, but forty starts take at
    // least their forty steps less that slack.
    EXPECT_GE(sockets.startTimes.back() - sockets.startTimes.front(), 200ms - 25ms);
    // Left to itself, the window is what the pace fills in one time-out and
    // one RDP wait: no more descriptors asked for than that.
    EXPECT_EQ(sockets.capacityAsked, targets.size());
    FakeProbeSockets more;
    std::vector<ProbeTarget> many(5000, numeric(1));
    ProbeOptions quick{10ms, 0, 200, true, 10ms};
    Recorder none;
    std::stop_source stop;
    stop.request_stop();
    none(more, many, quick, stop.get_token());
    EXPECT_EQ(more.capacityAsked, 200u);
}

// Where a connect costs more to start than the pace gives it (a socket
// layer that crosses into another process for every call), the starts still
// come in bursts of one batch's time, and what ended meanwhile is handed on
// between them rather than after the last start.
TEST(ProbeScheduler, SlowStartsLeaveRoomForWhatEnded) {
    FakeProbeSockets sockets;
    sockets.startCost = 2ms;
    sockets.batchingTime = 10ms;
    std::vector<ProbeTarget> targets;
    for (std::uint16_t port = 1; port <= 60; ++port) targets.push_back(numeric(port));
    for (int startsPerSecond : {0, 100000}) {
        sockets.startTimes.clear();
        ProbeOptions options = connectsOnly(1min, 0);
        options.startsPerSecond = startsPerSecond;
        std::optional<std::chrono::steady_clock::time_point> firstAnswer;
        scheduleProbes(
            sockets, targets, options, {},
            [&](std::size_t, const ProbeResult&) {
                if (!firstAnswer) firstAnswer = std::chrono::steady_clock::now();
            },
            [] {});
        ASSERT_EQ(sockets.startTimes.size(), targets.size()) << startsPerSecond;
        ASSERT_TRUE(firstAnswer);
        EXPECT_LT(*firstAnswer, sockets.startTimes.back()) << startsPerSecond;
        EXPECT_EQ(sockets.openCount(), 0u);
    }
}

TEST(ProbeScheduler, AsksOpenPortsTheRdpQuestion) {
    using enum RdpSecurity;
    auto nla = rdpConfirm(0x02, 2);
    struct Case {
        const char* name;
        Script script;
        RdpSecurity rdp;
    };
    const std::vector<Case> cases = {
        {"whole answer", {Start::Connecting, 1, false, true, {nla}}, Nla},
        {"answer in three pieces",
         {Start::Connecting,
          1,
          false,
          true,
          {{nla.begin(), nla.begin() + 2},
           {nla.begin() + 2, nla.begin() + 12},
           {nla.begin() + 12, nla.end()}}},
         Nla},
        {"connected at once", {Start::Connected, 0, false, true, {rdpConfirm(0x02, 1)}}, Tls},
        {"hang-up before the answer is whole",
         {Start::Connecting, 1, false, true, {{nla.begin(), nla.begin() + 8}}, true},
         None},
        {"hang-up without a word", {Start::Connecting, 1, false, true, {}, true}, None},
        {"silence", {Start::Connecting, 1, false, true, {}}, None},
        {"send fails", {Start::Connecting, 1, false, true, {nla}, false, true}, None},
    };
    FakeProbeSockets sockets;
    std::vector<ProbeTarget> targets;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto port = static_cast<std::uint16_t>(i + 1);
        targets.push_back(numeric(port));
        sockets.scripts[port] = cases[i].script;
    }
    Recorder run;
    run(sockets, targets, {1min, 0, 0, true, 50ms});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(run.answers[i].outcome, ProbeOutcome::Open);
        EXPECT_EQ(run.answers[i].rdp, cases[i].rdp);
        EXPECT_GE(run.answers[i].connectMs, 0);
        auto port = static_cast<std::uint16_t>(i + 1);
        EXPECT_EQ(sockets.sent[port], std::vector<std::uint8_t>(kRdpNegotiationRequest.begin(),
                                                                kRdpNegotiationRequest.end()));
    }
}

TEST(ProbeScheduler, FlushesInBatchesAndOnceAtTheEnd) {
    FakeProbeSockets sockets;
    std::vector<ProbeTarget> targets;
    for (std::uint16_t port = 1; port <= 300; ++port) targets.push_back(numeric(port));
    ProbeOptions options = connectsOnly(1min, 0);
    options.startsPerSecond = 1000;  // about 0.3 s in all
    Recorder run;
    run(sockets, targets, options);
    ASSERT_EQ(run.answers.size(), targets.size());
    EXPECT_EQ(run.answersAtLastFlush, targets.size());
    // Three hundred results, a few flushes: a tenth of a second apart at most
    // once each.
    EXPECT_GE(run.flushes, 2);
    EXPECT_LE(run.flushes, 6);
}

// A stop from another thread while a connect and an unfinishable lookup are
// pending: the scheduler returns without reporting them, closes the socket,
// and the lookup, released later, touches nothing of the finished probe.
TEST(ProbeScheduler, StopEndsTheWaitWhileALookupIsStillRunning) {
    struct Mode {
        const char* name;
        bool wakes;
        bool stopWakes;
    };
    for (Mode mode : {Mode{"a stop wakes the wait", true, true},
                      Mode{"woken by lookups, a stop seen in slices", true, false},
                      Mode{"waits in slices", false, false}}) {
        SCOPED_TRACE(mode.name);
        gate.reset();
        FakeProbeSockets sockets;
        sockets.wakeSupported = mode.wakes;
        sockets.stopWakes = mode.stopWakes;
        sockets.resolve = resolveGated;
        sockets.scripts[2] = {Start::Connecting, -1};

        std::stop_source stop;
        // A mutex and a condition rather than std::binary_semaphore: the
        // atomic waits behind the semaphore of GCC 12's library once missed
        // a release under Wine, while detached threads were about.
        std::mutex waitingMutex;
        std::condition_variable waitingChanged;
        bool signalled = false;
        sockets.onWait = [&] {
            std::lock_guard lock(waitingMutex);
            if (!std::exchange(signalled, true)) waitingChanged.notify_all();
        };
        std::jthread stopper([&] {
            std::unique_lock lock(waitingMutex);
            waitingChanged.wait(lock, [&] { return signalled; });
            lock.unlock();
            stop.request_stop();
        });

        Recorder run;
        run(sockets, {{"slow.example", 1}, numeric(2)}, connectsOnly(10min, 4), stop.get_token());
        sockets.retire();
        stopper.join();

        EXPECT_TRUE(run.answers.empty());
        ASSERT_FALSE(sockets.waits.empty());
        if (mode.wakes && mode.stopWakes) {
            EXPECT_TRUE(sockets.waits.back().woken) << "the stop did not wake the wait";
        } else {
            for (const auto& w : sockets.waits) EXPECT_LE(w.timeout, kSlice);
        }

        gate.release();
        gate.awaitLeft();
        // The helper has only a lock and a flag left to go through; give a
        // wrongful wake-up the time to show.
        for (int i = 0; i < 50 && sockets.lateWakes() == 0; ++i) std::this_thread::sleep_for(1ms);
        EXPECT_EQ(sockets.lateWakes(), 0) << "the abandoned lookup woke the finished probe";
    }
}

// A resolver that holds every lookup until released, counting how many
// run at once.
struct HeldLookups {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int running = 0;
    int most = 0;
    int calls = 0;
};
HeldLookups held;

// Lets the held lookups go when a test ends, whatever failed in it, and
// waits until every one has left the resolver: none may touch its state
// while the program exits.
struct HeldLookupsRelease {
    ~HeldLookupsRelease() {
        std::unique_lock lock(held.mutex);
        held.open = true;
        held.changed.notify_all();
        held.changed.wait(lock, [] { return held.running == 0; });
    }
};

std::optional<IpAddress> resolveHeld(const std::string&) {
    std::unique_lock lock(held.mutex);
    ++held.calls;
    held.most = std::max(held.most, ++held.running);
    held.changed.wait(lock, [] { return held.open; });
    --held.running;
    held.changed.notify_all();
    return std::nullopt;
}

TEST(ProbeScheduler, LookupsAreBoundedAcrossSweepsAndHoldNoAddressBack) {
    // A resolver that never answers in time: each lookup outlives its
    // attempt on a thread of its own, and keeps its place among the
    // resolver threads until it ends. The numeric address behind the names
    // is tried all the same.
    auto abandoned = std::make_shared<std::atomic<int>>(0);
    // Whatever fails below, the held lookups are let go at the end: a
    // thread still waiting on them would hold the program's exit.
    HeldLookupsRelease release;
    std::vector<ProbeTarget> targets;
    for (int i = 0; i < kMostLookups + 6; ++i)
        targets.push_back({std::string("n").append(std::to_string(i)).append(".example"), 1});
    targets.push_back(numeric(2));
    const std::size_t numericTarget = targets.size() - 1;
    for (int sweep = 0; sweep < 2; ++sweep) {
        SCOPED_TRACE(sweep);
        FakeProbeSockets sockets;
        sockets.resolve = resolveHeld;
        std::stop_source stop;
        // The sweep is stopped a while after the numeric address answered
        // (however slow the machine), so that every name it looked up has
        // had its attempt's time out.
        std::atomic<bool> numericAnswered = false;
        std::jthread stopper([&] {
            for (int i = 0; i < 3000 && !numericAnswered; ++i) std::this_thread::sleep_for(10ms);
            std::this_thread::sleep_for(300ms);
            stop.request_stop();
        });
        std::map<std::size_t, ProbeResult> answers;
        scheduleProbes(
            sockets, targets, connectsOnly(20ms, 0), stop.get_token(),
            [&](std::size_t i, const ProbeResult& r) {
                answers.emplace(i, r);
                if (i == numericTarget) numericAnswered = true;
            },
            [] {}, abandoned);
        EXPECT_EQ(sockets.faults, std::vector<std::string>{});
        ASSERT_TRUE(answers.count(numericTarget));
        EXPECT_TRUE(answers[numericTarget].reachable());
        // The first sweep gives up on as many names as it may look up at once;
        // the later one starts none while those still run.
        std::size_t names = answers.size() - 1;
        EXPECT_EQ(names, sweep == 0 ? static_cast<std::size_t>(kMostLookups) : 0u);
        for (const auto& [i, r] : answers) {
            if (i != numericTarget) {
                EXPECT_EQ(r.outcome, ProbeOutcome::Unresolved);
            }
        }
    }
    {
        std::lock_guard lock(held.mutex);
        EXPECT_EQ(held.calls, kMostLookups);
        EXPECT_EQ(held.most, kMostLookups);
        held.open = true;
        held.changed.notify_all();
    }
    for (int i = 0; i < 200 && abandoned->load() != 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(abandoned->load(), 0) << "finished lookups still take places";

    // With the resolver answering again, a sweep runs through.
    FakeProbeSockets sockets;
    sockets.resolve = resolveHeld;
    std::map<std::size_t, ProbeResult> answers;
    scheduleProbes(
        sockets, targets, connectsOnly(1min, 0), {},
        [&](std::size_t i, const ProbeResult& r) { answers.emplace(i, r); }, [] {}, abandoned);
    EXPECT_EQ(answers.size(), targets.size());
}

TEST(ProbeScheduler, StopRequestedBeforehandStartsNothing) {
    FakeProbeSockets sockets;
    std::stop_source stop;
    stop.request_stop();
    Recorder run;
    run(sockets, {numeric(1), numeric(2)}, connectsOnly(1min, 2), stop.get_token());
    EXPECT_TRUE(run.answers.empty());
    EXPECT_TRUE(sockets.started.empty());
}

// Where the platform gives no sockets (Winsock would not start), every
// target is reported refused, in order, and handed on once.
TEST(SocketConnector, WithoutSocketsEveryTargetIsRefused) {
    int made = 0;
    SocketConnector connector([&] {
        ++made;
        return std::unique_ptr<ProbeSockets>();
    });
    std::vector<std::pair<std::size_t, ProbeOutcome>> reported;
    int flushes = 0;
    const std::vector<ProbeTarget> targets = {numeric(1), {"up.example", 2}, {"", 3}};
    connector.probe(
        targets, connectsOnly(1min, 0), {},
        [&](std::size_t i, const ProbeResult& r) { reported.emplace_back(i, r.outcome); },
        [&] { ++flushes; });
    using enum ProbeOutcome;
    EXPECT_EQ(reported, (std::vector<std::pair<std::size_t, ProbeOutcome>>{
                            {0, Refused}, {1, Refused}, {2, Refused}}));
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(made, 1);
}

// The sweeps of one connector, each on sockets of its own, share the count
// of the lookups they gave up on: while a slow resolver still holds
// kMostLookups of them, the next sweep starts none, and tries the numeric
// address behind its name all the same.
TEST(SocketConnector, SweepsShareTheLookupsTheyGaveUpOn) {
    {
        std::lock_guard lock(held.mutex);
        held.open = false;
        held.calls = held.running = held.most = 0;
    }
    HeldLookupsRelease release;
    int made = 0;
    SocketConnector connector([&] {
        ++made;
        auto sockets = std::make_unique<FakeProbeSockets>();
        sockets->resolve = resolveHeld;
        return sockets;
    });

    std::vector<ProbeTarget> names;
    for (int i = 0; i < kMostLookups; ++i)
        names.push_back({std::string("n").append(std::to_string(i)).append(".example"), 1});
    std::map<std::size_t, ProbeResult> first;
    connector.probe(
        names, connectsOnly(20ms, 0), {},
        [&](std::size_t i, const ProbeResult& r) { first.emplace(i, r); }, [] {});
    ASSERT_EQ(first.size(), names.size());
    for (const auto& [i, r] : first) EXPECT_EQ(r.outcome, ProbeOutcome::Unresolved) << i;

    // The name waits for a resolver that the first sweep's lookups still
    // hold; the sweep is stopped a while after the numeric address answered.
    std::stop_source stop;
    std::atomic<bool> numericAnswered = false;
    std::jthread stopper([&] {
        for (int i = 0; i < 3000 && !numericAnswered; ++i) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    std::map<std::size_t, ProbeResult> second;
    connector.probe(
        std::vector<ProbeTarget>{{"late.example", 1}, numeric(2)}, connectsOnly(20ms, 0),
        stop.get_token(),
        [&](std::size_t i, const ProbeResult& r) {
            second.emplace(i, r);
            if (i == 1) numericAnswered = true;
        },
        [] {});
    stopper.join();
    EXPECT_EQ(made, 2);
    ASSERT_EQ(second.count(1), 1u);
    EXPECT_TRUE(second[1].reachable());
    EXPECT_EQ(second.count(0), 0u) << "the name had a resolver of its own";
    std::lock_guard lock(held.mutex);
    EXPECT_EQ(held.calls, kMostLookups);
}

}  // namespace
}  // namespace korvan
