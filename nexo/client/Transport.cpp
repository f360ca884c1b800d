// The only file of the client with Boost.Asio and Beast: a WebSocket client connection per open(),
// run on a strand of a shared io_context, over TCP (ws://) or TLS (wss://, the server's certificate
// checked against the system's authorities or a given file, and its name against the host).
// Frames queued while a write is in flight leave together in the next write (the server reads
// several messages from one frame).

#include "nexo/client/Transport.h"

#include "nexo/client/Client.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace nexo {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

// Threads that all run one io_context. Transports hold it by shared_ptr, so the threads end with
// the last owner. The destructor joins them, so that owner must not be released on one of these
// threads.
class IoThreads {
  public:
    // The work guard keeps run() from returning while there is nothing to do, as before the first
    // open().
    explicit IoThreads(int count) : m_work(net::make_work_guard(m_io)) {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] { m_io.run(); });
    }
    ~IoThreads() {
        m_work.reset();
        // run() returns without working through the queue. Handlers still queued are destroyed
        // with m_io, which releases the connections they hold.
        m_io.stop();
        for (auto& t : m_threads)
            t.join();
    }
    net::io_context& io() { return m_io; }

  private:
    // Declared first, so it is destroyed last: the guard refers to it and the threads run it.
    net::io_context m_io;
    net::executor_work_guard<net::io_context::executor_type> m_work;
    std::vector<std::thread> m_threads;
};

// The callbacks of one Transport; cut off when the Transport is destroyed so no callback runs
// after its owner is gone.
struct Sink {
    std::mutex mutex;
    bool alive = true;
    TransportCallbacks callbacks;

    // The mutex stays locked while `f` runs, so a transport's callbacks never overlap, even those
    // of an old and a new connection on different threads. A callback may call send() or close(),
    // which only post, but must not destroy the Transport: its destructor takes this same mutex.
    template <typename F> void call(F f) {
        std::lock_guard lock(mutex);
        if (alive)
            f(callbacks);
    }
};

struct Url {
    bool tls = false;
    std::string host, port, path;
};

std::optional<Url> parseUrl(const std::string& url) {
    Url u;
    std::string rest;
    if (url.rfind("ws://", 0) == 0) {
        rest = url.substr(5);
    } else if (url.rfind("wss://", 0) == 0) {
        u.tls = true;
        rest = url.substr(6);
    } else {
        return std::nullopt;
    }
    const auto slash = rest.find('/');
    const auto authority = rest.substr(0, slash);
    u.path = slash == std::string::npos ? "/" : rest.substr(slash);
    const auto colon = authority.rfind(':');
    u.host = authority.substr(0, colon);
    u.port = colon == std::string::npos ? (u.tls ? "443" : "80") : authority.substr(colon + 1);
    if (u.host.empty() || u.port.empty())
        return std::nullopt;
    return u;
}

// The TLS settings of wss:// connections: peers are verified, against `caFile` when one is given.
std::shared_ptr<ssl::context> makeTlsContext(const std::string& caFile, std::string& problem) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    beast::error_code ec;
    // This covers the certificate chain only. The host name differs per connection, so
    // tlsHandshake() adds that check.
    context->set_verify_mode(ssl::verify_peer, ec);
    if (!ec) {
        if (caFile.empty())
            context->set_default_verify_paths(ec);
        else
            context->load_verify_file(caFile, ec);
    }
    // Each step above runs only if the one before it succeeded, so `ec` holds the first failure.
    // The caller gets null and the text in `problem`.
    if (ec) {
        problem = "cannot load the certificate authorities" +
                  (caFile.empty() ? "" : " in \"" + caFile + "\"") + ": " + ec.message();
        return nullptr;
    }
    return context;
}

// Lets WsTransport hold a plain or a TLS connection through one pointer, since the two are
// different template instances.
class ConnectionBase {
  public:
    virtual ~ConnectionBase() = default;
    virtual void start(const std::string& url, std::string firstFrame) = 0;
    virtual void send(std::string frame) = 0;
    virtual void close() = 0;
    virtual void abort() = 0;
};

// One connection from resolving to its single onClosed; it is not reused. The public functions
// only post to the strand, and every handler runs there, so the fields below need no lock. Each
// handler holds a shared_ptr to the connection, which keeps it alive after WsTransport has let go
// of it.
template <bool Tls>
class Connection final : public ConnectionBase, public std::enable_shared_from_this<Connection<Tls>> {
    using Layer = std::conditional_t<Tls, ssl::stream<beast::tcp_stream>, beast::tcp_stream>;
    using Strand = net::strand<net::io_context::executor_type>;

