// Beast file (about 35 s to compile): the HTTP port's connections.
#include "nexo/server/HttpEndpoint.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "nexo/server/BeastHttpAnswer.h"
#include "nexo/server/HttpRoutes.h"

namespace nexo::server {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

namespace {

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
  public:
    HttpConnection(tcp::socket socket, const Metrics& metrics)
        : m_stream(std::move(socket)), m_metrics(metrics) {}

    void start() {
        m_stream.expires_after(std::chrono::seconds(10));
        http::async_read(m_stream, m_buffer, m_request,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (!ec)
                                 self->answer();
                         });
    }

  private:
    void answer() {
        writeHttpAnswer(
            m_stream, answerHttpPort(m_request.target(), m_metrics), [self = shared_from_this()] {},
            m_request.version());
    }

    beast::tcp_stream m_stream;
    const Metrics& m_metrics;
    beast::flat_buffer m_buffer;
    http::request<http::string_body> m_request;
};

} // namespace

void serveHttpConnection(tcp::socket socket, const Metrics& metrics) {
    std::make_shared<HttpConnection>(std::move(socket), metrics)->start();
}

} // namespace nexo::server
