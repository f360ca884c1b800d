#pragma once
// The HTTP port: /healthz and /metrics (HttpRoutes.h), one request per connection.
//
// Asio header: include it only from the server's networking files.
//
// Thread safety: call on the socket's loop.

#include <boost/asio/ip/tcp.hpp>

namespace nexo::server {

class Metrics;

// Reads one request (10 s for it) and answers it.
void serveHttpConnection(boost::asio::ip::tcp::socket socket, const Metrics& metrics);

} // namespace nexo::server
