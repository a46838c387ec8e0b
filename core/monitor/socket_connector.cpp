#include "core/monitor/socket_connector.h"

#include <exception>
#include <utility>

namespace korvan {

SocketConnector::SocketConnector(SocketsMaker maker) : makeSockets(std::move(maker)) {}

void SocketConnector::probe(std::span<const ProbeTarget> targets, const ProbeOptions& options,
                            std::stop_token stop,
                            const std::function<void(std::size_t, const ProbeResult&)>& done,
                            const std::function<void()>& flush) {
    std::unique_ptr<ProbeSockets> sockets;
    try {
        sockets = makeSockets();
    } catch (const std::exception&) {
        // No memory for the sockets: as if the platform had none.
    }
    if (!sockets) {
        for (std::size_t i = 0; i < targets.size() && !stop.stop_requested(); ++i)
            done(i, {ProbeOutcome::Refused});
        flush();
        return;
    }
    scheduleProbes(*sockets, targets, options, std::move(stop), done, flush, abandoned);
}

}  // namespace korvan
