#pragma once
// A small HTTP/1.1 server on loopback for tests of web clients: one thread accepts, one thread per
// connection answers from a table of canned replies, then closes (no keep-alive). It counts what it
// does (requests per path, body bytes actually handed to the socket, clients that hung up early),
// so a test can tell that a client stopped a transfer rather than read it all.
//
// Every wait is bounded: sockets carry send and receive timeouts and stalls end when the server
// stops, so a broken client can fail a test but never hang it.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

struct HttpReply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::string> headers; // extra "Name: value" lines
    std::string body;
    // A generated body of this many bytes instead of `body`, written 64 KiB at a time.
    std::size_t streamBytes = 0;
    bool announceLength = true; // false: no Content-Length, the body ends when the connection closes
    // After the headers and the first two body bytes, wait this long before the rest (a slow answer).
    int stallMs = 0;
    bool echoRequestBody = false; // the reply's body is the request's body
};

class HttpTestServer {
  public:
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Paths without a route answer 404 Not Found.
    void route(const std::string& path, HttpReply reply);
    std::uint16_t port() const { return m_port; }
    std::string url(const std::string& path) const;

    // Requests whose head was read, per path.
    int requests(const std::string& path) const;
    // Body bytes that the kernel accepted for this path, over all its requests.
    std::uint64_t bodyBytesSent(const std::string& path) const;
    // Connections of this path whose client hung up before the reply was complete.
    int hangUps(const std::string& path) const;
    // The last request head (request line and headers) seen for this path.
    std::string lastHead(const std::string& path) const;

  private:
    struct Stats {
        int requests = 0;
        std::uint64_t bodyBytes = 0;
        int hangUps = 0;
        std::string lastHead;
    };
    void acceptLoop();
    void serve(int fd);
    bool sendAll(int fd, const char* data, std::size_t size, const std::string& path, bool countBody);
    bool stall(int fd, int ms, const std::string& path);
    Stats& stats(const std::string& path); // caller holds m_mutex

    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::map<std::string, HttpReply> m_routes;
    std::map<std::string, Stats> m_stats;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

// A loopback port with nothing listening on it (bound, so no one else takes it): connecting is refused.
class RefusingPort {
  public:
    RefusingPort();
    ~RefusingPort();
    std::uint16_t port() const { return m_port; }

  private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

} // namespace test
