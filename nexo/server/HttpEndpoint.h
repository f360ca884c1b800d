#pragma once
// The HTTP port: /healthz and /metrics, and the files of the web root when there is one
// (HttpRoutes.h), one request per connection.
//
// Asio header: include it only from the server's networking files.
//
// Thread safety: call on the socket's loop.

#include <boost/asio/ip/tcp.hpp>

#include <string>

namespace nexo::server {

class Metrics;

// Reads one request (10 s for it) and answers it. webRoot: the folder whose files the port serves
// (empty: none); it must outlive the connection.
void serveHttpConnection(boost::asio::ip::tcp::socket socket, const Metrics& metrics,
                         const std::string& webRoot = {});

} // namespace nexo::server