  public:
    Connection(net::io_context& io, std::shared_ptr<Sink> sink, TransportOptions options,
               std::shared_ptr<ssl::context> tls)
        : m_strand(net::make_strand(io)), m_resolver(m_strand), m_tls(std::move(tls)),
          m_ws(makeStream(m_strand, m_tls)), m_sink(std::move(sink)), m_options(options) {}

    void start(const std::string& url, std::string firstFrame) override {
        net::post(m_strand, [self = shared(), url, firstFrame = std::move(firstFrame)]() mutable {
            auto parsed = parseUrl(url);
            if (!parsed)
                return self->finish("bad service address \"" + url +
                                    "\" (want ws://host:port/ or wss://host:port/)");
            self->m_url = *parsed;
            // Queued ahead of anything from send(), whose handlers are posted later, so it leaves
            // first once flush() runs after the handshake. An empty one is skipped, as it would
            // otherwise cause an empty message.
            if (!firstFrame.empty())
                self->m_pending.push_back(std::move(firstFrame));
            // One deadline for the TCP connect, the TLS handshake and the WebSocket handshake
            // together: nothing renews it between them. The name lookup is not a stream operation,
            // so it is not cut off, but the time it takes counts.
            beast::get_lowest_layer(self->m_ws)
                .expires_after(std::chrono::milliseconds(self->m_options.connectTimeoutMs));
            self->m_resolver.async_resolve(self->m_url.host, self->m_url.port,
                                           [self](beast::error_code ec, tcp::resolver::results_type results) {
                                               if (ec)
                                                   return self->finish("cannot resolve: " + ec.message());
                                               self->connect(results);
                                           });
        });
    }

    void send(std::string frame) override {
        net::post(m_strand, [self = shared(), frame = std::move(frame)]() mutable {
            if (self->m_finished || self->m_closing)
                return;
            // Before the handshake is done flush() returns at once, and the frame waits in the
            // queue.
            self->m_pending.push_back(std::move(frame));
            self->flush();
        });
    }

    void close() override {
        net::post(m_strand, [self = shared()] {
            if (self->m_finished || self->m_closing)
                return;
            self->m_closing = true;
            // No close frame can be sent before the WebSocket handshake, so the attempt is dropped
            // and frames still queued are lost.
            if (!self->m_open)
                return self->abortNow("closed by the client");
            // With a write in flight nothing is done here: its completion calls flush(), which
            // sends what is still queued and then the close frame.
            if (!self->m_writing)
                self->closeNow();
        });
    }

    void abort() override {
        net::post(m_strand, [self = shared()] { self->abortNow("connection dropped by the client"); });
    }

  private:
    static websocket::stream<Layer> makeStream(Strand& strand, const std::shared_ptr<ssl::context>& tls) {
        if constexpr (Tls)
            return websocket::stream<Layer>(strand, *tls);
        else
            return websocket::stream<Layer>(strand);
    }

    std::shared_ptr<Connection> shared() { return this->shared_from_this(); }

    void connect(const tcp::resolver::results_type& results) {
        if (!m_options.localAddress.empty())
            return connectFrom(*results.begin());
        // Given the whole result list, Beast tries the addresses in turn until one connects.
        beast::get_lowest_layer(m_ws).async_connect(
            results, [self = shared()](beast::error_code ec, auto) { self->connected(ec); });
    }

    // With a local address the socket is bound before it connects, so only the first address the
    // name resolved to is tried (a range connect would reopen the socket and lose the binding).
    void connectFrom(const tcp::endpoint& to) {
        beast::error_code ec;
        const auto from = net::ip::make_address(m_options.localAddress, ec);
        if (ec)
            return finish("bad local address \"" + m_options.localAddress + "\"");
        auto& socket = beast::get_lowest_layer(m_ws).socket();
        // The socket takes the family of the destination, so a local address of the other family
        // fails at bind and is reported below. Port 0 lets the system pick the port.
        socket.open(to.protocol(), ec);
        if (!ec)
            socket.bind(tcp::endpoint(from, 0), ec);
        if (ec)
            return finish("cannot bind " + m_options.localAddress + ": " + ec.message());
        beast::get_lowest_layer(m_ws).async_connect(
            to, [self = shared()](beast::error_code ec) { self->connected(ec); });
    }

