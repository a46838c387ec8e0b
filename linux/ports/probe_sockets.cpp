// The reachability sweep's sockets with POSIX: non-blocking connects
// watched by one epoll set, and an eventfd that wakes the wait when the
// caller stops or a name lookup finishes. The window of attempts, the pace,
// the deadlines, the RDP question and the lookups on helper threads are the
// core's (SocketConnector); this file only supplies sockets.
#include "core/ports/probe_sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/ports/ip_address.h"

namespace korvan {
namespace {

// Descriptors left to the rest of the process (the window, its files, the
// client it starts) however large the sweep.
constexpr rlim_t kKeptForTheProcess = 128;
// The epoll tag of the wake-up descriptor; sockets are tagged with their own.
constexpr std::uint64_t kWakeTag = ~std::uint64_t{0};

std::optional<IpAddress> fromSockaddr(const sockaddr* a) {
    IpAddress ip;
    if (a->sa_family == AF_INET) {
        std::memcpy(ip.bytes.data(), &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, 4);
        return ip;
    }
    if (a->sa_family == AF_INET6) {
        ip.v6 = true;
        std::memcpy(ip.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, 16);
        return ip;
    }
    return std::nullopt;
}

std::optional<IpAddress> resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return std::nullopt;
    AddressChoice choice;
    for (addrinfo* a = list; a && !choice.settled(); a = a->ai_next)
        if (auto ip = a->ai_addr ? fromSockaddr(a->ai_addr) : std::nullopt) choice.offer(*ip);
    freeaddrinfo(list);
    return choice.chosen();
}

int descriptor(ProbeSockets::Handle socket) { return static_cast<int>(socket); }

class PosixSockets final : public ProbeSockets {
public:
    // Without an eventfd (no descriptor left) the scheduler waits in short
    // slices instead; without an epoll set every connect fails.
    PosixSockets()
        : pollFd(epoll_create1(EPOLL_CLOEXEC)), wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (pollFd >= 0 && wakeFd >= 0) {
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.u64 = kWakeTag;
            if (epoll_ctl(pollFd, EPOLL_CTL_ADD, wakeFd, &e) != 0) {
                ::close(wakeFd);
                wakeFd = -1;
            }
        }
    }
    ~PosixSockets() override {
        if (wakeFd >= 0) ::close(wakeFd);
        if (pollFd >= 0) ::close(pollFd);
    }
    PosixSockets(const PosixSockets&) = delete;
    PosixSockets& operator=(const PosixSockets&) = delete;

    std::size_t capacity(std::size_t wanted) override {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
        rlim_t needed = static_cast<rlim_t>(wanted) + kKeptForTheProcess;
        if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
            rlimit raised = limit;
            raised.rlim_cur =
                limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
            if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
        }
        if (limit.rlim_cur == RLIM_INFINITY) return wanted;
        if (limit.rlim_cur <= 2 * kKeptForTheProcess)
            return static_cast<std::size_t>(std::max<rlim_t>(1, limit.rlim_cur / 2));
        return static_cast<std::size_t>(
            std::min<rlim_t>(limit.rlim_cur - kKeptForTheProcess, static_cast<rlim_t>(wanted)));
    }

    // epoll's wait costs the events it reports, not the window.
    std::chrono::milliseconds batching() const override { return std::chrono::milliseconds(10); }

    std::optional<IpAddress> parseNumeric(const std::string& host) const override {
        IpAddress ip;
        if (inet_pton(AF_INET, host.c_str(), ip.bytes.data()) == 1) return ip;
        ip.v6 = true;
        if (inet_pton(AF_INET6, host.c_str(), ip.bytes.data()) == 1) return ip;
        return std::nullopt;
    }

    Start startConnect(const IpAddress& address, std::uint16_t port, Handle& socket) override {
        if (pollFd < 0) return Start::Failed;
        int fd = ::socket(address.v6 ? AF_INET6 : AF_INET,
                          SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return (errno == EMFILE || errno == ENFILE) ? Start::NoDescriptor : Start::Failed;
        sockaddr_storage to{};
        socklen_t size;
        if (address.v6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&to);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(port);
            std::memcpy(&a->sin6_addr, address.bytes.data(), 16);
            size = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&to);
            a->sin_family = AF_INET;
            a->sin_port = htons(port);
            std::memcpy(&a->sin_addr, address.bytes.data(), 4);
            size = sizeof *a;
        }
        Start result = Start::Connecting;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&to), size) == 0)
            result = Start::Connected;
        else if (errno != EINPROGRESS) {
            ::close(fd);
            return Start::Failed;
        }
        epoll_event e{};
        e.events = EPOLLOUT;
        e.data.u64 = static_cast<std::uint64_t>(fd);
        if (epoll_ctl(pollFd, EPOLL_CTL_ADD, fd, &e) != 0) {
            int error = errno;
            ::close(fd);
            return error == ENOMEM || error == ENOSPC ? Start::NoDescriptor : Start::Failed;
        }
        socket = static_cast<Handle>(fd);
        return result;
    }

    void wait(std::vector<Event>& events, std::chrono::milliseconds timeout) override {
        events.clear();
        if (pollFd < 0) return;
        ready.resize(1024);
        // On EINTR or any other failure nothing is reported: the caller
        // looks at its deadlines and waits again.
        int n = epoll_wait(pollFd, ready.data(), static_cast<int>(ready.size()),
                           static_cast<int>(timeout.count()));
        for (int i = 0; i < n; ++i) {
            const epoll_event& e = ready[static_cast<std::size_t>(i)];
            if (e.data.u64 == kWakeTag) {
                std::uint64_t count;
                [[maybe_unused]] auto r = read(wakeFd, &count, sizeof count);
                continue;
            }
            // An error or hang-up ends a connect as surely as writability;
            // SO_ERROR then tells which it was.
            events.push_back(
                {static_cast<Handle>(e.data.u64), (e.events & (EPOLLERR | EPOLLHUP)) != 0});
        }
    }

    bool connected(Handle socket) override {
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(descriptor(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        return error == 0;
    }

    long send(Handle socket, std::span<const std::uint8_t> bytes) override {
        return static_cast<long>(
            ::send(descriptor(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT));
    }

    void watchReading(Handle socket) override {
        epoll_event e{};
        e.events = EPOLLIN | EPOLLRDHUP;
        e.data.u64 = static_cast<std::uint64_t>(socket);
        epoll_ctl(pollFd, EPOLL_CTL_MOD, descriptor(socket), &e);
    }

    long receive(Handle socket, std::span<std::uint8_t> buffer) override {
        auto n = recv(descriptor(socket), buffer.data(), buffer.size(), MSG_DONTWAIT);
        return n < 0 ? -1 : static_cast<long>(n);
    }

    // Closing the descriptor also takes it out of the epoll set.
    void close(Handle socket) override { ::close(descriptor(socket)); }

    bool canWake() const override { return wakeFd >= 0; }

    bool stopMayWake() const override { return true; }

    void wake() override {
        if (wakeFd < 0) return;
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = write(wakeFd, &one, sizeof one);
    }

    Resolver resolver() const override { return resolve; }

    bool runDetached(std::function<void()> work) override {
        try {
            std::thread(std::move(work)).detach();
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

private:
    const int pollFd;
    int wakeFd;
    std::vector<epoll_event> ready;
};

}  // namespace

std::unique_ptr<ProbeSockets> makeSystemProbeSockets() { return std::make_unique<PosixSockets>(); }

}  // namespace korvan
