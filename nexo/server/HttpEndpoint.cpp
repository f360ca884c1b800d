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

// Nothing but the handlers of the pending read or write owns a connection: each holds a shared_ptr
// to it, and the object goes away with its socket once the last of them is released.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
  public:
    HttpConnection(tcp::socket socket, const Metrics& metrics, const std::string& webRoot)
        : m_stream(std::move(socket)), m_metrics(metrics), m_webRoot(webRoot) {}

    void start() {
        m_stream.expires_after(std::chrono::seconds(10));
        readRequest(m_stream, m_buffer, m_parser, maxHttpPortBodyBytes,
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (!ec)
                            return self->answerRequest();
                        // An error for which refusalFor gives no answer starts no write, so self
                        // is released here and the connection ends unanswered.
                        if (auto refusal = refusalFor(ec, self->m_parser))
                            self->answer(*refusal);
                    });
    }

  private:
    void answerRequest() {
        const auto& request = m_parser.get();
        if (m_webRoot.empty())
            return answer(answerHttpPort(request.target(), m_metrics));
        // The views in head point into the request that m_parser holds, so the parser must stay
        // untouched while the answer is worked out.
        HttpRequestHead head{request.target(), request[http::field::if_none_match],
                             request[http::field::accept_encoding]};
        // Kept in a member because the write is given a pointer to its headers, and a local would
        // be gone once this function returns.
        m_file = answerHttpPort(head, m_metrics, m_webRoot);
        writeHttpAnswerTo(
            m_stream, m_parser, m_file.answer, [self = shared_from_this()] {}, &m_file.headers);
    }

    void answer(const HttpAnswer& answer) {
        writeHttpAnswerTo(m_stream, m_parser, answer, [self = shared_from_this()] {});
    }

    beast::tcp_stream m_stream;
    const Metrics& m_metrics;
    const std::string& m_webRoot;
    HttpFileAnswer m_file; // the answer being written, with its header fields
    beast::flat_buffer m_buffer;
    RequestParser m_parser;
};

} // namespace

void serveHttpConnection(tcp::socket socket, const Metrics& metrics, const std::string& webRoot) {
    // The shared_ptr has to exist before start() runs, since shared_from_this() throws on an
    // object that none owns.
    std::make_shared<HttpConnection>(std::move(socket), metrics, webRoot)->start();
}

} // namespace nexo::server
