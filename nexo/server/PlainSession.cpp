// Beast file (about 35 s to compile): the plain (ws://) transport of a session, the common case and
// the hot path. Beast reads the upgrade request and answers the handshake; after that the session
// frames messages itself on the bare socket (nexo/protocol/WebSocketFrames.h): one receive per
// readable socket with every frame in it handled, and one send per loop round for everything
// queued. Beast's layered operations and per-operation timers cost more user time per message
// than the protocol work itself.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cstring>
#include <optional>

#include "nexo/protocol/Limits.h"
#include "nexo/protocol/WebSocketFrames.h"
#include "nexo/server/BeastHttpAnswer.h"
#include "nexo/server/IoThreads.h"
#include "nexo/server/Keepalive.h"
#include "nexo/server/Sessions.h"

namespace nexo::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

class PlainSession final : public SessionCore {
  public:
    PlainSession(ServerContext& server, AsioLoop& loop, tcp::socket socket)
        : SessionCore(server, loop), m_handshake(std::in_place, beast::tcp_stream(std::move(socket))),
          m_reader(limits::maxFrameBytes), m_timer(loop.io().get_executor()),
          m_keepalive(std::chrono::milliseconds(server.settings.idleTimeoutMs)) {}

    void start() override {
        beast::get_lowest_layer(*m_handshake).expires_after(std::chrono::seconds(10));
        m_parser.emplace();
        // The WebSocket port reads no request body at all: an upgrade carries none, and a plain
        // request is answered from its head.
        readRequest(m_handshake->next_layer(), m_buffer, *m_parser, 0,
                    [self = shared()](beast::error_code ec, std::size_t) {
                        if (ec) {
                            if (auto refusal = refusalFor(ec, *self->m_parser))
                                return writeHttpAnswerTo(self->m_handshake->next_layer(), *self->m_parser,
                                                         *refusal, [self] { self->gone(); });
                            return self->gone();
                        }
                        if (!websocket::is_upgrade(self->m_parser->get()))
                            return writeHttpAnswerTo(self->m_handshake->next_layer(), *self->m_parser,
                                                     answerWebSocketPort(self->m_parser->get().target()),
                                                     [self] { self->gone(); });
                        self->accept();
                    });
    }

  private:
    static constexpr std::size_t readChunk = 2048;

    std::shared_ptr<PlainSession> shared() {
        return std::static_pointer_cast<PlainSession>(shared_from_this());
    }

    void accept() {
        beast::get_lowest_layer(*m_handshake).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(10);
        m_handshake->set_option(timeout);
        prepareAccept(*m_handshake);
        m_handshake->async_accept(m_parser->get(), [self = shared()](beast::error_code ec) {
            if (ec)
                return self->gone();
            self->takeOver();
        });
    }

    // The handshake is done: keep the socket and any bytes read past the upgrade request.
    void takeOver() {
        m_socket.emplace(beast::get_lowest_layer(*m_handshake).release_socket());
        m_socket->non_blocking(true);
        // The Beast stream is dropped once its own completion has returned.
        net::post(m_timer.get_executor(), [self = shared()] { self->m_handshake.reset(); });
        const auto early = m_buffer.cdata();
        std::memcpy(m_reader.writable(early.size()), early.data(), early.size());
        m_reader.commit(early.size());
        m_buffer = {};
        m_parser.reset();
        const auto now = Clock::now();
        m_keepalive.start(now);
        armTimer();
        handleIncoming(now);
        // The client's first messages may have arrived while no read was waiting, so the reactor
        // may have reported them already: the first read tries the socket at once.
        if (!m_dead)
            readSoon();
    }

    // ---- reading ----
    // Asio's read first tries the socket at once, which is right after a read that filled the
    // buffer but wasted here: a client's messages arrive one by one, so after each read the
    // socket is empty and that try was a second receive system call per message that found
    // nothing. So a read that left the socket empty waits for the reactor to report it readable,
    // then takes what is there; a read that filled the buffer goes round the loop again through
    // Asio's read (posted, so that other sockets get their turn).
    void readSoon() {
        char* into = m_reader.writable(readChunk);
        m_socket->async_read_some(net::buffer(into, readChunk),
                                  [self = shared()](beast::error_code ec, std::size_t n) {
                                      if (self->m_dead)
                                          return;
                                      if (ec)
                                          return self->gone();
                                      self->received(n);
                                  });
    }

