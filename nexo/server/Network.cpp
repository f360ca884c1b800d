// The only file of the server that sees Boost.Asio and Beast: the listener, the sessions (plain
// and TLS), the room hosts with their loops and timers, the HTTP port and the social token check.
// Everything else of the server is plain C++ so that it compiles in seconds, not half a minute.
//
// Threads: one event loop (io_context) per I/O thread, each run by that thread alone. A session
// and the rooms it creates live on one loop; work for another loop is posted to it.
//
// Index: log | room host | social token check | session core | session I/O (TLS, plain) | HTTP port |
// listener | server | embedded server.

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>

#include "nexo/protocol/Codec.h"
#include "nexo/protocol/Limits.h"
#include "nexo/protocol/WebSocketFrames.h"
#include "nexo/server/Directory.h"
#include "nexo/server/Metrics.h"
#include "nexo/server/Room.h"
#include "nexo/server/Server.h"

namespace nexo::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

// ---- log ------------------------------------------------------------------------------------
namespace {

std::mutex s_logMutex;
std::function<void(std::string_view)> s_logSink;

void logLine(const std::string& line) {
    std::lock_guard lock(s_logMutex);
    if (s_logSink)
        s_logSink(line);
    else
        std::cerr << "nexo-server: " << line << std::endl;
}

} // namespace

void setServerLogSink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(s_logMutex);
    s_logSink = std::move(sink);
}

// ---- room host ------------------------------------------------------------------------------
// A room with the event loop all its changes run on and the timer of its time-to-live deadlines.
// Each loop is run by exactly one thread, so the loop itself serialises a room's work (no strand).
class RoomHost : public std::enable_shared_from_this<RoomHost> {
  public:
    RoomHost(net::io_context& io, std::string name, RoomOptions options, Directory& directory,
             Metrics& metrics)
        : m_executor(io.get_executor()), m_timer(m_executor),
          m_room(std::move(name), std::move(options), Clock::now(), directory, metrics) {}

    Clock::time_point epoch() const { return m_room.epoch(); }

    // Runs `work` on the room's loop, then re-arms the deadline timer. Dispatch, not post: on the
    // room's own thread the work runs at once, which saves a trip through the scheduler for every
    // request (always the case with one I/O thread).
    template <typename Work> void run(Work work) {
        net::dispatch(m_executor, [self = shared_from_this(), work = std::move(work)]() mutable {
            work(self->m_room);
            self->rearm();
        });
    }

    void shutdown() {
        net::post(m_executor, [self = shared_from_this()] {
            self->m_timer.cancel();
            self->m_room.shutdown();
        });
    }

    const void* key() const { return &m_room; }

  private:
    void rearm() {
        auto next = m_room.nextDeadline();
        if (!next || (m_armed && *next == m_armedFor))
            return;
        m_armed = true;
        m_armedFor = *next;
        m_timer.expires_at(*next);
        m_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec)
                return;
            self->m_armed = false;
            self->m_room.expire(Clock::now());
            self->rearm();
        });
    }

    net::io_context::executor_type m_executor;
    net::basic_waitable_timer<Clock, net::wait_traits<Clock>, net::io_context::executor_type> m_timer;
    Room m_room;
    bool m_armed = false;
    Clock::time_point m_armedFor{};
};

// ---- social token check ---------------------------------------------------------------------
namespace {

std::string urlEncode(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

struct HttpUrl {
    std::string host, port, target;
};

std::optional<HttpUrl> parseHttpUrl(const std::string& url) {
    const std::string scheme = "http://";
    if (url.rfind(scheme, 0) != 0)
        return std::nullopt;
    const auto rest = url.substr(scheme.size());
    const auto slash = rest.find('/');
    const auto authority = rest.substr(0, slash);
    HttpUrl u;
    u.target = slash == std::string::npos ? "/" : rest.substr(slash);
    const auto colon = authority.rfind(':');
    u.host = authority.substr(0, colon);
    u.port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
    if (u.host.empty())
        return std::nullopt;
    return u;
}

// Asks the verification address about a token; calls done(true) only when the answer names the
// same user id. Any failure, timeout or mismatch is a refusal.
class TokenCheck : public std::enable_shared_from_this<TokenCheck> {
  public:
    TokenCheck(net::any_io_executor ex, HttpUrl url, std::string token, std::string userId,
               std::function<void(bool)> done)
        : m_resolver(ex), m_stream(ex), m_url(std::move(url)), m_userId(std::move(userId)),
          m_done(std::move(done)) {
        m_request.method(http::verb::get);
        m_request.target(m_url.target + urlEncode(token));
        m_request.set(http::field::host, m_url.host);
        m_request.set(http::field::user_agent, "nexo-server");
    }

    void start() {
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
                                     if (ec2 || self->m_response.result() != http::status::ok)
                                         return self->finish(false);
                                     auto body =
                                         nlohmann::json::parse(self->m_response.body(), nullptr, false);
                                     const bool same = body.is_object() && body.contains("id") &&
                                                       body["id"].is_string() && body["id"] == self->m_userId;
                                     self->finish(same);
                                 });
            });
    }

    void finish(bool accepted) {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        if (auto done = std::move(m_done))
            done(accepted);
    }

    tcp::resolver m_resolver;
    beast::tcp_stream m_stream;
    HttpUrl m_url;
    std::string m_userId;
    std::function<void(bool)> m_done;
    http::request<http::empty_body> m_request;
    beast::flat_buffer m_buffer;
    http::response<http::string_body> m_response;
};

} // namespace

