// The client's connection in a browser page (the web build): the page's WebSocket, through
// emscripten's WebSocket API, in place of Transport.cpp. Everything runs on the page's one thread:
// the browser calls back between frames, and the client's inbox hands the frames on in the next
// one, as it does for the I/O thread elsewhere.
//
// Limits: the browser sends and answers pings by itself and shows none of them, so idleTimeoutMs
// and firstPingAfterMs are not used here: a lost connection is the browser's close event, which may
// come later than the I/O thread's timeout would. caFile and localAddress have no meaning in a page
// (the browser checks wss:// certificates against its own authorities). Frames are sent as they are
// queued, one WebSocket message each; a received one larger than maxFrameBytes closes the
// connection.

#include <emscripten/eventloop.h>
#include <emscripten/websocket.h>

#include <string>

#include "nexo/client/Client.h"
#include "nexo/client/Transport.h"

namespace nexo {

namespace {

class BrowserTransport final : public Transport {
  public:
    BrowserTransport(TransportCallbacks callbacks, TransportOptions options)
        : m_callbacks(std::move(callbacks)), m_options(std::move(options)) {}
    ~BrowserTransport() override { drop(); }

    void open(const std::string& url, std::string firstFrame) override {
        if (m_socket > 0)
            end("replaced by a new connection", 1000);
        m_firstFrame = std::move(firstFrame);
        m_open = false;
        EmscriptenWebSocketCreateAttributes attributes;
        emscripten_websocket_init_create_attributes(&attributes);
        attributes.url = url.c_str();
        attributes.protocols = nullptr;
        EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
        if (socket <= 0) {
            report("the browser refused the WebSocket to " + url);
            return;
        }
        m_socket = socket;
        emscripten_websocket_set_onopen_callback(socket, this, &BrowserTransport::opened);
        emscripten_websocket_set_onmessage_callback(socket, this, &BrowserTransport::message);
        emscripten_websocket_set_onerror_callback(socket, this, &BrowserTransport::failed);
        emscripten_websocket_set_onclose_callback(socket, this, &BrowserTransport::closed);
        // The connect timeout; a connection that opens in time cancels it.
        m_timer =
            emscripten_set_timeout(&BrowserTransport::connectTimedOut, m_options.connectTimeoutMs, this);
    }

    void send(std::string frame) override {
        if (m_socket <= 0 || !m_open)
            return;
        emscripten_websocket_send_binary(m_socket, frame.data(), static_cast<std::uint32_t>(frame.size()));
    }

    void close() override {
        if (m_socket > 0)
            end("closed by the client", 1000);
    }

    // A page cannot drop a connection without its close frame; 4000 marks the abort for the server.
    void abort() override {
        if (m_socket > 0)
            end("connection aborted", 4000);
    }

  private:
    static EM_BOOL opened(int, const EmscriptenWebSocketOpenEvent* event, void* user) {
        auto* self = static_cast<BrowserTransport*>(user);
        if (event->socket != self->m_socket)
            return EM_TRUE;
        self->m_open = true;
        self->cancelTimer();
        if (!self->m_firstFrame.empty()) {
            std::string first = std::move(self->m_firstFrame);
            self->m_firstFrame.clear();
            self->send(std::move(first));
        }
        if (self->m_callbacks.onOpen)
            self->m_callbacks.onOpen();
        return EM_TRUE;
    }

    static EM_BOOL message(int, const EmscriptenWebSocketMessageEvent* event, void* user) {
        auto* self = static_cast<BrowserTransport*>(user);
        if (event->socket != self->m_socket)
            return EM_TRUE;
        if (event->numBytes > self->m_options.maxFrameBytes) {
            self->end("a frame of " + std::to_string(event->numBytes) + " bytes is past the limit", 1009);
            return EM_TRUE;
        }
        // Text messages carry a terminating zero in numBytes; the protocol sends binary ones.
        std::uint32_t size = event->isText && event->numBytes > 0 ? event->numBytes - 1 : event->numBytes;
        std::string frame(reinterpret_cast<const char*>(event->data), size);
        if (self->m_callbacks.onFrame)
            self->m_callbacks.onFrame(std::move(frame));
        return EM_TRUE;
    }

    static EM_BOOL failed(int, const EmscriptenWebSocketErrorEvent* event, void* user) {
        // The close event follows with the reason; nothing to add here.
        return EM_TRUE;
    }

    static EM_BOOL closed(int, const EmscriptenWebSocketCloseEvent* event, void* user) {
        auto* self = static_cast<BrowserTransport*>(user);
        if (event->socket != self->m_socket)
            return EM_TRUE;
        std::string reason = event->reason[0] ? std::string(event->reason) : "connection closed";
        self->drop();
        self->report(reason + " (code " + std::to_string(event->code) + ")");
        return EM_TRUE;
    }

    static void connectTimedOut(void* user) {
        auto* self = static_cast<BrowserTransport*>(user);
        self->m_timer = 0;
        if (self->m_socket > 0 && !self->m_open)
            self->end("connect timeout", 1000);
    }

    // Ends the connection now: the browser's own close event comes to no one.
    void end(const std::string& reason, unsigned short code) {
        if (m_socket > 0)
            emscripten_websocket_close(m_socket, code, nullptr);
        drop();
        report(reason);
    }

    void drop() {
        cancelTimer();
        if (m_socket > 0)
            emscripten_websocket_delete(m_socket);
        m_socket = 0;
        m_open = false;
    }

    void cancelTimer() {
        if (m_timer)
            emscripten_clear_timeout(m_timer);
        m_timer = 0;
    }

    void report(const std::string& reason) {
        if (m_callbacks.onClosed)
            m_callbacks.onClosed(reason);
    }

    TransportCallbacks m_callbacks;
    TransportOptions m_options;
    EMSCRIPTEN_WEBSOCKET_T m_socket = 0;
    bool m_open = false;
    std::string m_firstFrame;
    long m_timer = 0;
};

class BrowserPool final : public TransportPool {
  public:
    std::unique_ptr<Transport> make(TransportCallbacks callbacks, TransportOptions options) override {
        return std::make_unique<BrowserTransport>(std::move(callbacks), std::move(options));
    }
};

} // namespace

std::unique_ptr<Transport> makeTransport(TransportCallbacks callbacks, TransportOptions options) {
    return std::make_unique<BrowserTransport>(std::move(callbacks), std::move(options));
}

std::unique_ptr<TransportPool> makeTransportPool(int) {
    return std::make_unique<BrowserPool>();
}

TransportPool& ownThreadTransports() {
    static auto* pool = new BrowserPool;
    return *pool;
}

Client::Client(ClientSettings settings) : Client(std::move(settings), ownThreadTransports()) {}

} // namespace nexo
