// The only file of the client with Boost.Asio and Beast: a WebSocket client connection per open(),
// run on a strand of a shared io_context. Frames queued while a write is in flight leave together
// in the next write (the server reads several messages from one frame).

#include "nexo/client/Transport.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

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
using tcp = net::ip::tcp;

namespace {

class IoThreads {
public:
    explicit IoThreads(int count) : m_work(net::make_work_guard(m_io)) {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] { m_io.run(); });
    }
    ~IoThreads() {
        m_work.reset();
        m_io.stop();
        for (auto& t : m_threads)
            t.join();
    }
    net::io_context& io() { return m_io; }

private:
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

    template <typename F> void call(F f) {
        std::lock_guard lock(mutex);
        if (alive) f(callbacks);
    }
};

struct Url {
    std::string host, port, path;
};

std::optional<Url> parseUrl(const std::string& url) {
    const std::string scheme = "ws://";
    if (url.rfind(scheme, 0) != 0) return std::nullopt;
    const auto rest = url.substr(scheme.size());
    const auto slash = rest.find('/');
    const auto authority = rest.substr(0, slash);
    Url u;
    u.path = slash == std::string::npos ? "/" : rest.substr(slash);
    const auto colon = authority.rfind(':');
    u.host = authority.substr(0, colon);
    u.port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
    if (u.host.empty()) return std::nullopt;
    return u;
}

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(net::io_context& io, std::shared_ptr<Sink> sink, TransportOptions options)
        : m_strand(net::make_strand(io)), m_resolver(m_strand), m_ws(m_strand), m_sink(std::move(sink)),
          m_options(options) {}

    void start(const std::string& url, std::string firstFrame) {
        net::post(m_strand, [self = shared_from_this(), url, firstFrame = std::move(firstFrame)]() mutable {
            auto parsed = parseUrl(url);
            if (!parsed) return self->finish("bad service address \"" + url + "\" (want ws://host:port/)");
            self->m_url = *parsed;
            if (!firstFrame.empty()) self->m_pending.push_back(std::move(firstFrame));
            beast::get_lowest_layer(self->m_ws).expires_after(std::chrono::milliseconds(self->m_options.connectTimeoutMs));
            self->m_resolver.async_resolve(self->m_url.host, self->m_url.port,
                                           [self](beast::error_code ec, tcp::resolver::results_type results) {
                                               if (ec) return self->finish("cannot resolve: " + ec.message());
                                               self->connect(results);
                                           });
        });
    }

    void send(std::string frame) {
        net::post(m_strand, [self = shared_from_this(), frame = std::move(frame)]() mutable {
            if (self->m_finished || self->m_closing) return;
            self->m_pending.push_back(std::move(frame));
            self->flush();
        });
    }

    void close() {
        net::post(m_strand, [self = shared_from_this()] {
            if (self->m_finished || self->m_closing) return;
            self->m_closing = true;
            if (!self->m_open) return self->abortNow("closed by the client");
            if (!self->m_writing) self->closeNow();
        });
    }

    void abort() {
        net::post(m_strand, [self = shared_from_this()] { self->abortNow("connection dropped by the client"); });
    }