// ---- session core ---------------------------------------------------------------------------
// What a server needs to reach from a session; implemented by Server::Impl.
struct ServerContext {
    ServerContext(const ServerSettings& s, Directory& d, Metrics& m)
        : settings(s), directory(d), metrics(m) {}
    const ServerSettings& settings;
    Directory& directory;
    Metrics& metrics;
    std::mutex sessionsMutex;
    std::unordered_set<std::shared_ptr<class SessionCore>> sessions;
    std::atomic<std::uint64_t> nextPeerId{0};
    std::atomic<bool> stopping{false};
};

// The protocol state of one connection: the handshake stage, the room it is in, the rate
// bucket. The transport (plain or TLS) derives from it and does the reading and writing.
class SessionCore : public Peer, public std::enable_shared_from_this<SessionCore> {
  public:
    SessionCore(ServerContext& server, net::io_context& loop)
        : m_server(server), m_loop(loop), m_peerId(++server.nextPeerId), m_epoch(Clock::now()),
          m_tokens(server.settings.requestBurst), m_lastRefill(m_epoch) {}

    std::uint64_t peerId() const override { return m_peerId; }

    // Dispatched like RoomHost::run; the write itself is still deferred to the end of the round.
    void send(OutFramePtr frame) override {
        net::dispatch(executor(), [self = shared_from_this(), frame = std::move(frame)]() mutable {
            self->enqueue(std::move(frame));
        });
    }

    void detached(const void* room) override {
        net::post(executor(), [self = shared_from_this(), room] {
            if (self->m_room && self->m_room->key() == room)
                self->m_room.reset();
        });
    }

    // Closes for a server shutdown.
    void goAway() {
        net::post(executor(), [self = shared_from_this()] {
            self->closeWith(ErrorCode::ShuttingDown, "server shutting down",
                            websocket::close_code::going_away);
        });
    }

  protected:
    virtual net::any_io_executor executor() = 0;
    // Sends `frames` (`bytes` in all) as one WebSocket message; at most one is in flight.
    virtual void writeNow(const std::vector<OutFramePtr>& frames, std::size_t bytes) = 0;
    virtual void closeNow(websocket::close_reason reason) = 0;
    virtual void abortNow() = 0; // drops the connection at once, nothing more sent

    // Called by the transport for each complete binary message.
    void onFrame(std::string_view frame, Clock::time_point readAt) {
        if (m_closing)
            return;
        auto requests = decodeRequests(frame);
        if (!requests.ok()) {
            const auto& e = requests.error();
            const bool tooBig = frame.size() > limits::maxFrameBytes;
            return closeWith(e.code, e.message,
                             tooBig ? websocket::close_code::too_big : websocket::close_code::policy_error);
        }
        m_server.metrics.messagesIn.fetch_add(requests->size(), std::memory_order_relaxed);
        for (auto& request : requests.value()) {
            if (!takeToken(readAt))
                return closeWith(ErrorCode::Flood, "more requests per second than allowed",
                                 websocket::close_code::policy_error);
            handle(request, readAt);
            if (m_closing)
                return;
        }
    }

    void onTextFrame() {
        closeWith(ErrorCode::BadFrame, "text frames are not used", websocket::close_code::bad_payload);
    }
    void onMessageTooBig() {
        closeWith(ErrorCode::TooLarge, "frame too large", websocket::close_code::too_big);
    }
    void onBadWebSocket(std::string_view why) {
        closeWith(ErrorCode::BadFrame, "websocket: " + std::string(why),
                  websocket::close_code::protocol_error);
    }