    void connected(beast::error_code ec) {
        if (ec)
            return finish("cannot connect: " + ec.message());
        // Turns off Nagle's algorithm, so a small frame is not held back while earlier data awaits
        // its acknowledgement.
        beast::get_lowest_layer(m_ws).socket().set_option(tcp::no_delay(true));
        if constexpr (Tls)
            tlsHandshake();
        else
            handshake();
    }

    // Names the host (SNI) and checks the certificate against it, then the TLS handshake.
    void tlsHandshake() {
        auto& tls = m_ws.next_layer();
        // Must come before the handshake, because the name travels in the client's first TLS
        // message.
        if (!SSL_set_tlsext_host_name(tls.native_handle(), m_url.host.c_str()))
            return finish("TLS: cannot use the host name \"" + m_url.host + "\"");
        tls.set_verify_callback(ssl::host_name_verification(m_url.host));
        tls.async_handshake(ssl::stream_base::client, [self = shared()](beast::error_code ec) {
            if (ec)
                return self->finish("TLS handshake failed: " + ec.message());
            self->handshake();
        });
    }

    void handshake() {
        // A longer incoming message makes the read fail, which ends the connection through read().
        m_ws.read_message_max(m_options.maxFrameBytes);
        m_ws.binary(true);
        m_ws.async_handshake(
            m_url.host + ":" + m_url.port, m_url.path, [self = shared()](beast::error_code ec) {
                if (ec)
                    return self->finish("handshake failed: " + ec.message());
                // From here the WebSocket stream keeps its own timeouts. The deadline set in
                // start() would otherwise still cut the connection.
                beast::get_lowest_layer(self->m_ws).expires_never();
                websocket::stream_base::timeout timeout{};
                timeout.handshake_timeout = std::chrono::milliseconds(self->m_options.connectTimeoutMs);
                // A phased keepalive has a timer of its own; Beast's would end an idle connection.
                // (The option's fields start at zero, which is a timeout of zero, not none.)
                const bool phased = self->m_options.firstPingAfterMs >= 0;
                timeout.idle_timeout = phased ? websocket::stream_base::none()
                                              : std::chrono::milliseconds(self->m_options.idleTimeoutMs);
                timeout.keep_alive_pings = !phased;
                self->m_ws.set_option(timeout);
                if (phased)
                    self->startPhasedKeepalive();
                self->m_open = true;
                if (self->m_closing)
                    return self->closeNow();
                // onOpen comes before the first read starts, so the owner sees it ahead of any
                // frame. The flush below then sends the first frame and whatever was queued during
                // the handshake.
                self->m_sink->call([](TransportCallbacks& c) {
                    if (c.onOpen)
                        c.onOpen();
                });
                self->read();
                self->flush();
            });
    }

    void read() {
        // One read is pending at a time, and the next starts after onFrame returns, so frames
        // arrive in order and a slow callback delays the following ones. The pending read is also
        // what makes Beast handle pings, pongs and close frames.
        m_ws.async_read(m_buffer, [self = shared()](beast::error_code ec, std::size_t) {
            if (ec) {
                // This error means that a close frame came, so its code and text are available.
                // Other errors carry only their own message.
                if (ec == websocket::error::closed) {
                    const auto& r = self->m_ws.reason();
                    return self->finish(
                        "closed by the service (" + std::to_string(r.code) + ")" +
                        (r.reason.empty() ? "" : ": " + std::string(r.reason.data(), r.reason.size())));
                }
                return self->finish(self->m_closing ? "closed by the client"
                                                    : "connection lost: " + ec.message());
            }
            self->m_heard = true;
            // A flat_buffer is contiguous, so the message can be copied in one piece. It must be
            // emptied afterwards, or the next message would be appended to this one.
            auto data = self->m_buffer.cdata();
            std::string frame(static_cast<const char*>(data.data()), data.size());
            self->m_buffer.clear();
            self->m_sink->call([&](TransportCallbacks& c) {
                if (c.onFrame)
                    c.onFrame(std::move(frame));
            });
            self->read();
        });
    }

    // Sends everything queued as one message, then calls itself through the write's completion
    // until the queue is empty. Beast allows one write at a time, which m_writing ensures. Frames
    // of 10, 20 and 30 bytes queued during a write leave as one message of 60.
    void flush() {
        if (!m_open || m_writing || m_finished)
            return;
        if (m_pending.empty()) {
            // The close frame goes out only once the queue is empty, so frames accepted before
            // close() are sent ahead of it.
            if (m_closing)
                closeNow();
            return;
        }
        m_writeBuffer.clear();
        for (auto& f : m_pending)
            m_writeBuffer += f;
        m_pending.clear();
        m_writing = true;
        // async_write does not copy the data, so m_writeBuffer must stay unchanged until the
        // handler runs.
        m_ws.async_write(net::buffer(m_writeBuffer), [self = shared()](beast::error_code ec, std::size_t) {
            self->m_writing = false;
            if (ec)
                return self->abortNow("write failed: " + ec.message());
            self->flush();
        });
    }