    // Only once the socket was found empty by this thread's own receive: data that arrives after
    // it is reported by the reactor (edge-triggered) at its next wait, which comes after this.
    void readWhenReadable() {
        m_socket->async_wait(tcp::socket::wait_read, [self = shared()](beast::error_code ec) {
            if (self->m_dead)
                return;
            if (ec)
                return self->gone();
            char* into = self->m_reader.writable(readChunk);
            beast::error_code readError;
            const std::size_t n = self->m_socket->read_some(net::buffer(into, readChunk), readError);
            if (readError == net::error::would_block)
                return self->readWhenReadable();
            if (readError)
                return self->gone();
            self->received(n);
        });
    }

    void received(std::size_t n) {
        m_reader.commit(n);
        const auto now = Clock::now();
        m_keepalive.received(now);
        handleIncoming(now);
        if (m_dead || m_readerFailed)
            return;
        if (n == readChunk)
            readSoon();
        else
            readWhenReadable();
    }

    void handleIncoming(Clock::time_point readAt) {
        handleFrames(readAt);
        // The core has decided to close but its close may wait behind writes the peer does not
        // read: the closing deadline starts now all the same.
        if (isClosing() && !m_closingTimed && !m_dead) {
            m_closingTimed = true;
            m_keepalive.closeBegun(readAt);
            armTimer();
        }
    }

    void handleFrames(Clock::time_point readAt) {
        using Kind = ws::Incoming::Kind;
        while (!m_dead) {
            auto in = m_reader.next();
            if (!in || m_peerClosed)
                return; // after the client's close nothing of it counts
            switch (in->kind) {
            case Kind::Binary:
                onFrame(in->payload, readAt);
                break;
            case Kind::Text:
                onTextFrame();
                break;
            case Kind::TooBig:
                onMessageTooBig();
                break;
            case Kind::Ping:
                // Pings count against the request rate, and their pongs against the bytes that
                // may wait for this peer: a client that floods pings and never reads is closed,
                // not answered without end.
                if (admitControlFrame(readAt))
                    queueControl(ws::Opcode::Pong, in->payload);
                break;
            case Kind::Pong:
                break;
            case Kind::Close:
                return peerClosed(in->closeCode);
            case Kind::ProtocolError:
                m_readerFailed = true;
                onBadWebSocket(in->payload);
                return;
            }
        }
    }

    // The client began the closing handshake: answer it, then end the connection.
    void peerClosed(std::uint16_t code) {
        m_peerClosed = true;
        if (m_closeQueued)
            return finishClosing(); // our close was first; this is the answer
        m_closeQueued = true;
        m_keepalive.closeBegun(Clock::now());
        // An empty close is answered empty and a valid code with the same code; a code no peer may
        // send (0, 999, 1006, 1015, 5000, ...) is not echoed: it breaks the protocol (1002).
        if (code == ws::close_code::noStatus)
            ws::appendControlFrame(m_queue, ws::Opcode::Close, {});
        else if (ws::close_code::isValidFromPeer(code))
            ws::appendCloseFrame(m_queue, code, {});
        else
            ws::appendCloseFrame(m_queue, ws::close_code::protocolError, "invalid close code");
        m_finishWhenSent = true;
        send();
        if (!m_dead)
            armTimer();
    }

    // Both close frames are out: this side ends its half of the stream and reads (discarding)
    // until the client ends its half, then lets go of the socket. Closing a socket with unread
    // bytes would reset the connection, and a client might lose the close frame with it.
    void finishClosing() {
        beast::error_code ignored;
        m_socket->shutdown(tcp::socket::shutdown_send, ignored);
        m_keepalive.closeBegun(Clock::now());
        armTimer();
    }

    // ---- writing ----
    void writeNow(const std::vector<OutFramePtr>& frames, std::size_t bytes) override {
        if (m_closeQueued || m_dead)
            return; // the session is ending; nothing more leaves
        ws::appendFrameHeader(m_queue, ws::Opcode::Binary, bytes);
        for (const auto& f : frames)
            m_queue += f->bytes;
        m_dataQueued = true;
        send();
    }