    // Called once by the transport when the connection is over, for whatever reason.
    void onTransportClosed() {
        if (m_closed)
            return;
        m_closed = true;
        m_server.metrics.connections.fetch_sub(1, std::memory_order_relaxed);
        if (auto room = std::move(m_room)) {
            const auto id = m_peerId;
            room->run([id](Room& r) { r.connectionLost(id, Clock::now()); });
        }
        if (m_server.settings.logConnections)
            logLine("session " + std::to_string(m_peerId) + " closed");
        std::lock_guard lock(m_server.sessionsMutex);
        m_server.sessions.erase(shared_from_this());
    }

    void onWriteDone() {
        const auto now = Clock::now();
        for (const auto& f : m_inFlight)
            if (f->isNotification)
                m_server.metrics.observeLatency(now - f->origin);
        m_server.metrics.messagesOut.fetch_add(m_inFlight.size(), std::memory_order_relaxed);
        m_server.metrics.framesOut.fetch_add(1, std::memory_order_relaxed);
        m_inFlight.clear();
        m_writing = false;
        flush();
    }

    ServerContext& m_server;
    net::io_context& m_loop; // the event loop this session (and the rooms it creates) run on

  private:
    // ---- outgoing: frames queued during one loop round leave in one WebSocket message ----
    void enqueue(OutFramePtr frame) {
        if (m_closed || m_closeSent || m_dropping)
            return;
        m_pendingBytes += frame->bytes.size();
        m_pending.push_back(std::move(frame));
        if (m_pendingBytes > m_server.settings.maxOutgoingBytes) {
            // A reader this far behind would never read a closing handshake either: it is
            // dropped at once, and what it has not read is let go.
            m_pending.clear();
            m_pendingBytes = 0;
            m_dropping = true;
            m_server.metrics.protocolErrors.fetch_add(1, std::memory_order_relaxed);
            if (m_server.settings.logConnections)
                logLine("session " + std::to_string(m_peerId) + " dropped: reading too slowly");
            // Posted: this runs inside a room's broadcast, which must not see its member leave.
            net::post(executor(), [self = shared_from_this()] { self->abortNow(); });
            return;
        }
        if (m_writing || m_flushPosted)
            return;
        m_flushPosted = true;
        // Posting rather than writing at once lets every frame produced in this round of the event
        // loop join the same write: one syscall per socket per round is what loopback rewards.
        net::post(executor(), [self = shared_from_this()] {
            self->m_flushPosted = false;
            self->flush();
        });
    }

    void flush() {
        if (m_writing || m_closed)
            return;
        if (m_pending.empty()) {
            if (m_closing && !m_closeSent) {
                m_closeSent = true;
                closeNow(m_closeReason);
            }
            return;
        }
        const std::size_t bytes = m_pendingBytes;
        m_inFlight.swap(m_pending);
        m_pending.clear();
        m_pendingBytes = 0;
        m_writing = true;
        writeNow(m_inFlight, bytes);
    }

    void closeWith(ErrorCode code, const std::string& message, websocket::close_code closeCode) {
        if (m_closing || m_closed)
            return;
        if (code != ErrorCode::ShuttingDown)
            m_server.metrics.protocolErrors.fetch_add(1, std::memory_order_relaxed);
        reply(ErrorEvent{0, code, message});
        m_closing = true;
        // The close reason is limited to 123 bytes by the WebSocket framing.
        std::string reason = std::string(errorCodeName(code)) + ": " + message;
        if (reason.size() > 120)
            reason.resize(120);
        m_closeReason = websocket::close_reason(closeCode, reason);
        flush();
    }

    bool takeToken(Clock::time_point now) {
        const double elapsed = std::chrono::duration<double>(now - m_lastRefill).count();
        m_lastRefill = now;
        m_tokens = std::min(m_server.settings.requestBurst,
                            m_tokens + elapsed * m_server.settings.requestsPerSecond);
        if (m_tokens < 1)
            return false;
        m_tokens -= 1;
        return true;
    }

    void reply(const Event& event) {
        auto frame = std::make_shared<OutFrame>();
        encodeEvent(event, frame->bytes);
        if (std::holds_alternative<ErrorEvent>(event))
            m_server.metrics.errors.fetch_add(1, std::memory_order_relaxed);
        enqueue(std::move(frame));
    }

    void fail(std::int32_t requestId, ErrorCode code, std::string message) {
        reply(ErrorEvent{requestId, code, std::move(message)});
    }