    // Beast's own keepalive timer restarts at every read, so its pings keep the phase of the last
    // message read; this one keeps the phase it was given. The rule is Beast's all the same: a
    // ping every half idle time, and the connection is lost when nothing at all (data, a ping or a
    // pong) came in the half period after the last ping.
    void startPhasedKeepalive() {
        // Captures a plain `this`: m_ws belongs to this object, so a shared_ptr stored in it would
        // keep the connection alive forever.
        m_ws.control_callback([this](websocket::frame_type, beast::string_view) { m_heard = true; });
        armKeepalive(std::chrono::milliseconds(m_options.firstPingAfterMs));
    }

    void armKeepalive(std::chrono::milliseconds after) {
        m_keepaliveTimer.expires_after(after);
        m_keepaliveTimer.async_wait([self = shared()](beast::error_code ec) {
            if (!ec && !self->m_finished)
                self->onKeepalive();
        });
    }

    void onKeepalive() {
        if (m_closeSent)
            return; // the closing handshake has a deadline of its own
        // With a first ping after 1200 ms and an idle time of 10000 ms, ticks come at 1200, 6200
        // and 11200. If nothing is read after the ping at 6200, the tick at 11200 ends the
        // connection. The first tick cannot fail, as no ping has gone out yet.
        if (m_pinged && !m_heard)
            return abortNow("connection lost: no answer to a keepalive ping");
        m_heard = false;
        m_pinged = true;
        // Beast allows one outstanding ping, so a tick skips its own while the last is still being
        // written.
        if (!m_pingInFlight) {
            m_pingInFlight = true;
            m_ws.async_ping({}, [self = shared()](beast::error_code) { self->m_pingInFlight = false; });
        }
        // At least 1 ms, so a very small idle time does not make the timer fire without pause.
        armKeepalive(std::chrono::milliseconds(std::max(1, m_options.idleTimeoutMs / 2)));
    }

    // Starts the closing handshake once; m_closeSent guards against a second call. Success reports
    // nothing here, because the pending read ends with the handshake and calls finish().
    void closeNow() {
        if (m_closeSent)
            return;
        m_closeSent = true;
        m_ws.async_close(websocket::close_code::normal, [self = shared()](beast::error_code ec) {
            if (ec)
                self->abortNow("closed by the client");
        });
    }

    // Closing the socket makes the outstanding operations fail. Their handlers may call finish()
    // too, but the reason given here has already been reported.
    void abortNow(const std::string& reason) {
        beast::error_code ignored;
        m_resolver.cancel();
        beast::get_lowest_layer(m_ws).socket().close(ignored);
        finish(reason);
    }

    // Every ending comes through here, and only the first reports, which is what makes onClosed
    // come once with the original reason.
    void finish(const std::string& reason) {
        if (m_finished)
            return;
        m_finished = true;
        // A waiting timer holds a shared_ptr to the connection and would keep it alive until the
        // next tick.
        m_keepaliveTimer.cancel();
        m_sink->call([&](TransportCallbacks& c) {
            if (c.onClosed)
                c.onClosed(reason);
        });
    }

    // The declaration order is the construction order: the resolver and the stream need the
    // strand, and makeStream() reads m_tls, so m_ws must come after both.
    Strand m_strand;
    tcp::resolver m_resolver;
    std::shared_ptr<ssl::context> m_tls; // wss:// only
    websocket::stream<Layer> m_ws;
    std::shared_ptr<Sink> m_sink;
    TransportOptions m_options;
    Url m_url;
    beast::flat_buffer m_buffer;
    // Frames not yet handed to a write; flush() empties it.
    std::deque<std::string> m_pending;
    std::string m_writeBuffer;
    bool m_open = false;
    bool m_writing = false;
    // Set by close(): new frames are refused from then on, while those queued still leave if the
    // connection is open.
    bool m_closing = false;
    bool m_closeSent = false;
    bool m_finished = false;
    // The phased keepalive (TransportOptions::firstPingAfterMs) only.
    net::steady_timer m_keepaliveTimer{m_strand};
    bool m_heard = false;  // something was read since the last ping
    bool m_pinged = false; // a ping has gone out
    bool m_pingInFlight = false;
};