private:
    void connect(const tcp::resolver::results_type& results) {
        beast::get_lowest_layer(m_ws).async_connect(results, [self = shared_from_this()](beast::error_code ec, auto) {
            if (ec) return self->finish("cannot connect: " + ec.message());
            beast::get_lowest_layer(self->m_ws).socket().set_option(tcp::no_delay(true));
            self->handshake();
        });
    }

    void handshake() {
        m_ws.read_message_max(m_options.maxFrameBytes);
        m_ws.binary(true);
        m_ws.async_handshake(m_url.host + ":" + m_url.port, m_url.path, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->finish("handshake failed: " + ec.message());
            beast::get_lowest_layer(self->m_ws).expires_never();
            websocket::stream_base::timeout timeout{};
            timeout.handshake_timeout = std::chrono::milliseconds(self->m_options.connectTimeoutMs);
            timeout.idle_timeout = std::chrono::milliseconds(self->m_options.idleTimeoutMs);
            timeout.keep_alive_pings = true;
            self->m_ws.set_option(timeout);
            self->m_open = true;
            if (self->m_closing) return self->closeNow();
            self->m_sink->call([](TransportCallbacks& c) {
                if (c.onOpen) c.onOpen();
            });
            self->read();
            self->flush();
        });
    }

    void read() {
        m_ws.async_read(m_buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                if (ec == websocket::error::closed) {
                    const auto& r = self->m_ws.reason();
                    return self->finish("closed by the service (" + std::to_string(r.code) + ")" +
                                        (r.reason.empty() ? "" : ": " + std::string(r.reason.data(), r.reason.size())));
                }
                return self->finish(self->m_closing ? "closed by the client" : "connection lost: " + ec.message());
            }
            auto data = self->m_buffer.cdata();
            std::string frame(static_cast<const char*>(data.data()), data.size());
            self->m_buffer.clear();
            self->m_sink->call([&](TransportCallbacks& c) {
                if (c.onFrame) c.onFrame(std::move(frame));
            });
            self->read();
        });
    }

    void flush() {
        if (!m_open || m_writing || m_finished) return;
        if (m_pending.empty()) {
            if (m_closing) closeNow();
            return;
        }
        m_writeBuffer.clear();
        for (auto& f : m_pending)
            m_writeBuffer += f;
        m_pending.clear();
        m_writing = true;
        m_ws.async_write(net::buffer(m_writeBuffer), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->m_writing = false;
            if (ec) return self->abortNow("write failed: " + ec.message());
            self->flush();
        });
    }

    void closeNow() {
        if (m_closeSent) return;
        m_closeSent = true;
        m_ws.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code ec) {
            if (ec) self->abortNow("closed by the client");
        });
    }

    void abortNow(const std::string& reason) {
        beast::error_code ignored;
        m_resolver.cancel();
        beast::get_lowest_layer(m_ws).socket().close(ignored);
        finish(reason);
    }

    void finish(const std::string& reason) {
        if (m_finished) return;
        m_finished = true;
        m_sink->call([&](TransportCallbacks& c) {
            if (c.onClosed) c.onClosed(reason);
        });
    }

    net::strand<net::io_context::executor_type> m_strand;
    tcp::resolver m_resolver;
    websocket::stream<beast::tcp_stream> m_ws;
    std::shared_ptr<Sink> m_sink;
    TransportOptions m_options;
    Url m_url;
    beast::flat_buffer m_buffer;
    std::deque<std::string> m_pending;
    std::string m_writeBuffer;
    bool m_open = false;
    bool m_writing = false;
    bool m_closing = false;
    bool m_closeSent = false;
    bool m_finished = false;
};

class WsTransport final : public Transport {
public:
    WsTransport(std::shared_ptr<IoThreads> threads, TransportCallbacks callbacks, TransportOptions options)
        : m_threads(std::move(threads)), m_sink(std::make_shared<Sink>()), m_options(options) {
        m_sink->callbacks = std::move(callbacks);
    }

    ~WsTransport() override {
        {
            std::lock_guard lock(m_sink->mutex);
            m_sink->alive = false;
        }
        if (m_connection) m_connection->abort();
        m_connection.reset();
    }

    void open(const std::string& url, std::string firstFrame) override {
        std::lock_guard lock(m_mutex);
        if (m_connection) m_connection->abort();
        m_connection = std::make_shared<Connection>(m_threads->io(), m_sink, m_options);
        m_connection->start(url, std::move(firstFrame));
    }

    void send(std::string frame) override {
        std::lock_guard lock(m_mutex);
        if (m_connection) m_connection->send(std::move(frame));
    }

    void close() override {
        std::lock_guard lock(m_mutex);
        if (m_connection) m_connection->close();
    }

    void abort() override {
        std::lock_guard lock(m_mutex);
        if (m_connection) m_connection->abort();
    }

private:
    std::shared_ptr<IoThreads> m_threads;
    std::shared_ptr<Sink> m_sink;
    TransportOptions m_options;
    std::mutex m_mutex;
    std::shared_ptr<Connection> m_connection;
};

class Pool final : public TransportPool {
public:
    explicit Pool(int threads) : m_threads(std::make_shared<IoThreads>(threads)) {}
    std::unique_ptr<Transport> make(TransportCallbacks callbacks, TransportOptions options) override {
        return std::make_unique<WsTransport>(m_threads, std::move(callbacks), options);
    }

private:
    std::shared_ptr<IoThreads> m_threads;
};

} // namespace

std::unique_ptr<Transport> makeTransport(TransportCallbacks callbacks, TransportOptions options) {
    return std::make_unique<WsTransport>(std::make_shared<IoThreads>(1), std::move(callbacks), options);
}

std::unique_ptr<TransportPool> makeTransportPool(int threads) { return std::make_unique<Pool>(threads); }

} // namespace nexo
