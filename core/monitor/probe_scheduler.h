#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>

#include "core/ports/connector.h"
#include "core/ports/probe_sockets.h"

namespace korvan {

// Name lookups that were given up on (at their deadline or a stop) but are
// still running in the resolver, each on a thread of its own. Shared by the
// sweeps of one connector, so that a slow resolver cannot pile up threads
// sweep after sweep: they count against kMostLookups until they finish.
using AbandonedLookups = std::shared_ptr<std::atomic<int>>;

// Resolver threads alive at once, given up on or not. Names beyond it wait
// for one to end without holding up the numeric addresses behind them.
inline constexpr int kMostLookups = 64;

// Connector::probe() on top of `sockets`, with the same promises: the
// window is options.parallel (or, when 0, what sockets.capacity() allows),
// new attempts are paced to options.startsPerSecond, each connect is bounded
// by options.timeout and each RDP answer by options.rdpTimeout, name lookups
// run on detached helper threads (at most kMostLookups, counting those in
// `abandoned`), done(index, result) comes once per target and flush() as
// the connector promises, both on the calling thread; a stop wakes the wait
// at once where sockets.stopMayWake(), and is otherwise seen within a short
// slice. Every socket it opened is closed when it returns. Never throws.
void scheduleProbes(ProbeSockets& sockets, std::span<const ProbeTarget> targets,
                    const ProbeOptions& options, std::stop_token stop,
                    const std::function<void(std::size_t index, const ProbeResult&)>& done,
                    const std::function<void()>& flush, AbandonedLookups abandoned = nullptr);

}  // namespace korvan
