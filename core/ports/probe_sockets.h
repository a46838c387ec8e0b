#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ports/ip_address.h"

namespace korvan {

// The few socket operations a reachability sweep needs, so that the
// scheduling itself (window, pace, deadlines, lookups, the RDP question,
// stop) is written once for every platform. The sockets are watched by one
// poller whose wait reports only the sockets that have something to say,
// so a sweep's cost grows with the events, not with the window. One object
// serves one probe() call and belongs to the thread that makes it, except
// wake(), which any thread may call.
class ProbeSockets {
public:
    // A socket, as the platform names it (a descriptor or a SOCKET).
    using Handle = std::uintptr_t;

    enum class Start {
        Connecting,    // in progress and watched; `socket` is the caller's to close
        Connected,     // connected at once; `socket` is set, watched, the caller's to close
        Failed,        // refused or otherwise failed at once; nothing to close
        NoDescriptor,  // the process is out of descriptors; nothing to close
    };

    // Something a watched socket has to say. A connecting socket is watched
    // for the end of its connect, a socket handed to watchReading() for
    // data or the end of the stream.
    struct Event {
        Handle socket = 0;
        bool failed = false;  // an error or a hang-up: the connect or the read is over
    };

    // Resolves a name with the system's resolver: its first IPv4 address,
    // else its first IPv6 one, or nothing. Called on a helper thread that may
    // outlive the probe, which is why it is a plain function holding no
    // state. Blocks as long as the resolver does; never throws.
    using Resolver = std::optional<IpAddress> (*)(const std::string& host);

    virtual ~ProbeSockets() = default;

    // How many sockets this sweep may have open at once, after the platform
    // made room for `wanted` if it can (it may raise the process's soft
    // limit on descriptors, never past the hard one). At least 1.
    virtual std::size_t capacity(std::size_t wanted) = 0;

    // How long the scheduler gathers new starts and expired deadlines into
    // one wait: short where a wait costs little however many sockets are
    // watched (epoll), longer where every wait passes over all of them
    // (select()). Starts then come in bursts of this much of the pace, and
    // an attempt is given up at most this much after its deadline.
    virtual std::chrono::milliseconds batching() const = 0;

    // The address written in `host` if it is a numeric IPv4 or IPv6 address.
    virtual std::optional<IpAddress> parseNumeric(const std::string& host) const = 0;

    // Starts a non-blocking TCP connect and watches it. See Start for who
    // closes what.
    virtual Start startConnect(const IpAddress& address, std::uint16_t port, Handle& socket) = 0;

    // Waits until a watched socket has something to say, wake() has been
    // called since the last wait, or `timeout` has passed; it may also
    // return early for no reason. `events` is replaced by what the watched
    // sockets said (each at most once); a socket keeps being reported while
    // its state lasts.
    virtual void wait(std::vector<Event>& events, std::chrono::milliseconds timeout) = 0;

    // Whether a socket whose connect has ended is connected.
    virtual bool connected(Handle socket) = 0;

    // Sends `bytes` on a connected socket: how many went (a short count or
    // -1 when it failed; the caller gives up then).
    virtual long send(Handle socket, std::span<const std::uint8_t> bytes) = 0;

    // From now on the socket is watched for data or the end of its stream
    // instead of the end of its connect.
    virtual void watchReading(Handle socket) = 0;

    // Reads what has arrived: the count, 0 at the end of the stream, -1 when
    // nothing is there yet or the read failed (the event said which).
    virtual long receive(Handle socket, std::span<std::uint8_t> buffer) = 0;

    // Stops watching the socket and closes it.
    virtual void close(Handle socket) = 0;

    // Whether wake() can cut a wait short. If not, the scheduler waits in
    // short slices so that a stop or a finished lookup is still seen soon.
    virtual bool canWake() const = 0;

    // Ends the current or the next wait early. Any thread; does nothing if
    // canWake() is false.
    virtual void wake() = 0;

    // Whether wake() may be called from a std::stop_callback, so that a
    // stop ends the wait at once. If not, the scheduler registers no
    // callback and, while a stop is possible, waits in short slices, seeing
    // a stop at the end of one. Meaningful only where canWake() is true.
    virtual bool stopMayWake() const = 0;

    // Gives the first IPv4 address a name's lookup lists, else its first
    // IPv6 one (see AddressChoice).
    virtual Resolver resolver() const = 0;

    // Runs `work` (a name's lookup, which must not throw) on a thread of its
    // own that nobody waits for: it may outlive the probe and this object.
    // False when no thread could be had.
    virtual bool runDetached(std::function<void()> work) = 0;
};

// The platform's sockets for one sweep (POSIX or Winsock); null when the
// platform cannot give any (Winsock would not start). Any thread; the
// object belongs to the caller.
std::unique_ptr<ProbeSockets> makeSystemProbeSockets();

}  // namespace korvan
