// Beast file (about 35 s to compile): the HTTP client of the social token check.
#include "nexo/server/TokenCheck.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace nexo::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// Asks the verification address about a token; calls done(true) only when the answer names the
// same user id. Any failure, timeout or mismatch is a refusal.
class TokenCheck : public std::enable_shared_from_this<TokenCheck> {
  public:
    // The object is only set up here. No operation starts before start(), because
    // shared_from_this() needs a shared_ptr that already owns the object.
    TokenCheck(net::any_io_executor ex, HttpUrl url, const std::string& token, std::string userId,
               std::function<void(bool)> done)
        : m_resolver(ex), m_stream(ex), m_url(std::move(url)), m_userId(std::move(userId)),
          m_done(std::move(done)) {
        m_request.method(http::verb::get);
        // Reads m_url and not url, because the initialiser list has already moved the parameter's
        // content into the member.
        m_request.target(tokenCheckTarget(m_url, token));
        m_request.set(http::field::host, m_url.host);
        m_request.set(http::field::user_agent, "nexo-server");
    }

    // Resolves, connects, then hands over to write(); an error at a step ends in finish(false).
    // Each handler holds a shared_ptr to the object, which keeps it alive while an operation is
    // pending.
    void start() {
        // Set once and not renewed between the steps, so connect, write and read draw on the same
        // five seconds instead of getting five each.
        m_stream.expires_after(std::chrono::seconds(5));
        m_resolver.async_resolve(
            m_url.host, m_url.port,
            [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type r) {
                if (ec)
                    return self->finish(false);
                self->m_stream.async_connect(r, [self](beast::error_code ec2, auto) {
                    if (ec2)
                        return self->finish(false);
                    self->write();
                });
            });
    }

  private:
    void write() {
        http::async_write(
            m_stream, m_request, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec)
                    return self->finish(false);
                http::async_read(self->m_stream, self->m_buffer, self->m_response,
                                 [self](beast::error_code ec2, std::size_t) {
                                     if (ec2)
                                         return self->finish(false);
                                     self->finish(tokenAnswerConfirms(self->m_response.result_int(),
                                                                      self->m_response.body(),
                                                                      self->m_userId));
                                 });
            });
    }

    void finish(bool accepted) {
        beast::error_code ignored;
        // The error is dropped because the socket may never have been connected, for instance
        // after a failed resolve, and the verdict is already settled.
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        if (auto done = std::move(m_done))
            done(accepted);
    }

    tcp::resolver m_resolver;
    beast::tcp_stream m_stream;
    HttpUrl m_url;
    std::string m_userId;
    std::function<void(bool)> m_done;
    // Request, buffer and response are members because the asynchronous operations refer to them
    // until their handlers run.
    http::request<http::empty_body> m_request;
    beast::flat_buffer m_buffer;
    http::response<http::string_body> m_response;
};

} // namespace

void startTokenCheck(net::io_context& io, const HttpUrl& url, const std::string& token,
                     const std::string& userId, std::function<void(bool)> done) {
    // The temporary pointer ends with this statement; from then on the copy inside the pending
    // handler owns the object.
    std::make_shared<TokenCheck>(io.get_executor(), url, token, userId, std::move(done))->start();
}

} // namespace nexo::server
