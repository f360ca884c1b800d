#pragma once
// Writes an HttpAnswer (HttpRoutes.h) over a Beast stream and ends the connection; prepares a
// WebSocket stream for the accept.
//
// Beast header: include it only from the files that already speak HTTP with Beast (the sessions
// and HttpEndpoint.cpp).

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <memory>

#include "nexo/server/HttpRoutes.h"

namespace nexo::server {

// Sends `answer` (HTTP/1.1 unless `version` says otherwise) with "Connection: close", shuts the
// socket down both ways, then calls done().
template <typename Stream, typename Done>
void writeHttpAnswer(Stream& stream, const HttpAnswer& answer, Done done, unsigned version = 11) {
    namespace http = boost::beast::http;
    auto res = std::make_shared<http::response<http::string_body>>();
    res->version(version);
    res->result(static_cast<http::status>(answer.status));
    if (!answer.contentType.empty())
        res->set(http::field::content_type, answer.contentType);
    res->body() = answer.body;
    res->keep_alive(false);
    res->prepare_payload();
    http::async_write(stream, *res,
                      [&stream, res, done = std::move(done)](boost::beast::error_code, std::size_t) mutable {
                          boost::beast::error_code ignored;
                          boost::beast::get_lowest_layer(stream).socket().shutdown(
                              boost::asio::ip::tcp::socket::shutdown_both, ignored);
                          done();
                      });
}

// What both WebSocket transports set before accepting: the Server header and TCP_NODELAY.
template <typename WebSocketStream> void prepareAccept(WebSocketStream& ws) {
    namespace websocket = boost::beast::websocket;
    ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(boost::beast::http::field::server, "nexo-server"); }));
    boost::beast::get_lowest_layer(ws).socket().set_option(boost::asio::ip::tcp::no_delay(true));
}

} // namespace nexo::server
