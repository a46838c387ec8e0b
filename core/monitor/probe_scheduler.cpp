#include "core/monitor/probe_scheduler.h"

#include <algorithm>
#include <array>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/monitor/rdp_negotiation.h"

namespace korvan {
namespace {

using Clock = std::chrono::steady_clock;
using Handle = ProbeSockets::Handle;
using Start = ProbeSockets::Start;
using std::chrono::milliseconds;

// Without a wake-up, the longest a stop or a finished lookup goes unseen.
constexpr milliseconds kWaitSlice{50};
// Upper bound of one wait, whatever the deadlines.
constexpr milliseconds kLongestWait{60000};
// Results are handed on at most this often, so that a window showing them
// repaints a few times a second, not once per host.
constexpr milliseconds kFlushEvery{100};
// How far the pace may fall behind and catch up in a burst: a wait that
// overslept by a few milliseconds does not cost the sweep its starts.
constexpr milliseconds kPaceSlack{20};
// Starts a burst makes before it may end for taking longer than a batch.
constexpr std::size_t kLeastBurst = 16;

// A name lookup running on a thread of its own. The lookup cannot be
// interrupted, so the caller may give up on it: it then marks the job
// abandoned, and the helper thread, which holds the job by shared pointer,
// finishes quietly without touching anything else. `waker` is used only
// while the job is not abandoned, under the mutex, and every job is
// abandoned before its probe returns, so the helper never wakes sockets
// that are gone.
struct Lookup {
    std::mutex mutex;
    bool finished = false;
    bool abandoned = false;
    std::optional<IpAddress> address;
    ProbeSockets* waker = nullptr;
    AbandonedLookups abandonedCount;  // may be null; counts this job while abandoned and running
};

void runLookup(std::shared_ptr<Lookup> job, std::string host, ProbeSockets::Resolver resolve) {
    std::optional<IpAddress> found = resolve(host);
    std::lock_guard lock(job->mutex);
    job->finished = true;
    job->address = found;
    if (!job->abandoned)
        job->waker->wake();
    else if (job->abandonedCount)
        --*job->abandonedCount;
}

enum class Phase : std::uint8_t {
    Free,
    LookingUp,   // `lookup` is set
    Resolved,    // looked up, waiting for a descriptor; `resolved` is set
    Connecting,  // `socket` is set
    Reading,     // connected, the request sent; `socket` is set
};

struct Attempt {
    Phase phase = Phase::Free;
    std::uint32_t serial = 0;  // tells a slot's attempts apart in the deadline queues
    std::size_t index = 0;
    std::uint16_t port = 0;
    std::uint8_t receivedCount = 0;
    Clock::time_point deadline;
    Clock::time_point connectStarted;
    int connectMs = -1;
    Handle socket = 0;
    std::shared_ptr<Lookup> lookup;
    std::optional<IpAddress> resolved;
    std::array<std::uint8_t, kRdpAnswerPrefix> received{};
};

struct DeadlineEntry {
    std::uint32_t slot = 0;
    std::uint32_t serial = 0;
    Clock::time_point at;
};

class Sweep {
public:
    Sweep(ProbeSockets& s, std::span<const ProbeTarget> t, const ProbeOptions& o,
          std::stop_token& st, const std::function<void(std::size_t, const ProbeResult&)>& d,
          const std::function<void()>& f, const AbandonedLookups& a)
        : sockets(s), targets(t), options(o), stop(st), done(d), flush(f), abandoned(a) {}

    Sweep(const Sweep&) = delete;
    Sweep& operator=(const Sweep&) = delete;

    // Closes sockets and lets go of lookups however the run ends.
    ~Sweep() {
        for (auto& a : slots) release(a);
    }

    void run();

private:
    std::size_t lookupsAlive() const {
        int given = abandoned ? std::max(0, abandoned->load()) : 0;
        return lookingUp.size() + static_cast<std::size_t>(given);
    }
    std::size_t socketsOpen() const { return bySocket.size(); }

