#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>

#include "core/monitor/probe_scheduler.h"
#include "core/ports/connector.h"
#include "core/ports/probe_sockets.h"

namespace korvan {

// The one Connector of every platform: scheduleProbes() over the sockets
// the platform gives for each sweep. The name lookups a sweep gave up on
// are counted across the connector's sweeps, so that a slow resolver holds
// at most kMostLookups threads however many sweeps run. Owned by the one
// thread that calls probe().
class SocketConnector final : public Connector {
public:
    // Makes the sockets of one sweep, on the thread that calls probe(); null
    // when the platform has none to give, and every target of that sweep is
    // then reported refused.
    using SocketsMaker = std::function<std::unique_ptr<ProbeSockets>()>;

    explicit SocketConnector(SocketsMaker makeSockets);

    void probe(std::span<const ProbeTarget> targets, const ProbeOptions& options,
               std::stop_token stop,
               const std::function<void(std::size_t index, const ProbeResult&)>& done,
               const std::function<void()>& flush) override;

private:
    SocketsMaker makeSockets;
    AbandonedLookups abandoned = std::make_shared<std::atomic<int>>(0);
};

// The connector over the platform's sockets (makeSystemProbeSockets()).
// Never null. Inline, so that the core's library refers to no platform
// symbol and the platforms' libraries stay below it in the link.
inline std::unique_ptr<Connector> makeSystemConnector() {
    return std::make_unique<SocketConnector>(makeSystemProbeSockets);
}

}  // namespace korvan