class WsTransport final : public Transport {
  public:
    WsTransport(std::shared_ptr<IoThreads> threads, TransportCallbacks callbacks, TransportOptions options)
        : m_threads(std::move(threads)), m_sink(std::make_shared<Sink>()), m_options(options) {
        m_sink->callbacks = std::move(callbacks);
    }

    // Taking the mutex waits for a callback that is running; after that none can start. The
    // connection is then aborted, and its own handlers keep it alive until they are done.
    ~WsTransport() override {
        {
            std::lock_guard lock(m_sink->mutex);
            m_sink->alive = false;
        }
        if (m_connection)
            m_connection->abort();
        m_connection.reset();
    }

    void open(const std::string& url, std::string firstFrame) override {
        std::lock_guard lock(m_mutex);
        // The old connection still reports its onClosed through the shared sink, unless it already
        // has. The owner must expect that call after asking for a new connection.
        if (m_connection)
            m_connection->abort();
        m_connection.reset();
        if (url.rfind("wss://", 0) == 0) {
            std::string problem;
            // A failed load leaves m_tls null, so the next open() tries again.
            if (!m_tls)
                m_tls = makeTlsContext(m_options.caFile, problem);
            if (!m_tls)
                return failNow(problem);
            m_connection = std::make_shared<Connection<true>>(m_threads->io(), m_sink, m_options, m_tls);
        } else {
            // Takes every other address as well; start() rejects a malformed one on the strand and
            // reports it through onClosed.
            m_connection = std::make_shared<Connection<false>>(m_threads->io(), m_sink, m_options, nullptr);
        }
        m_connection->start(url, std::move(firstFrame));
    }

    void send(std::string frame) override {
        std::lock_guard lock(m_mutex);
        if (m_connection)
            m_connection->send(std::move(frame));
    }

    void close() override {
        std::lock_guard lock(m_mutex);
        if (m_connection)
            m_connection->close();
    }

    void abort() override {
        std::lock_guard lock(m_mutex);
        if (m_connection)
            m_connection->abort();
    }

  private:
    // Reports a connection that could not even start, on the I/O thread like every other close.
    void failNow(const std::string& reason) {
        // Posted rather than called directly because open() holds m_mutex: a callback that called
        // send() or close() would lock it a second time.
        net::post(m_threads->io(), [sink = m_sink, reason] {
            sink->call([&](TransportCallbacks& c) {
                if (c.onClosed)
                    c.onClosed(reason);
            });
        });
    }

    std::shared_ptr<IoThreads> m_threads;
    std::shared_ptr<Sink> m_sink;
    TransportOptions m_options;
    std::shared_ptr<ssl::context> m_tls; // made at the first wss:// open, kept for reconnects
    // Guards m_connection and m_tls, as open() may replace them while another thread sends.
    std::mutex m_mutex;
    std::shared_ptr<ConnectionBase> m_connection;
};

// Each transport takes a share of the threads, so they outlive the pool itself while any transport
// remains.
class Pool final : public TransportPool {
  public:
    explicit Pool(int threads) : m_threads(std::make_shared<IoThreads>(threads)) {}
    std::unique_ptr<Transport> make(TransportCallbacks callbacks, TransportOptions options) override {
        return std::make_unique<WsTransport>(m_threads, std::move(callbacks), options);
    }

  private:
    std::shared_ptr<IoThreads> m_threads;
};

// A transport on an I/O thread of its own for each make().
class OwnThreadPool final : public TransportPool {
  public:
    std::unique_ptr<Transport> make(TransportCallbacks callbacks, TransportOptions options) override {
        return makeTransport(std::move(callbacks), options);
    }
};

} // namespace

// A thread set of its own, with one thread, which ends when the transport is destroyed.
std::unique_ptr<Transport> makeTransport(TransportCallbacks callbacks, TransportOptions options) {
    return std::make_unique<WsTransport>(std::make_shared<IoThreads>(1), std::move(callbacks), options);
}

std::unique_ptr<TransportPool> makeTransportPool(int threads) {
    return std::make_unique<Pool>(threads);
}

TransportPool& ownThreadTransports() {
    // Stateless, so never destroyed: a client may outlive every static.
    static auto* pool = new OwnThreadPool;
    return *pool;
}

// Here, beside the transport it makes, rather than in Client.cpp: a program whose clients are all
// made on a pool of its own (tests on a network in memory) then links none of this file.
Client::Client(ClientSettings settings) : Client(std::move(settings), ownThreadTransports()) {}

} // namespace nexo