    std::uint32_t takeSlot();
    void release(Attempt& a);
    void finish(std::uint32_t slot, ProbeResult result);
    bool startNext(Clock::time_point now);
    // Starts the connect of an attempt whose address is known; false when
    // no descriptor was free (the attempt is left as it was).
    bool connect(std::uint32_t slot, const IpAddress& address, Clock::time_point now);
    void connectEnded(std::uint32_t slot, bool failed, Clock::time_point now);
    void readAnswer(std::uint32_t slot, bool failed);
    void checkLookups(Clock::time_point now);
    void retryResolved(Clock::time_point now);
    void expire(std::deque<DeadlineEntry>& queue, Phase phase, Clock::time_point now);
    std::optional<Clock::time_point> nearest(std::deque<DeadlineEntry>& queue);

    ProbeSockets& sockets;
    std::span<const ProbeTarget> targets;
    const ProbeOptions& options;
    std::stop_token& stop;
    const std::function<void(std::size_t, const ProbeResult&)>& done;
    const std::function<void()>& flush;
    const AbandonedLookups& abandoned;

    std::vector<Attempt> slots;
    std::vector<std::uint32_t> freeSlots;
    std::size_t inFlight = 0;
    std::size_t limit = 1;
    std::size_t next = 0;
    std::deque<std::size_t> namesWaiting;  // targets held back for a free resolver
    std::vector<std::uint32_t> lookingUp;
    std::vector<std::uint32_t> resolvedWaiting;
    std::unordered_map<Handle, std::uint32_t> bySocket;
    std::deque<DeadlineEntry> connectDeadlines;  // in start order, so in deadline order
    std::deque<DeadlineEntry> readDeadlines;     // in connect order, likewise
    Clock::duration paceStep{};
    milliseconds batch{};
    Clock::time_point nextStart;
    std::size_t unflushed = 0;
    Clock::time_point lastFlush;
};

std::uint32_t Sweep::takeSlot() {
    if (!freeSlots.empty()) {
        std::uint32_t s = freeSlots.back();
        freeSlots.pop_back();
        return s;
    }
    slots.emplace_back();
    return static_cast<std::uint32_t>(slots.size() - 1);
}

void Sweep::release(Attempt& a) {
    if (a.phase == Phase::Connecting || a.phase == Phase::Reading) {
        sockets.close(a.socket);
        bySocket.erase(a.socket);
    }
    if (a.lookup) {
        std::lock_guard lock(a.lookup->mutex);
        if (!a.lookup->abandoned && !a.lookup->finished && a.lookup->abandonedCount)
            ++*a.lookup->abandonedCount;
        a.lookup->abandoned = true;
    }
    a.lookup.reset();
    a.resolved.reset();
    a.phase = Phase::Free;
}

void Sweep::finish(std::uint32_t slot, ProbeResult result) {
    Attempt& a = slots[slot];
    if (a.phase == Phase::LookingUp)
        std::erase(lookingUp, slot);
    else if (a.phase == Phase::Resolved)
        std::erase(resolvedWaiting, slot);
    release(a);
    ++a.serial;
    freeSlots.push_back(slot);
    --inFlight;
    ++unflushed;
    done(a.index, result);
}

bool Sweep::connect(std::uint32_t slot, const IpAddress& address, Clock::time_point now) {
    Attempt& a = slots[slot];
    Handle socket{};
    Start s = sockets.startConnect(address, a.port, socket);
    if (s == Start::NoDescriptor) {
        if (socketsOpen() > 0) return false;
        // None of ours to wait for: nothing will free one up.
        finish(slot, {ProbeOutcome::Refused});
        return true;
    }
    if (s == Start::Failed) {
        finish(slot, {ProbeOutcome::Refused});
        return true;
    }
    a.phase = Phase::Connecting;
    a.socket = socket;
    a.connectStarted = now;
    bySocket.emplace(socket, slot);
    if (s == Start::Connected) connectEnded(slot, false, now);
    return true;
}

void Sweep::connectEnded(std::uint32_t slot, bool failed, Clock::time_point now) {
    Attempt& a = slots[slot];
    if (failed || !sockets.connected(a.socket)) {
        finish(slot, {ProbeOutcome::Refused});
        return;
    }
    a.connectMs =
        static_cast<int>(std::chrono::duration_cast<milliseconds>(now - a.connectStarted).count());
    if (!options.askRdp) {
        finish(slot, {ProbeOutcome::Open, RdpSecurity::NotAsked, a.connectMs});
        return;
    }
    long sent = sockets.send(a.socket, kRdpNegotiationRequest);
    if (sent != static_cast<long>(kRdpNegotiationRequest.size())) {
        finish(slot, {ProbeOutcome::Open, RdpSecurity::None, a.connectMs});
        return;
    }
    sockets.watchReading(a.socket);
    a.phase = Phase::Reading;
    a.receivedCount = 0;
    a.deadline = now + options.rdpTimeout;
    readDeadlines.push_back({slot, a.serial, a.deadline});
}

void Sweep::readAnswer(std::uint32_t slot, bool failed) {
    Attempt& a = slots[slot];
    for (;;) {
        std::span<std::uint8_t> room(a.received.data() + a.receivedCount,
                                     a.received.size() - a.receivedCount);
        long n = room.empty() ? -1 : sockets.receive(a.socket, room);
        if (n > 0) {
            a.receivedCount = static_cast<std::uint8_t>(a.receivedCount + n);
            auto verdict =
                readRdpAnswer(std::span<const std::uint8_t>(a.received.data(), a.receivedCount));
            if (verdict) {
                finish(slot, {ProbeOutcome::Open, *verdict, a.connectMs});
                return;
            }
            continue;
        }
        // The end of the stream, or an error, before the answer was whole.
        if (n == 0 || failed || room.empty())
            finish(slot, {ProbeOutcome::Open, RdpSecurity::None, a.connectMs});
        return;
    }
}

bool Sweep::startNext(Clock::time_point now) {
    std::size_t index;
    bool name;
    if (!namesWaiting.empty() && lookupsAlive() < static_cast<std::size_t>(kMostLookups)) {
        index = namesWaiting.front();
        namesWaiting.pop_front();
        name = true;
    } else {
        // Names beyond the resolvers' limit step aside; the addresses behind
        // them go on.
        for (;;) {
            if (next >= targets.size()) return false;
            const ProbeTarget& t = targets[next];
            if (t.host.empty() || sockets.parseNumeric(t.host)) break;
            if (lookupsAlive() < static_cast<std::size_t>(kMostLookups)) break;
            namesWaiting.push_back(next++);
        }
        index = next;
        name = !targets[index].host.empty() && !sockets.parseNumeric(targets[index].host);
    }
    const ProbeTarget& target = targets[index];
    if (target.host.empty()) {
        ++next;
        ++inFlight;  // finish() counts it out again
        std::uint32_t slot = takeSlot();
        slots[slot].index = index;
        finish(slot, {ProbeOutcome::Unresolved});
        return true;
    }
    std::uint32_t slot = takeSlot();
    Attempt& a = slots[slot];
    a.index = index;
    a.port = target.port;
    a.deadline = now + options.timeout;
    a.connectMs = -1;
    if (!name) {
        auto address = sockets.parseNumeric(target.host);
        ++inFlight;
        if (!connect(slot, *address, now)) {
            // Out of descriptors: wait for one of ours to free up and keep
            // the window this size from now on.
            --inFlight;
            freeSlots.push_back(slot);
            limit = std::max<std::size_t>(1, inFlight);
            return false;
        }
        ++next;
        if (slots[slot].phase == Phase::Connecting)
            connectDeadlines.push_back({slot, a.serial, a.deadline});
        return true;
    }
    if (index == next) ++next;
    auto job = std::make_shared<Lookup>();
    job->waker = &sockets;
    job->abandonedCount = abandoned;
    ++inFlight;
    if (!sockets.runDetached([job, host = target.host, resolve = sockets.resolver()] {
            runLookup(job, host, resolve);
        })) {
        a.phase = Phase::Free;
        finish(slot, {ProbeOutcome::Unresolved});
        return true;
    }
    a.lookup = std::move(job);
    a.phase = Phase::LookingUp;
    lookingUp.push_back(slot);
    connectDeadlines.push_back({slot, a.serial, a.deadline});
    return true;
}

void Sweep::checkLookups(Clock::time_point now) {
    for (std::size_t i = 0; i < lookingUp.size();) {
        std::uint32_t slot = lookingUp[i];
        Attempt& a = slots[slot];
        std::optional<IpAddress> address;
        {
            std::lock_guard lock(a.lookup->mutex);
            if (!a.lookup->finished) {
                ++i;
                continue;
            }
            address = a.lookup->address;
        }
        lookingUp.erase(lookingUp.begin() + static_cast<std::ptrdiff_t>(i));
        a.lookup.reset();
        if (!address) {
            a.phase = Phase::Free;
            finish(slot, {ProbeOutcome::Unresolved});
            continue;
        }
        a.phase = Phase::Resolved;
        a.resolved = address;
        resolvedWaiting.push_back(slot);
    }
    retryResolved(now);
}

void Sweep::retryResolved(Clock::time_point now) {
    for (std::size_t i = 0; i < resolvedWaiting.size();) {
        std::uint32_t slot = resolvedWaiting[i];
        IpAddress address = *slots[slot].resolved;
        slots[slot].phase = Phase::Free;
        slots[slot].resolved.reset();
        resolvedWaiting.erase(resolvedWaiting.begin() + static_cast<std::ptrdiff_t>(i));
        if (!connect(slot, address, now)) {
            slots[slot].phase = Phase::Resolved;
            slots[slot].resolved = address;
            resolvedWaiting.insert(resolvedWaiting.begin() + static_cast<std::ptrdiff_t>(i), slot);
            limit = std::min(limit, inFlight);
            return;
        }
    }
}

std::optional<Clock::time_point> Sweep::nearest(std::deque<DeadlineEntry>& queue) {
    while (!queue.empty()) {
        const auto& e = queue.front();
        const Attempt& a = slots[e.slot];
        if (a.serial == e.serial && a.phase != Phase::Free && a.deadline == e.at) return e.at;
        queue.pop_front();
    }
    return std::nullopt;
}

void Sweep::expire(std::deque<DeadlineEntry>& queue, Phase phase, Clock::time_point now) {
    while (auto at = nearest(queue)) {
        if (*at > now) return;
        std::uint32_t slot = queue.front().slot;
        queue.pop_front();
        const Attempt& a = slots[slot];
        if (phase == Phase::Reading) {
            if (a.phase == Phase::Reading)
                finish(slot, {ProbeOutcome::Open, RdpSecurity::None, a.connectMs});
        } else if (a.phase == Phase::LookingUp || a.phase == Phase::Resolved) {
            finish(slot, {ProbeOutcome::Unresolved});
        } else if (a.phase == Phase::Connecting) {
            finish(slot, {ProbeOutcome::Silent});
        }
    }
}

void Sweep::run() {
    // Left to itself, the window is what the pace can fill: every attempt
    // started within one connect time-out and one wait for an answer.
    std::size_t window = targets.size();
    if (options.parallel > 0) {
        window = std::min(window, static_cast<std::size_t>(options.parallel));
    } else if (options.startsPerSecond > 0) {
        auto longest = options.timeout + (options.askRdp ? options.rdpTimeout : milliseconds{});
        window = std::min(window, static_cast<std::size_t>(options.startsPerSecond *
                                                           (longest.count() / 1000 + 1)));
    }
    limit = std::max<std::size_t>(
        1, std::min(window, sockets.capacity(std::max<std::size_t>(1, window))));
    batch = sockets.batching();
    auto start = Clock::now();
    nextStart = start;
    lastFlush = start;
    if (options.startsPerSecond > 0)
        paceStep = std::chrono::duration_cast<Clock::duration>(
            std::chrono::nanoseconds(1'000'000'000LL / options.startsPerSecond));

    const bool stopWakes = sockets.stopMayWake();
    std::optional<std::stop_callback<std::function<void()>>> wakeOnStop;
    if (stopWakes) wakeOnStop.emplace(stop, [this] { sockets.wake(); });

    std::vector<ProbeSockets::Event> events;
    while (!stop.stop_requested() &&
           (next < targets.size() || !namesWaiting.empty() || inFlight > 0)) {
        auto now = Clock::now();
        checkLookups(now);

        // Start attempts while the window has room and the pace allows.
        bool moreToStart = false;
        std::size_t startedNow = 0;
        while (!stop.stop_requested() && inFlight < limit && resolvedWaiting.empty()) {
            // New attempts start in small bursts rather than one per wait,
            // so that the sweep wakes a few dozen times a second to start
            // them: where every wait passes over the whole window, that
            // is what keeps its cost down.
            if (paceStep != Clock::duration::zero() && nextStart > now + batch) {
                moreToStart = true;
                break;
            }
            // Where starting a connect costs more than the pace allows for
            // it, the pace never gets ahead: a burst still ends after one
            // batch's time, so that ended connects, deadlines and results
            // are seen while the rest start. A few always start, whatever
            // one of them cost (a name's lookup thread, say).
            if (startedNow >= kLeastBurst && Clock::now() - now >= batch) {
                moreToStart = true;
                break;
            }
            if (!startNext(now)) break;
            ++startedNow;
            if (paceStep != Clock::duration::zero())
                nextStart = std::max(nextStart, now - kPaceSlack) + paceStep;
        }
        if (stop.stop_requested()) break;
        if (next >= targets.size() && namesWaiting.empty() && inFlight == 0) break;

        // Wait for a socket, a lookup, a stop, the pace, a flush or the
        // nearest deadline.
        // Deadlines are gathered too: one wake-up gives up every attempt
        // whose time ran out within the batch, none of them early.
        Clock::time_point until = now + kLongestWait;
        if (auto c = nearest(connectDeadlines)) until = std::min(until, *c + batch);
        if (auto r = nearest(readDeadlines)) until = std::min(until, *r + batch);
        if (moreToStart) until = std::min(until, nextStart);
        if (unflushed > 0) {
            if (now >= lastFlush + kFlushEvery) {
                flush();
                unflushed = 0;
                lastFlush = now;
            } else {
                until = std::min(until, lastFlush + kFlushEvery);
            }
        }
        auto wait = std::clamp(std::chrono::ceil<milliseconds>(until - now), milliseconds::zero(),
                               kLongestWait);
        bool slices =
            !sockets.canWake() || (!stopWakes && stop.stop_possible()) ||
            (!namesWaiting.empty() && lookupsAlive() >= static_cast<std::size_t>(kMostLookups));
        if (slices) wait = std::min(wait, kWaitSlice);
        sockets.wait(events, wait);
        if (stop.stop_requested()) break;

        now = Clock::now();
        for (const auto& e : events) {
            auto it = bySocket.find(e.socket);
            if (it == bySocket.end()) continue;
            std::uint32_t slot = it->second;
            if (slots[slot].phase == Phase::Connecting)
                connectEnded(slot, e.failed, now);
            else if (slots[slot].phase == Phase::Reading)
                readAnswer(slot, e.failed);
        }
        expire(connectDeadlines, Phase::Connecting, now);
        expire(readDeadlines, Phase::Reading, now);
        // A socket closed above may be the descriptor a looked-up name waits for.
        if (!resolvedWaiting.empty()) retryResolved(now);
    }
    if (unflushed > 0 && !stop.stop_requested()) flush();
}

}  // namespace

void scheduleProbes(ProbeSockets& sockets, std::span<const ProbeTarget> targets,
                    const ProbeOptions& options, std::stop_token stop,
                    const std::function<void(std::size_t, const ProbeResult&)>& done,
                    const std::function<void()>& flush, AbandonedLookups abandoned) {
    try {
        Sweep sweep(sockets, targets, options, stop, done, flush, abandoned);
        sweep.run();
    } catch (const std::exception&) {
        // Only allocation can throw here; the hosts not reported are simply
        // left as they are.
    }
}

}  // namespace korvan
