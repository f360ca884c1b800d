/*
 * Answers HTTP requests on loopback from a table of canned replies and keeps per-path counts of
 * what happened. The acceptor thread hands each accepted socket to its own thread, which runs
 * serve: read the request, copy the matching reply, then send head and body through sendAll. Test
 * threads and connection threads share the routes and counts under m_mutex, while the atomic
 * m_stopping tells loops and stalls to end. The destructor joins every thread, so it returns only
 * once the connections have finished.
 */
#include "tests/support/HttpTestServer.h"
#include "tests/support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace test {

namespace {

constexpr int socketTimeoutMs = 5000;

// A recv or send that blocks for 5 seconds then returns -1, which the callers treat as a failed
// connection. Only whole seconds take effect, since the microsecond part is fixed at zero.
void setTimeouts(int fd) {
    timeval tv{socketTimeoutMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

using zvtest::loopback::portOf;

// Bound to a port of the system's choice, not listening yet.
int bindLoopback() {
    // The caller owns the returned descriptor and has to close it.
    int fd = zvtest::loopback::bindTo(0, {.backlog = 0, .extraType = SOCK_CLOEXEC});
    if (fd < 0)
        throw std::runtime_error("bind() on loopback failed");
    return fd;
}

// Reads the request head, then as many body bytes as Content-Length announces.
bool readRequest(int fd, std::string& head, std::string& body) {
    std::string data;
    char buffer[4096];
    std::size_t end = std::string::npos;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        // Checked before each read, so a head without its blank line is given up soon after 64
        // KiB.
        if (data.size() > 65536)
            return false;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    head = data.substr(0, end);
    // One recv may deliver the start of the body along with the head; those bytes are kept here
    // and count towards Content-Length.
    body = data.substr(end + 4);
    std::size_t length = 0;
    // The leading line break makes the name match only at the start of a header line. Without
    // either spelling, length stays 0 and no more body is read.
    for (const char* key : {"\r\nContent-Length:", "\r\ncontent-length:"})
        if (std::size_t at = head.find(key); at != std::string::npos)
            length = std::stoul(head.substr(at + std::strlen(key)));
    // Reading also ends at about 1 MiB; the request is then served with what has arrived.
    while (body.size() < length && body.size() < (1u << 20)) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        body.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Takes the text between the first two spaces: "GET /a?x=1 HTTP/1.1" gives "/a?x=1". The query
// stays in, so it is part of the key for routes and counts.
std::string pathOf(const std::string& head) {
    std::size_t first = head.find(' ');
    std::size_t second = head.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return "/";
    return head.substr(first + 1, second - first - 1);
}

} // namespace

HttpTestServer::HttpTestServer() {
    m_listen = bindLoopback();
    if (::listen(m_listen, 64) != 0)
        throw std::runtime_error("listen() failed");
    m_port = portOf(m_listen);
    // Started last, because acceptLoop uses m_listen at once.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
    m_stopping = true;
    // The acceptor is the only thread that appends to m_connections, so it must end before the
    // vector is walked below.
    m_acceptor.join();
    ::close(m_listen);
    for (auto& connection : m_connections)
        connection.join();
}

void HttpTestServer::route(const std::string& path, HttpReply reply) {
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(reply);
}

std::string HttpTestServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

int HttpTestServer::requests(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    // find rather than stats(), so asking about an unseen path gives 0 and adds no entry.
    auto it = m_stats.find(path);
    return it == m_stats.end() ? 0 : it->second.requests;
}

std::uint64_t HttpTestServer::bodyBytesSent(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    auto it = m_stats.find(path);
    return it == m_stats.end() ? 0 : it->second.bodyBytes;
}

int HttpTestServer::hangUps(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    auto it = m_stats.find(path);
    return it == m_stats.end() ? 0 : it->second.hangUps;
}

std::string HttpTestServer::lastHead(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    auto it = m_stats.find(path);
    return it == m_stats.end() ? std::string() : it->second.lastHead;
}

HttpTestServer::Stats& HttpTestServer::stats(const std::string& path) {
    return m_stats[path];
}

void HttpTestServer::acceptLoop() {
    while (!m_stopping) {
        pollfd waiting{m_listen, POLLIN, 0};
        // The 20 ms limit lets the loop notice m_stopping even when no client connects.
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        setTimeouts(fd);
        m_connections.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

void HttpTestServer::serve(int fd) {
    std::string head, requestBody;
    if (!readRequest(fd, head, requestBody))
        return;
    std::string path = pathOf(head);
    HttpReply reply;
    {
        // The reply is copied under the lock and sent without it: sendAll and stall take m_mutex
        // themselves, and route may replace the entry meanwhile.
        std::lock_guard lock(m_mutex);
        Stats& s = stats(path);
        ++s.requests;
        s.lastHead = head;
        auto it = m_routes.find(path);
        if (it != m_routes.end())
            reply = it->second;
        else
            reply = HttpReply{404, "Not Found", {}, "no such page"};
    }
    // Comes before total is computed, so Content-Length fits the echoed body.
    if (reply.echoRequestBody)
        reply.body = requestBody;
    std::size_t total = reply.streamBytes ? reply.streamBytes : reply.body.size();
    std::string out =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\nConnection: close\r\n";
    if (reply.announceLength)
        out += "Content-Length: " + std::to_string(total) + "\r\n";
    for (const std::string& header : reply.headers)
        out += header + "\r\n";
    out += "\r\n";
    if (!sendAll(fd, out.data(), out.size(), path, false))
        return;
    // A streamed body repeats one 64 KiB block; a canned one is sent as it is.
    std::string block = reply.streamBytes ? std::string(64 * 1024, 'z') : reply.body;
    // Gives the next stretch of body, at most `most` bytes. With streamBytes 100000 and no stall
    // the pieces are 65536 and 34464 bytes, both from the start of the block; a canned body
    // continues at offset `sent`.
    auto piece = [&](std::size_t sent, std::size_t most) {
        std::size_t offset = reply.streamBytes ? 0 : sent;
        return std::pair{block.data() + offset, std::min({most, total - sent, block.size() - offset})};
    };
    std::size_t sent = 0;
    if (reply.stallMs > 0 && total >= 2) {
        auto [from, n] = piece(0, 2);
        if (!sendAll(fd, from, n, path, true) || !stall(fd, reply.stallMs, path))
            return;
        sent = n;
    }
    while (sent < total) {
        auto [from, n] = piece(sent, block.size());
        if (!sendAll(fd, from, n, path, true))
            return;
        sent += n;
    }
}

bool HttpTestServer::sendAll(int fd, const char* data, std::size_t size, const std::string& path,
                             bool countBody) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the whole test process.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            std::lock_guard lock(m_mutex);
            ++stats(path).hangUps;
            return false;
        }
        if (countBody) {
            std::lock_guard lock(m_mutex);
            stats(path).bodyBytes += static_cast<std::uint64_t>(n);
        }
        // send may accept only part of the data, so the loop goes on with the rest.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Waits `ms`, or until the server stops or the client hangs up (false, counted).
bool HttpTestServer::stall(int fd, int ms, const std::string& path) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stopping && std::chrono::steady_clock::now() < until) {
        pollfd peer{fd, POLLIN, 0};
        if (::poll(&peer, 1, 20) > 0) {
            char byte;
            // Readable can mean more data or a closed connection. A byte that arrives is dropped
            // and the wait goes on; 0 or an error ends it.
            if (::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0) {
                std::lock_guard lock(m_mutex);
                ++stats(path).hangUps;
                return false;
            }
        }
    }
    // On a server stop serve abandons the reply, but no hang-up is counted.
    return !m_stopping;
}

// Relies on m_fd being declared before m_port, since members are initialised in declaration order.
RefusingPort::RefusingPort() : m_fd(bindLoopback()), m_port(portOf(m_fd)) {}

RefusingPort::~RefusingPort() {
    ::close(m_fd);
}

} // namespace test
