#pragma once
// TCP on 127.0.0.1 for the tests that make their own sockets (stand-in peers, relays, probes):
// the address, a listener on a port of the system's choice or a given one, a connection, a free
// port. POSIX only; every call returns -1 (or 0 for a port) where it fails, and leaves nothing
// open behind a failure.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace zvtest::loopback {

inline sockaddr_in address(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// The local port a socket is bound to (0 when it is not).
inline std::uint16_t portOf(int fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return 0;
    return ntohs(a.sin_port);
}

struct BindOptions {
    int backlog = 16;          // 0: bound, not listening
    bool reuseAddress = false; // SO_REUSEADDR, for a fixed port a test binds again
    int extraType = 0;         // or'ed into SOCK_STREAM (SOCK_CLOEXEC, SOCK_NONBLOCK)
};

// A TCP socket bound to 127.0.0.1:port (0: a port the system picks; read it with portOf), and
// listening unless options.backlog is 0.
inline int bindTo(std::uint16_t port, BindOptions options = {}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | options.extraType, 0);
    if (fd < 0)
        return -1;
    if (options.reuseAddress) {
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    const sockaddr_in a = address(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        (options.backlog > 0 && ::listen(fd, options.backlog) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A TCP connection to 127.0.0.1:port; -1 when nothing accepts it.
inline int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in a = address(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A port nothing was bound to a moment ago (the system's choice); 0 when none could be had.
inline std::uint16_t freePort() {
    const int fd = bindTo(0, {.backlog = 0});
    if (fd < 0)
        return 0;
    const std::uint16_t port = portOf(fd);
    ::close(fd);
    return port;
}

// Whether `port` can be bound right now.
inline bool isFree(std::uint16_t port) {
    const int fd = bindTo(port, {.backlog = 0});
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace zvtest::loopback