    // ---- requests ----
    void handle(Request& request, Clock::time_point readAt) {
        if (auto* c = std::get_if<ConnectRequest>(&request))
            return handleConnect(*c);
        if (auto* t = std::get_if<TimeRequest>(&request))
            return reply(TimeEvent{t->clientTime, serverTime()});
        if (!m_connected)
            return fail(0, ErrorCode::NotConnected, "send \"connect\" first");
        std::visit([&](auto& r) { handleInMaster(r, readAt); }, request);
    }

    double serverTime() const {
        const auto epoch = m_room ? m_room->epoch() : m_epoch;
        return std::chrono::duration<double>(Clock::now() - epoch).count();
    }

    void handleConnect(ConnectRequest& r) {
        if (m_connected || m_authenticating)
            return fail(0, ErrorCode::AlreadyConnected, "already connected");
        m_appVersion = r.appVersion;
        m_identity.nickname = r.nickname;
        m_identity.userId = r.userId.empty() ? r.nickname : r.userId;
        if (r.authType == AuthType::Guest)
            return connected();
        auto token = r.authParams.find("token");
        auto url = parseHttpUrl(m_server.settings.socialVerifyUrl);
        if (token == r.authParams.end() || token->second.empty() || !url)
            return closeWith(ErrorCode::AuthFailed, "social login cannot be verified",
                             websocket::close_code::policy_error);
        m_authenticating = true;
        auto check = std::make_shared<TokenCheck>(
            m_loop.get_executor(), *url, token->second, m_identity.userId,
            [self = shared_from_this()](bool accepted) {
                net::post(self->executor(), [self, accepted] {
                    self->m_authenticating = false;
                    if (accepted)
                        return self->connected();
                    self->closeWith(ErrorCode::AuthFailed, "the social network did not confirm this user",
                                    websocket::close_code::policy_error);
                });
            });
        check->start();
    }

    void connected() {
        m_connected = true;
        reply(ConnectedEvent{m_identity.userId, serverTime()});
    }

    void handleInMaster(ConnectRequest&, Clock::time_point) {}
    void handleInMaster(TimeRequest&, Clock::time_point) {}

    void handleInMaster(JoinRandomRequest& r, Clock::time_point) {
        if (m_room)
            return fail(r.requestId, ErrorCode::AlreadyInRoom, "leave the current room first");
        auto claim = m_server.directory.claimRandom(m_appVersion, r.expected, r.maxPlayers);
        if (!claim.room)
            return fail(r.requestId, ErrorCode::NoMatch, "no open room matches");
        enter(claim, r.requestId);
    }

    void handleInMaster(CreateRoomRequest& r, Clock::time_point) {
        if (m_room)
            return fail(r.requestId, ErrorCode::AlreadyInRoom, "leave the current room first");
        auto& io = m_loop;
        auto& directory = m_server.directory;
        auto& metrics = m_server.metrics;
        auto claim = directory.claimOrCreate(m_appVersion, r.options, [&](const std::string& name) {
            return std::make_shared<RoomHost>(io, name, r.options, directory, metrics);
        });
        enter(claim, r.requestId);
    }

    void enter(const Directory::Claim& claim, std::int32_t requestId) {
        m_room = claim.room;
        auto self = std::static_pointer_cast<Peer>(shared_from_this());
        auto who = m_identity;
        const bool isCreator = claim.isNew;
        m_room->run([self, who, requestId, isCreator](Room& room) {
            room.admit(self, who, requestId, isCreator, Clock::now());
        });
    }

    void handleInMaster(RejoinRequest& r, Clock::time_point) {
        if (m_room)
            return fail(r.requestId, ErrorCode::AlreadyInRoom, "leave the current room first");
        m_room = m_server.directory.find(r.room);
        if (!m_room)
            return fail(r.requestId, ErrorCode::RejoinRefused, "no such room");
        auto self = std::static_pointer_cast<Peer>(shared_from_this());
        m_room->run([self, r](Room& room) { room.rejoin(self, r, Clock::now()); });
    }

    void handleInMaster(LeaveRequest& r, Clock::time_point) {
        if (!m_room)
            return fail(r.requestId, ErrorCode::NotInRoom, "not in a room");
        auto self = std::static_pointer_cast<Peer>(shared_from_this());
        // Forget the room at once: requests after the leave belong to the master stage.
        auto room = std::move(m_room);
        room->run([self, r](Room& rm) { rm.leave(self, r.requestId, r.becomeInactive, Clock::now()); });
    }

    template <typename Work> void inRoom(Work work) {
        if (!m_room)
            return fail(0, ErrorCode::NotInRoom, "not in a room");
        m_room->run([self = std::static_pointer_cast<Peer>(shared_from_this()),
                     work = std::move(work)](Room& room) { work(room, self); });
    }

