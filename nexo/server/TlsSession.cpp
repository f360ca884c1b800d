// Beast file (about 35 s to compile): the TLS (wss://) transport of a session, Beast's WebSocket
// stream over its SSL stream. Beast does the framing, the pings and the idle timeout here.
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "nexo/protocol/WebSocketFrames.h"
#include "nexo/server/BeastHttpAnswer.h"
#include "nexo/server/IoThreads.h"
#include "nexo/server/Metrics.h"
#include "nexo/server/Sessions.h"

namespace nexo::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

class TlsSession final : public SessionCore {
  public:
    using Stream = ssl::stream<beast::tcp_stream>;

    TlsSession(ServerContext& server, AsioLoop& loop, Stream&& stream)
        : SessionCore(server, loop), m_ws(std::move(stream)) {}

    // The TLS handshake, then the HTTP upgrade request, then the accept.
    void start() override {
        beast::get_lowest_layer(m_ws).expires_after(std::chrono::seconds(10));
        m_ws.next_layer().async_handshake(ssl::stream_base::server, [self = shared()](beast::error_code ec) {
            if (ec)
                return self->onTransportClosed();
            self->readUpgrade();
        });
    }

  private:
    static constexpr std::size_t hardFrameCap = 1024 * 1024;

    std::shared_ptr<TlsSession> shared() { return std::static_pointer_cast<TlsSession>(shared_from_this()); }

    void readUpgrade() {
        m_parser.emplace();
        // The WebSocket port reads no request body at all: an upgrade carries none, and a plain
        // request is answered from its head.
        readRequest(m_ws.next_layer(), m_buffer, *m_parser, 0,
                    [self = shared()](beast::error_code ec, std::size_t) {
                        if (ec) {
                            if (auto refusal = refusalFor(ec, *self->m_parser))
                                return writeHttpAnswerTo(self->m_ws.next_layer(), *self->m_parser, *refusal,
                                                         [self] { self->onTransportClosed(); });
                            return self->onTransportClosed();
                        }
                        if (!websocket::is_upgrade(self->m_parser->get()))
                            return writeHttpAnswerTo(self->m_ws.next_layer(), *self->m_parser,
                                                     answerWebSocketPort(self->m_parser->get().target()),
                                                     [self] { self->onTransportClosed(); });
                        self->accept();
                    });
    }

    void accept() {
        beast::get_lowest_layer(m_ws).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(10);
        timeout.idle_timeout = std::chrono::milliseconds(m_server.settings.idleTimeoutMs);
        timeout.keep_alive_pings = true;
        m_ws.set_option(timeout);
        prepareAccept(m_ws);
        // Frames past limits::maxFrameBytes but under this hard cap are read whole and refused with
        // a close (1009) the client can still see; past the cap Beast drops the connection.
        m_ws.read_message_max(hardFrameCap);
        m_ws.binary(true);
        // Beast answers a close with the client's own code and takes 5000 and above for valid; a
        // code no peer may send must not be echoed (RFC 6455 section 7.4). Beast's own check turns
        // the other bad codes into a 1002; for these the connection is dropped unanswered.
        // Beast also answers pings itself; each still takes a token of the request rate, as on
        // the plain transport, and a flood of them closes the session like a flood of requests.
        // The close is posted: no write may begin inside Beast's read.
        m_ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::ping && !controlFrameWithinRate(Clock::now()) &&
                !m_pingFlood) {
                m_pingFlood = true;
                net::post(m_ws.get_executor(), [self = shared()] { self->closeForFlood(); });
            }
            if (kind == websocket::frame_type::close &&
                !ws::close_code::isValidFromPeer(m_ws.reason().code) &&
                m_ws.reason().code != websocket::close_code::none)
                abortNow();
        });
        m_ws.async_accept(m_parser->get(), [self = shared()](beast::error_code ec) {
            if (ec)
                return self->onTransportClosed();
            self->m_buffer.clear();
            self->read();
        });
    }

    void read() {
        m_ws.async_read(m_buffer, [self = shared()](beast::error_code ec, std::size_t) {
            if (ec == websocket::error::message_too_big) {
                // Beast has sent the close (1009); keep reading so the rest of the oversized
                // message is drained and the peer receives the close instead of a reset.
                self->m_server.metrics.protocolErrors.fetch_add(1, std::memory_order_relaxed);
                self->m_buffer.clear();
                return self->read();
            }
            if (ec)
                return self->onTransportClosed();
            const auto readAt = Clock::now();
            if (!self->m_ws.got_binary()) {
                self->m_buffer.clear();
                self->onTextFrame();
            } else {
                const auto data = self->m_buffer.cdata();
                self->onFrame(std::string_view(static_cast<const char*>(data.data()), data.size()), readAt);
                self->m_buffer.clear();
            }
            self->read();
        });
    }

    void writeNow(const std::vector<OutFramePtr>& frames, std::size_t bytes) override {
        m_writeBuffer.clear();
        m_writeBuffer.reserve(bytes);
        for (const auto& f : frames)
            m_writeBuffer += f->bytes;
        m_ws.async_write(net::buffer(m_writeBuffer), [self = shared()](beast::error_code ec, std::size_t) {
            if (ec)
                return self->onTransportClosed();
            self->onWriteDone();
        });
    }

    void closeNow(std::uint16_t code, const std::string& reason) override {
        m_ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason),
                         [self = shared()](beast::error_code) {
                             // The pending read ends with `closed`, which reports the end of the session.
                         });
    }

    void abortNow() override {
        beast::error_code ignored;
        beast::get_lowest_layer(m_ws).socket().close(ignored); // the pending read then reports the end
    }

    websocket::stream<Stream> m_ws;
    beast::flat_buffer m_buffer;
    std::optional<RequestParser> m_parser; // the upgrade request, until the handshake is done
    std::string m_writeBuffer;
    bool m_pingFlood = false; // its close is on its way
};

} // namespace

std::shared_ptr<SessionCore> makeTlsSession(ServerContext& server, AsioLoop& loop, ssl::context& tls,
                                            tcp::socket socket) {
    return std::make_shared<TlsSession>(server, loop,
                                        TlsSession::Stream(beast::tcp_stream(std::move(socket)), tls));
}

} // namespace nexo::server
