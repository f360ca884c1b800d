#pragma once
// Accepts connections on one port and hands each socket, already on the loop it will live on, to
// the server. Used for the WebSocket port (sockets spread over the loops) and the HTTP port.
// A failed accept (out of descriptors, most often) is counted in /metrics, logged at most once
// per interval, and followed by a pause: retrying at once would spin, since the connection that
// cannot be accepted stays in the backlog.
//
// Asio header: include it only from the server's networking files.
//
// Thread safety: open() and start() from the controlling thread before the loops run; close()
// from any thread; the accept handler runs on the listener's loop.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace nexo::server {

class AsioLoop;
class Metrics;

class Listener {
  public:
    using PickLoop = std::function<AsioLoop&()>;
    using OnAccept = std::function<void(boost::asio::ip::tcp::socket, AsioLoop&)>;

    // The acceptor lives on `home`; each accepted socket is made on the loop pickLoop() returns.
    // With `keepReserve` the listener holds one spare descriptor and gives it up for an accept
    // when the process has none left, so that this port (the HTTP port: /metrics) still answers.
    // With `headroom` above 0 it leaves that many of the process's descriptors to the rest of the
    // server: a connection it accepted into one of the last `headroom` is closed at once (and
    // counted as a failed accept), so the HTTP port, Redis and token checks always find some.
    Listener(AsioLoop& home, PickLoop pickLoop, OnAccept onAccept, Metrics& metrics, bool keepReserve = false,
             int headroom = 0);
    ~Listener();

    // Binds and listens; throws boost::system::system_error when the address cannot be used.
    void open(const std::string& host, std::uint16_t port);
    std::uint16_t port() const;
    void start();
    // Stops accepting (posted to the listener's loop).
    void close();

  private:
    void acceptNext();
    void failed(const boost::system::error_code& ec);
    void report(const std::string& what);
    bool intoHeadroom(int fd) const;
    void takeReserveBack();

    AsioLoop& m_home;
    PickLoop m_pickLoop;
    OnAccept m_onAccept;
    Metrics& m_metrics;
    bool m_keepReserve;
    int m_reserveFd = -1;
    int m_headroom = 0;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_backoff;
    std::chrono::steady_clock::time_point m_lastReport{};
    std::uint64_t m_unreported = 0; // failures since the last log line
};

} // namespace nexo::server