    void handleInMaster(SetRoomPropertiesRequest& r, Clock::time_point readAt) {
        inRoom([props = std::move(r.properties), readAt](Room& room, const std::shared_ptr<Peer>& self) {
            room.setRoomProperties(self, props, readAt);
        });
    }
    void handleInMaster(SetPlayerPropertiesRequest& r, Clock::time_point readAt) {
        inRoom([actor = r.actor, props = std::move(r.properties), readAt](Room& room,
                                                                          const std::shared_ptr<Peer>& self) {
            room.setPlayerProperties(self, actor, props, readAt);
        });
    }
    void handleInMaster(SetRoomFlagsRequest& r, Clock::time_point) {
        inRoom([r](Room& room, const std::shared_ptr<Peer>& self) { room.setFlags(self, r); });
    }
    void handleInMaster(LoadSceneRequest& r, Clock::time_point) {
        inRoom([scene = r.scene](Room& room, const std::shared_ptr<Peer>& self) {
            room.loadScene(self, scene);
        });
    }

    std::uint64_t m_peerId;
    Clock::time_point m_epoch;
    std::string m_appVersion;
    MemberIdentity m_identity;
    bool m_connected = false;
    bool m_authenticating = false;
    std::shared_ptr<RoomHost> m_room;

    std::vector<OutFramePtr> m_pending;
    std::vector<OutFramePtr> m_inFlight;
    std::size_t m_pendingBytes = 0;
    bool m_writing = false;
    bool m_flushPosted = false;
    bool m_closing = false;
    bool m_closeSent = false;
    bool m_closed = false;
    bool m_dropping = false; // too far behind: being dropped, nothing more is queued
    websocket::close_reason m_closeReason;

    double m_tokens;
    Clock::time_point m_lastRefill;
};

// ---- session I/O ----------------------------------------------------------------------------
namespace {

// A plain HTTP request on the WebSocket port: /healthz answers, anything else is told to upgrade.
template <typename HttpStream, typename Done>
void answerPlainHttp(HttpStream& stream, const http::request<http::string_body>& request, Done done) {
    auto res = std::make_shared<http::response<http::string_body>>();
    const bool health = request.target() == "/healthz";
    res->result(health ? http::status::ok : http::status::upgrade_required);
    res->set(http::field::content_type, "text/plain");
    res->body() = health ? "ok\n" : "this port speaks WebSocket\n";
    res->keep_alive(false);
    res->prepare_payload();
    http::async_write(
        stream, *res, [&stream, res, done = std::move(done)](beast::error_code, std::size_t) mutable {
            beast::error_code ignored;
            beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
            done();
        });
}

void prepareAccept(auto& ws) {
    ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "nexo-server"); }));
    beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
}

} // namespace

// The TLS (wss://) transport of a session: Beast's WebSocket stream over its SSL stream.
class TlsSession final : public SessionCore {
  public:
    using Stream = ssl::stream<beast::tcp_stream>;

    TlsSession(ServerContext& server, net::io_context& loop, Stream&& stream)
        : SessionCore(server, loop), m_ws(std::move(stream)) {}

