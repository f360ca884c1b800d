#pragma once
// The two transports of a session: PlainSession (ws://, its own framing after Beast's handshake)
// and TlsSession (wss://, Beast's WebSocket stream over TLS). Each is a SessionCore.
//
// Asio header: include it only from the server's networking files.
//
// Thread safety: make… and start() on the socket's loop.

#include <boost/asio/ip/tcp.hpp>

#include <memory>

#include "nexo/server/SessionCore.h"

namespace boost::asio::ssl {
class context;
}

namespace nexo::server {

class AsioLoop;

std::shared_ptr<SessionCore> makePlainSession(ServerContext& server, AsioLoop& loop,
                                              boost::asio::ip::tcp::socket socket);
std::shared_ptr<SessionCore> makeTlsSession(ServerContext& server, AsioLoop& loop,
                                            boost::asio::ssl::context& tls,
                                            boost::asio::ip::tcp::socket socket);

} // namespace nexo::server