    void closeNow(std::uint16_t code, const std::string& reason) override {
        if (m_closeQueued || m_dead)
            return;
        m_closeQueued = true;
        m_keepalive.closeBegun(Clock::now());
        ws::appendCloseFrame(m_queue, code, reason);
        send();
        armTimer();
    }

    void abortNow() override { gone(); }

    void queueControl(ws::Opcode opcode, std::string_view payload) {
        if (m_closeQueued || m_dead)
            return;
        if (outgoingWouldOverflow(m_queue.size() + m_inFlight.size() + payload.size() + 2))
            return dropSlowReader();
        ws::appendControlFrame(m_queue, opcode, payload);
        send();
    }

    // Writes what is queued: at once while the socket takes it (nearly always), the rest when
    // the socket can take more.
    void send() {
        if (m_sending || m_dead || m_queue.empty())
            return;
        m_inFlight.swap(m_queue);
        m_queue.clear();
        m_dataInFlight = m_dataQueued;
        m_dataQueued = false;
        beast::error_code ec;
        const std::size_t n = m_socket->write_some(net::buffer(m_inFlight), ec);
        if (ec && ec != net::error::would_block)
            return gone();
        if (n == m_inFlight.size())
            return sent();
        m_sending = true;
        net::async_write(*m_socket, net::buffer(m_inFlight.data() + n, m_inFlight.size() - n),
                         [self = shared()](beast::error_code ec2, std::size_t) {
                             self->m_sending = false;
                             if (self->m_dead)
                                 return;
                             if (ec2)
                                 return self->gone();
                             self->sent();
                         });
    }

    void sent() {
        m_inFlight.clear();
        if (m_dataInFlight) {
            m_dataInFlight = false;
            onWriteDone(); // may queue the next message
        }
        if (m_finishWhenSent && m_queue.empty() && !m_sending) {
            m_finishWhenSent = false;
            return finishClosing();
        }
        send();
    }

    // ---- idle and closing deadlines (Keepalive.h decides) ----
    void armTimer() {
        m_timer.expires_at(m_keepalive.nextDeadline());
        m_timer.async_wait([self = shared()](beast::error_code ec) {
            if (ec || self->m_dead)
                return;
            self->onTimer();
        });
    }

    void onTimer() {
        switch (m_keepalive.onTimer(Clock::now())) {
        case Keepalive::Action::Drop:
            return gone();
        case Keepalive::Action::Ping:
            queueControl(ws::Opcode::Ping, {});
            break;
        case Keepalive::Action::None:
            break;
        }
        armTimer();
    }

    // The end of the connection, whatever the cause; reported once.
    void gone() {
        if (m_dead)
            return;
        m_dead = true;
        beast::error_code ignored;
        m_timer.cancel();
        if (m_socket)
            m_socket->close(ignored);
        else if (m_handshake)
            beast::get_lowest_layer(*m_handshake).close();
        onTransportClosed();
    }

    std::optional<websocket::stream<beast::tcp_stream>> m_handshake;
    beast::flat_buffer m_buffer;
    std::optional<RequestParser> m_parser; // the upgrade request, until the handshake is done
    std::optional<tcp::socket> m_socket;
    ws::FrameReader m_reader;
    net::steady_timer m_timer;
    std::string m_queue;    // frames waiting for the socket
    std::string m_inFlight; // frames being written
    bool m_dataQueued = false;
    bool m_dataInFlight = false;
    bool m_sending = false;
    bool m_closeQueued = false;
    bool m_finishWhenSent = false; // the answer to the client's close: end the stream once it is out
    bool m_peerClosed = false;
    bool m_readerFailed = false;
    bool m_dead = false;
    bool m_closingTimed = false;
    Keepalive m_keepalive;
};

} // namespace

std::shared_ptr<SessionCore> makePlainSession(ServerContext& server, AsioLoop& loop, tcp::socket socket) {
    return std::make_shared<PlainSession>(server, loop, std::move(socket));
}

} // namespace nexo::server