    // Reads the HTTP upgrade request (after the TLS handshake, for wss), then accepts.
    void start() {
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

    net::any_io_executor executor() override { return m_ws.get_executor(); }

    void readUpgrade() {
        http::async_read(m_ws.next_layer(), m_buffer, m_upgrade,
                         [self = shared()](beast::error_code ec, std::size_t) {
                             if (ec)
                                 return self->onTransportClosed();
                             if (!websocket::is_upgrade(self->m_upgrade))
                                 return answerPlainHttp(self->m_ws.next_layer(), self->m_upgrade,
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
        m_ws.async_accept(m_upgrade, [self = shared()](beast::error_code ec) {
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

    void closeNow(websocket::close_reason reason) override {
        m_ws.async_close(reason, [self = shared()](beast::error_code) {
            // The pending read ends with `closed`, which reports the end of the session.
        });
    }

    void abortNow() override {
        beast::error_code ignored;
        beast::get_lowest_layer(m_ws).socket().close(ignored); // the pending read then reports the end
    }

    websocket::stream<Stream> m_ws;
    beast::flat_buffer m_buffer;
    http::request<http::string_body> m_upgrade;
    std::string m_writeBuffer;
};

// The plain (ws://) transport of a session, the common case and the hot path. Beast reads the
// upgrade request and answers the handshake; after that the session frames messages itself on the
// bare socket (nexo/protocol/WebSocketFrames.h): one receive per readable socket with every frame
// in it handled, and one send per loop round for everything queued. Beast's layered operations and
// per-operation timers cost more user time per message than the protocol work itself.
class PlainSession final : public SessionCore {
  public:
    PlainSession(ServerContext& server, net::io_context& loop, tcp::socket socket)
        : SessionCore(server, loop), m_handshake(std::in_place, beast::tcp_stream(std::move(socket))),
          m_reader(limits::maxFrameBytes), m_timer(loop.get_executor()) {}

    void start() {
        beast::get_lowest_layer(*m_handshake).expires_after(std::chrono::seconds(10));
        http::async_read(m_handshake->next_layer(), m_buffer, m_upgrade,
                         [self = shared()](beast::error_code ec, std::size_t) {
                             if (ec)
                                 return self->gone();
                             if (!websocket::is_upgrade(self->m_upgrade))
                                 return answerPlainHttp(self->m_handshake->next_layer(), self->m_upgrade,
                                                        [self] { self->gone(); });
                             self->accept();
                         });
    }

  private:
    static constexpr std::size_t readChunk = 2048;
    static constexpr auto closeWait = std::chrono::seconds(2);

    std::shared_ptr<PlainSession> shared() {
        return std::static_pointer_cast<PlainSession>(shared_from_this());
    }
    net::any_io_executor executor() override { return m_timer.get_executor(); }

    void accept() {
        beast::get_lowest_layer(*m_handshake).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(10);
        m_handshake->set_option(timeout);
        prepareAccept(*m_handshake);
        m_handshake->async_accept(m_upgrade, [self = shared()](beast::error_code ec) {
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
        net::post(executor(), [self = shared()] { self->m_handshake.reset(); });
        const auto early = m_buffer.cdata();
        std::memcpy(m_reader.writable(early.size()), early.data(), early.size());
        m_reader.commit(early.size());
        m_buffer = {};
        m_upgrade = {};
        m_lastReceive = Clock::now();
        armTimer();
        handleIncoming(m_lastReceive);
        if (!m_dead)
            read();
    }

    // ---- reading ----
    void read() {
        char* into = m_reader.writable(readChunk);
        m_socket->async_read_some(net::buffer(into, readChunk),
                                  [self = shared()](beast::error_code ec, std::size_t n) {
                                      if (self->m_dead)
                                          return;
                                      if (ec)
                                          return self->gone();
                                      self->m_reader.commit(n);
                                      self->m_lastReceive = Clock::now();
                                      self->handleIncoming(self->m_lastReceive);
                                      if (!self->m_dead && !self->m_readerFailed)
                                          self->read();
                                  });
    }

    void handleIncoming(Clock::time_point readAt) {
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
        m_closeDeadline = Clock::now() + closeWait;
        if (code == ws::close_code::noStatus)
            ws::appendControlFrame(m_queue, ws::Opcode::Close, {});
        else
            ws::appendCloseFrame(m_queue, code, {});
        m_finishWhenSent = true;
        send();
    }

    // Both close frames are out: this side ends its half of the stream and reads (discarding)
    // until the client ends its half, then lets go of the socket. Closing a socket with unread
    // bytes would reset the connection, and a client might lose the close frame with it.
    void finishClosing() {
        beast::error_code ignored;
        m_socket->shutdown(tcp::socket::shutdown_send, ignored);
        m_closeDeadline = std::min(m_closeDeadline, Clock::now() + closeWait);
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

    void closeNow(websocket::close_reason reason) override {
        if (m_closeQueued || m_dead)
            return;
        m_closeQueued = true;
        m_closeDeadline = Clock::now() + closeWait;
        ws::appendCloseFrame(m_queue, reason.code,
                             std::string_view(reason.reason.data(), reason.reason.size()));
        send();
        armTimer();
    }

    void abortNow() override { gone(); }

    void queueControl(ws::Opcode opcode, std::string_view payload) {
        if (m_closeQueued || m_dead)
            return;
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

    // ---- idle and closing deadlines ----
    // No traffic for half the idle time: a ping. For the whole idle time, or a close left
    // unanswered: the connection ends.
    void armTimer() {
        const auto idle = std::chrono::milliseconds(m_server.settings.idleTimeoutMs);
        auto at = m_lastReceive + (m_pinged ? idle : idle / 2);
        if (m_closeQueued)
            at = std::min(at, m_closeDeadline);
        m_timer.expires_at(at);
        m_timer.async_wait([self = shared()](beast::error_code ec) {
            if (ec || self->m_dead)
                return;
            self->onTimer();
        });
    }

    void onTimer() {
        const auto now = Clock::now();
        const auto idle = std::chrono::milliseconds(m_server.settings.idleTimeoutMs);
        const auto quiet = now - m_lastReceive;
        if (quiet >= idle || (m_closeQueued && now >= m_closeDeadline))
            return gone();
        if (quiet >= idle / 2 && !m_pinged) {
            m_pinged = true;
            queueControl(ws::Opcode::Ping, {});
        } else if (quiet < idle / 2) {
            m_pinged = false;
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
    http::request<http::string_body> m_upgrade;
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
    bool m_pinged = false;
    bool m_dead = false;
    Clock::time_point m_lastReceive{};
    Clock::time_point m_closeDeadline{};
};

// ---- HTTP port ------------------------------------------------------------------------------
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
        const auto target = m_request.target();
        m_response.version(m_request.version());
        m_response.keep_alive(false);
        if (target == "/healthz") {
            m_response.result(http::status::ok);
            m_response.set(http::field::content_type, "text/plain");
            m_response.body() = "ok\n";
        } else if (target == "/metrics") {
            m_response.result(http::status::ok);
            m_response.set(http::field::content_type, "text/plain; version=0.0.4");
            m_response.body() = m_metrics.renderPrometheus();
        } else {
            m_response.result(http::status::not_found);
            m_response.body() = "not found\n";
        }
        m_response.prepare_payload();
        http::async_write(m_stream, m_response, [self = shared_from_this()](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        });
    }

    beast::tcp_stream m_stream;
    const Metrics& m_metrics;
    beast::flat_buffer m_buffer;
    http::request<http::string_body> m_request;
    http::response<http::string_body> m_response;
};

} // namespace

// ---- server ---------------------------------------------------------------------------------
class Server::Impl {
  public:
    explicit Impl(ServerSettings settings)
        : m_settings(std::move(settings)),
          m_loops(makeLoops(m_settings.threads)), m_context{m_settings, m_directory, m_metrics},
          m_acceptor(*m_loops[0]), m_httpAcceptor(*m_loops[0]), m_tls(ssl::context::tls_server) {}

    // One event loop per thread, each with a single-thread scheduler: a session stays on the loop
    // it was accepted on, and a room on the loop of the session that created it. One shared loop
    // served by many threads scaled poorly here (its queue lock and cross-thread strand hops).
    static std::vector<std::unique_ptr<net::io_context>> makeLoops(int threads) {
        std::vector<std::unique_ptr<net::io_context>> loops;
        for (int i = 0; i < std::max(1, threads); ++i)
            loops.push_back(std::make_unique<net::io_context>(1));
        return loops;
    }

    bool start(std::string* error) {
        try {
            if (m_settings.usesTls()) {
                m_tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                                  ssl::context::no_sslv3);
                m_tls.use_certificate_chain_file(m_settings.tlsCertificateFile);
                m_tls.use_private_key_file(m_settings.tlsPrivateKeyFile, ssl::context::pem);
            }
            open(m_acceptor, m_settings.listenHost, m_settings.listenPort);
            if (m_settings.httpEnabled)
                open(m_httpAcceptor, m_settings.httpHost, m_settings.httpPort);
        } catch (const std::exception& e) {
            if (error)
                *error = e.what();
            return false;
        }
        m_port = m_acceptor.local_endpoint().port();
        if (m_settings.httpEnabled)
            m_httpPort = m_httpAcceptor.local_endpoint().port();
        for (auto& loop : m_loops)
            m_work.push_back(net::make_work_guard(*loop));
        acceptNext();
        if (m_settings.httpEnabled)
            acceptHttp();
        for (auto& loop : m_loops)
            m_threads.emplace_back([io = loop.get()] { io->run(); });
        m_running = true;
        logLine(std::string("listening on ") + (m_settings.usesTls() ? "wss://" : "ws://") +
                m_settings.listenHost + ":" + std::to_string(m_port) +
                (m_settings.httpEnabled
                     ? ", http on " + m_settings.httpHost + ":" + std::to_string(m_httpPort)
                     : ""));
        return true;
    }

    void stop() {
        if (!m_running)
            return;
        m_running = false;
        m_context.stopping = true;
        net::post(*m_loops[0], [this] {
            beast::error_code ignored;
            m_acceptor.close(ignored);
            m_httpAcceptor.close(ignored);
        });
        std::vector<std::shared_ptr<SessionCore>> sessions;
        {
            std::lock_guard lock(m_context.sessionsMutex);
            sessions.assign(m_context.sessions.begin(), m_context.sessions.end());
        }
        for (auto& s : sessions)
            s->goAway();
        sessions.clear();
        // Give every session its close handshake, up to the grace time, before the threads stop.
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_settings.shutdownGraceMs);
        while (Clock::now() < deadline) {
            {
                std::lock_guard lock(m_context.sessionsMutex);
                if (m_context.sessions.empty())
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_work.clear();
        for (auto& loop : m_loops)
            loop->stop();
        for (auto& t : m_threads)
            t.join();
        m_threads.clear();
        {
            std::lock_guard lock(m_context.sessionsMutex);
            m_context.sessions.clear();
        }
        m_directory.clear();
        logLine("stopped");
    }

    bool isRunning() const { return m_running; }
    std::uint16_t port() const { return m_port; }
    std::uint16_t httpPort() const { return m_httpPort; }
    const Metrics& metrics() const { return m_metrics; }

  private:
    void open(tcp::acceptor& acceptor, const std::string& host, std::uint16_t port) {
        tcp::endpoint endpoint(net::ip::make_address(host), port);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(net::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen(net::socket_base::max_listen_connections);
    }

    void acceptNext() {
        m_nextLoop = (m_nextLoop + 1) % m_loops.size();
        auto& loop = *m_loops[m_nextLoop];
        m_acceptor.async_accept(loop.get_executor(), [this, &loop](beast::error_code ec, tcp::socket socket) {
            if (ec) {
                if (ec == net::error::operation_aborted || !m_acceptor.is_open())
                    return;
                // Out of descriptors and the like: keep serving the sessions that exist.
                logLine("accept failed: " + ec.message());
            } else if (!m_context.stopping) {
                startSession(std::move(socket), loop);
            }
            acceptNext();
        });
    }

    void startSession(tcp::socket socket, net::io_context& loop) {
        m_metrics.connections.fetch_add(1, std::memory_order_relaxed);
        m_metrics.connectionsTotal.fetch_add(1, std::memory_order_relaxed);
        std::shared_ptr<SessionCore> session;
        if (m_settings.usesTls()) {
            auto s = std::make_shared<TlsSession>(
                m_context, loop, TlsSession::Stream(beast::tcp_stream(std::move(socket)), m_tls));
            session = s;
            registerSession(session);
            s->start();
        } else {
            auto s = std::make_shared<PlainSession>(m_context, loop, std::move(socket));
            session = s;
            registerSession(session);
            s->start();
        }
    }

    void registerSession(const std::shared_ptr<SessionCore>& session) {
        std::lock_guard lock(m_context.sessionsMutex);
        m_context.sessions.insert(session);
    }

    void acceptHttp() {
        m_httpAcceptor.async_accept(
            m_loops[0]->get_executor(), [this](beast::error_code ec, tcp::socket socket) {
                if (ec == net::error::operation_aborted || !m_httpAcceptor.is_open())
                    return;
                if (!ec)
                    std::make_shared<HttpConnection>(std::move(socket), m_metrics)->start();
                acceptHttp();
            });
    }

    ServerSettings m_settings;
    std::vector<std::unique_ptr<net::io_context>> m_loops;
    std::size_t m_nextLoop = 0;
    Directory m_directory;
    Metrics m_metrics;
    ServerContext m_context;
    tcp::acceptor m_acceptor;
    tcp::acceptor m_httpAcceptor;
    ssl::context m_tls;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> m_work;
    std::vector<std::thread> m_threads;
    std::uint16_t m_port = 0;
    std::uint16_t m_httpPort = 0;
    std::atomic<bool> m_running{false};
};

Server::Server(ServerSettings settings) : m_impl(std::make_unique<Impl>(std::move(settings))) {}
Server::~Server() {
    stop();
}
bool Server::start(std::string* error) {
    return m_impl->start(error);
}
void Server::stop() {
    m_impl->stop();
}
bool Server::isRunning() const {
    return m_impl->isRunning();
}
std::uint16_t Server::port() const {
    return m_impl->port();
}
std::uint16_t Server::httpPort() const {
    return m_impl->httpPort();
}
const Metrics& Server::metrics() const {
    return m_impl->metrics();
}

// ---- embedded server ------------------------------------------------------------------------
bool EmbeddedServer::start(std::uint16_t port, std::string* error) {
    stop();
    ServerSettings settings;
    settings.listenHost = "127.0.0.1";
    settings.listenPort = port;
    settings.threads = 1;
    settings.shutdownGraceMs = 500;
    m_server = std::make_unique<Server>(settings);
    if (m_server->start(error))
        return true;
    m_server.reset();
    return false;
}

void EmbeddedServer::stop() {
    if (m_server)
        m_server->stop();
    m_server.reset();
}

} // namespace nexo::server
