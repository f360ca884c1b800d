#pragma once
// Writes an HttpAnswer (HttpRoutes.h) over a Beast stream and ends the connection; prepares a
// WebSocket stream for the accept.
//
// Beast header: include it only from the files that already speak HTTP with Beast (the sessions
// and HttpEndpoint.cpp).

#include <boost/asio/read_until.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <memory>
#include <optional>
#include <string>

#include "nexo/server/HttpRoutes.h"

namespace nexo::server {

// What the server reads of a plain HTTP request: a head (request line, fields and the empty line)
// of up to 8 KiB, past it 431, and a body of up to `bodyLimit` bytes, refused from its announced
// length before any of it is read.
using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;
constexpr std::size_t maxRequestHeadBytes = 8 * 1024;
constexpr std::size_t maxHttpPortBodyBytes = 4 * 1024; // /metrics and /healthz take no body anyway

// Reads one request into `parser`, then calls done(ec, bytes) as http::async_read does. The head
// is first read whole, into a buffer that holds no more than the bound: Beast's own header limit
// lets a head run past its figure by as much as the last read brought (up to a few hundred
// bytes), so the bound is kept here, to the byte, and Beast's only backs it up. What was read goes
// to `buffer`, where the parser takes it from.
template <typename Stream, typename Done>
void readRequest(Stream& stream, boost::beast::flat_buffer& buffer, RequestParser& parser,
                 std::size_t bodyLimit, Done done) {
    parser.header_limit(2 * maxRequestHeadBytes);
    parser.body_limit(bodyLimit);
    auto head = std::make_shared<std::string>();
    boost::asio::async_read_until(
        stream, boost::asio::dynamic_buffer(*head, maxRequestHeadBytes), "\r\n\r\n",
        [&stream, &buffer, &parser, head, done = std::move(done)](boost::beast::error_code ec,
                                                                  std::size_t) mutable {
            if (ec)
                return done(ec, std::size_t{0});
            buffer.commit(boost::asio::buffer_copy(buffer.prepare(head->size()), boost::asio::buffer(*head)));
            boost::beast::http::async_read(stream, buffer, parser, std::move(done));
        });
}

// A request the parser refused as malformed (RFC 9112: answered 400, then the connection closes).
inline bool isMalformedRequest(const boost::beast::error_code& ec) {
    namespace http = boost::beast::http;
    for (const auto e : {http::error::bad_line_ending, http::error::bad_method, http::error::bad_target,
                         http::error::bad_version, http::error::bad_field, http::error::bad_value,
                         http::error::bad_content_length, http::error::bad_transfer_encoding,
                         http::error::bad_chunk, http::error::bad_chunk_extension, http::error::bad_obs_fold,
                         http::error::multiple_content_length, http::error::unexpected_body})
        if (ec == e)
            return true;
    return false;
}

// The answer to a request that broke those limits or is malformed; nothing when the connection
// just failed or ended before a whole request came.
inline std::optional<HttpAnswer> refusalFor(const boost::beast::error_code& ec, const RequestParser& parser) {
    namespace http = boost::beast::http;
    // The head did not end within the bound (read_until's "not found" with the buffer full).
    if (ec == boost::asio::error::not_found || ec == http::error::header_limit)
        return HttpAnswer{431, "text/plain", "request header fields too large\n"};
    if (isMalformedRequest(ec))
        return HttpAnswer{400, "text/plain", "bad request\n"};
    if (ec == http::error::body_limit) {
        if (boost::beast::websocket::is_upgrade(parser.get()))
            return HttpAnswer{400, "text/plain", "a WebSocket upgrade has no body\n"};
        return HttpAnswer{413, "text/plain", "request body too large\n"};
    }
    return std::nullopt;
}

// Sends `answer` (HTTP/1.1 unless `version` says otherwise) with "Connection: close", shuts the
// socket down both ways, then calls done(). The answer to a HEAD has the headers only.
// extraHeaders, when given, must live until done() is called.
template <typename Stream, typename Done>
void writeHttpAnswer(Stream& stream, const HttpAnswer& answer, Done done, unsigned version = 11,
                     bool headOnly = false, const HttpHeaders* extraHeaders = nullptr) {
    namespace http = boost::beast::http;
    auto res = std::make_shared<http::response<http::string_body>>();
    res->version(version);
    res->result(static_cast<http::status>(answer.status));
    if (!answer.contentType.empty())
        res->set(http::field::content_type, answer.contentType);
    if (extraHeaders)
        for (const auto& [name, value] : *extraHeaders)
            res->set(name, value);
    res->keep_alive(false);
    if (headOnly) {
        res->content_length(answer.body.size());
    } else {
        res->body() = answer.body;
        res->prepare_payload();
    }
    http::async_write(stream, *res,
                      [&stream, res, done = std::move(done)](boost::beast::error_code, std::size_t) mutable {
                          boost::beast::error_code ignored;
                          boost::beast::get_lowest_layer(stream).socket().shutdown(
                              boost::asio::ip::tcp::socket::shutdown_both, ignored);
                          done();
                      });
}

// Answers a request that was read whole.
template <typename Stream, typename Done>
void writeHttpAnswerTo(Stream& stream, const RequestParser& parser, const HttpAnswer& answer, Done done,
                       const HttpHeaders* extraHeaders = nullptr) {
    const auto& request = parser.get();
    writeHttpAnswer(stream, answer, std::move(done), request.version(),
                    request.method() == boost::beast::http::verb::head, extraHeaders);
}

// What both WebSocket transports set before accepting: the Server header and TCP_NODELAY.
template <typename WebSocketStream> void prepareAccept(WebSocketStream& ws) {
    namespace websocket = boost::beast::websocket;
    ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(boost::beast::http::field::server, "nexo-server"); }));
    boost::beast::get_lowest_layer(ws).socket().set_option(boost::asio::ip::tcp::no_delay(true));
}

} // namespace nexo::server
