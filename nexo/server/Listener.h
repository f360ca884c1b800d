#pragma once
// Accepts connections on one port and hands each socket, already on the loop it will live on, to
// the server. Used for the WebSocket port (sockets spread over the loops) and the HTTP port.
//
// Asio header: include it only from the server's networking files.
//
// Thread safety: open() and start() from the controlling thread before the loops run; close()
// from any thread; the accept handler runs on the listener's loop.

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace nexo::server {

class AsioLoop;

class Listener {
  public:
    using PickLoop = std::function<AsioLoop&()>;
    using OnAccept = std::function<void(boost::asio::ip::tcp::socket, AsioLoop&)>;

    // The acceptor lives on `home`; each accepted socket is made on the loop pickLoop() returns.
    Listener(AsioLoop& home, PickLoop pickLoop, OnAccept onAccept);

    // Binds and listens; throws boost::system::system_error when the address cannot be used.
    void open(const std::string& host, std::uint16_t port);
    std::uint16_t port() const;
    void start();
    // Stops accepting (posted to the listener's loop).
    void close();

  private:
    void acceptNext();

    AsioLoop& m_home;
    PickLoop m_pickLoop;
    OnAccept m_onAccept;
    boost::asio::ip::tcp::acceptor m_acceptor;
};

} // namespace nexo::server
