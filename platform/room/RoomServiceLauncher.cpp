/*
 * Settles which room service address the game uses: a configured one, one already answering on
 * loopback, or a server started inside this process. resolve() drives the rest: it probes the port
 * with a short TCP connection, starts a server when nothing answers, and probes again if that
 * start fails. The rule sets gathered by addRules() are handed over at each start, so one added
 * later does not reach a server already running.
 */
#include "platform/room/RoomServiceLauncher.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "nexo/server/Server.h"
#include "platform/engine/Log.h"

namespace platform {

namespace {

// A non-blocking connect bounded by poll(): the only way to give connect() a timeout.
bool connectWithin(int fd, const sockaddr_in& addr, int timeoutMs) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return true;
    // EINPROGRESS means the handshake is under way; any other error is final.
    if (errno != EINPROGRESS)
        return false;
    pollfd p{fd, POLLOUT, 0};
    // poll() gives 0 on timeout and -1 on error, an interrupting signal included; both count as no
    // answer.
    if (::poll(&p, 1, timeoutMs) != 1)
        return false;
    // A refused connection also wakes poll(), so readiness proves nothing. SO_ERROR holds the
    // outcome, 0 when connected.
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace

bool probeLoopback(std::uint16_t port, int timeoutMs) {
    // Nothing can listen on port 0. The false sends resolve() on to startEmbedded(), where 0 asks
    // for a free port.
    if (port == 0)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool answered = connectWithin(fd, addr, timeoutMs);
    ::close(fd);
    return answered;
}

std::string loopbackRoomAddress(std::uint16_t port) {
    return "ws://127.0.0.1:" + std::to_string(port) + "/";
}

RoomServiceLauncher::RoomServiceLauncher() = default;
RoomServiceLauncher::~RoomServiceLauncher() {
    stop();
}

std::string RoomServiceLauncher::resolve(const std::string& configuredAddress, std::uint16_t port,
                                         int probeTimeoutMs) {
    if (!configuredAddress.empty()) {
        debugLog("room service: using the configured address " + configuredAddress);
        return configuredAddress;
    }
    std::string url = loopbackRoomAddress(port);
    if (probeLoopback(port, probeTimeoutMs)) {
        debugLog("room service: found one on " + url);
        return url;
    }
    if (startEmbedded(port, url))
        return url;
    // Another game may have started its service between the probe and our bind.
    if (probeLoopback(port, probeTimeoutMs)) {
        debugLog("room service: found one on " + url + " (started meanwhile by another process)");
        return url;
    }
    return url;
}

bool RoomServiceLauncher::startEmbedded(std::uint16_t port, std::string& url) {
    stop();
    auto server = std::make_unique<nexo::server::EmbeddedServer>();
    nexo::server::rules::RuleSettings rules;
    // Copied, not moved, so a later start gets the same rule sets again.
    rules.sources = m_rules;
    if (auto started = server->start(port, std::move(rules)); !started) {
        debugLog("error: room service: cannot start one inside this process on port " + std::to_string(port) +
                 ": " + started.message());
        return false;
    }
    // Kept only after a successful start; on failure the local server is destroyed and
    // isEmbedded() stays false.
    m_server = std::move(server);
    // Built from the server's own port, since a request for port 0 ends up on another number.
    url = loopbackRoomAddress(m_server->port());
    debugLog("room service: nothing answered on loopback; started one inside this process on " + url);
    return true;
}

void RoomServiceLauncher::addRules(std::string name, std::string source) {
    m_rules.emplace_back(std::move(name), std::move(source));
}

bool RoomServiceLauncher::isEmbedded() const {
    return m_server && m_server->isRunning();
}
std::uint16_t RoomServiceLauncher::embeddedPort() const {
    return isEmbedded() ? m_server->port() : 0;
}

void RoomServiceLauncher::stop() {
    if (!m_server)
        return;
    m_server->stop();
    m_server.reset();
}

} // namespace platform
