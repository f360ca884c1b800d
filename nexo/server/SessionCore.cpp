#include "nexo/server/SessionCore.h"

#include <algorithm>

#include "nexo/protocol/Limits.h"
#include "nexo/protocol/WebSocketFrames.h"
#include "nexo/server/Directory.h"
#include "nexo/server/Identity.h"
#include "nexo/server/Log.h"
#include "nexo/server/Metrics.h"
#include "nexo/server/Quotas.h"
#include "nexo/server/RoomHost.h"
#include "nexo/server/SessionLoop.h"
#include "nexo/server/SocialToken.h"

namespace nexo::server {

namespace {
// Caps m_held, so a client that keeps sending during its social check cannot make the server store
// its requests without end.
constexpr std::size_t maxHeldRequests = 16;
}

SessionCore::SessionCore(ServerContext& server, SessionLoop& loop)
    : m_server(server), m_loop(loop), m_peerId(++server.nextPeerId), m_epoch(server.now()),
      m_tokens(server.settings.requestBurst), m_lastRefill(m_epoch) {}

// On the session's own thread the frame is queued at once (the write itself is still deferred to
// the end of the round); from another loop it is posted.
void SessionCore::send(OutFramePtr frame) {
    if (m_loop.onLoopThread())
        return enqueue(std::move(frame));
    // The task holds a shared pointer, which keeps the session alive until the frame is queued.
    m_loop.post(
        [self = shared_from_this(), frame = std::move(frame)]() mutable { self->enqueue(std::move(frame)); });
}

// The key is only compared, not dereferenced. By the time the task runs the session may have left
// and entered another room, and that one must not be reset.
void SessionCore::detached(const void* room) {
    m_loop.post([self = shared_from_this(), room] {
        if (self->m_room && self->m_room->key() == room)
            self->m_room.reset();
    });
}

// Called from the thread that stops the server, hence the post.
void SessionCore::goAway() {
    m_loop.post([self = shared_from_this()] {
        self->closeWith(ErrorCode::ShuttingDown, "server shutting down", ws::close_code::goingAway);
    });
}

// ---- what the transport reports --------------------------------------------------------------
void SessionCore::onFrame(std::string_view frame, Clock::time_point readAt) {
    // Once a close is under way, further input is ignored.
    if (m_closing)
        return;
    auto requests = decodeRequests(frame);
    if (!requests.ok()) {
        const auto& e = requests.error();
        const bool tooBig = frame.size() > limits::maxFrameBytes;
        return closeWith(e.code, e.message, tooBig ? ws::close_code::tooBig : ws::close_code::policy);
    }
    m_server.metrics.messagesIn.fetch_add(requests->size(), std::memory_order_relaxed);
    for (auto& request : requests.value()) {
        // The charge is per request, not per frame: a frame with three requests takes three
        // tokens. They share one readAt, so the bucket does not refill between them.
        if (!takeToken(readAt))
            return closeForFlood();
        handle(request, readAt);
        // A request can close the session, and then the rest of its frame is dropped.
        if (m_closing)
            return;
    }
}

void SessionCore::onTextFrame() {
    closeWith(ErrorCode::BadFrame, "text frames are not used", ws::close_code::badPayload);
}

void SessionCore::onMessageTooBig() {
    closeWith(ErrorCode::TooLarge, "frame too large", ws::close_code::tooBig);
}

void SessionCore::onBadWebSocket(std::string_view why) {
    closeWith(ErrorCode::BadFrame, "websocket: " + std::string(why), ws::close_code::protocolError);
}

void SessionCore::onTransportClosed() {
    if (m_closed)
        return;
    m_closed = true;
    m_server.metrics.connections.fetch_sub(1, std::memory_order_relaxed);
    if (m_server.quotas && !m_source.empty())
        m_server.quotas->closeFromAddress(m_source);
    if (m_server.quotas && m_userCounted)
        m_server.quotas->closeAsUser(m_identity.userId);
    if (auto room = std::move(m_room)) {
        const auto id = m_peerId;
        room->run([id, server = &m_server](Room& r) { r.connectionLost(id, server->now()); });
    }
    if (m_server.settings.logConnections)
        logLine("session " + std::to_string(m_peerId) + " closed");
    std::lock_guard lock(m_server.sessionsMutex);
    m_server.sessions.erase(shared_from_this());
}

void SessionCore::onWriteDone() {
    const auto now = m_server.now();
    for (const auto& f : m_inFlight)
        if (f->isNotification)
            m_server.metrics.observeLatency(now - f->origin);
    m_server.metrics.messagesOut.fetch_add(m_inFlight.size(), std::memory_order_relaxed);
    m_server.metrics.framesOut.fetch_add(1, std::memory_order_relaxed);
    m_inFlight.clear();
    m_inFlightBytes = 0;
    m_writing = false;
    flush();
}

// ---- outgoing: frames queued during one loop round leave in one WebSocket message -------------
void SessionCore::enqueue(OutFramePtr frame) {
    // m_closing alone does not stop a frame: until the handshake is sent, what is queued still
    // goes out ahead of it.
    if (m_closed || m_closeSent || m_dropping)
        return;
    // Counted before the move, after which the pointer is empty.
    m_pendingBytes += frame->bytes.size();
    m_pending.push_back(std::move(frame));
    // What is being written counts too: every byte waiting for this peer is held in memory.
    if (m_pendingBytes + m_inFlightBytes > m_server.settings.maxOutgoingBytes)
        return dropSlowReader();
    // A running write ends in onWriteDone(), which flushes, and a posted flush takes whatever is
    // pending by then; neither case needs another task.
    if (m_writing || m_flushPosted)
        return;
    m_flushPosted = true;
    // Deferring the write rather than writing at once lets every frame produced in this round of
    // the event loop join the same write: one syscall per socket per round is what loopback
    // rewards.
    m_loop.flushSoon(shared_from_this());
}

void SessionCore::flushPosted() {
    // Reset before flushing, so that a later frame can ask for a new round.
    m_flushPosted = false;
    flush();
}

void SessionLoop::flushSoon(std::shared_ptr<SessionCore> session) {
    m_flushes.push_back(std::move(session));
    // Only the first session in the list posts the task; the second and later ones find the size
    // above 1 and share it.
    if (m_flushes.size() == 1)
        post([this] { flushAll(); });
}

void SessionLoop::flushAll() {
    // A session that queues output again while this list is flushed joins the next list (the
    // swap left it empty), and that gets a task of its own.
    m_flushing.swap(m_flushes);
    for (auto& session : m_flushing)
        session->flushPosted();
    // Gives up the references that kept these sessions alive for the round.
    m_flushing.clear();
}

void SessionCore::dropSlowReader() {
    if (m_closed || m_dropping)
        return;
    // A reader this far behind would never read a closing handshake either: it is dropped at
    // once, and what it has not read is let go.
    m_pending.clear();
    m_pendingBytes = 0;
    // Makes enqueue() refuse frames until the posted abort has run.
    m_dropping = true;
    m_server.metrics.protocolErrors.fetch_add(1, std::memory_order_relaxed);
    if (m_server.settings.logConnections)
        logLine("session " + std::to_string(m_peerId) + " dropped: reading too slowly");
    // Posted: this may run inside a room's broadcast, which must not see its member leave.
    m_loop.post([self = shared_from_this()] {
        // The transport may have closed by itself between the post and this task.
        if (!self->m_closed)
            self->abortNow();
    });
}

// Control frames draw on the same bucket as requests, so they cannot be used to get round the
// rate. False means the session is ending or has just been closed for flooding.
bool SessionCore::admitControlFrame(Clock::time_point readAt) {
    if (m_closing || m_closed || m_dropping)
        return false;
    if (takeToken(readAt))
        return true;
    closeForFlood();
    return false;
}

void SessionCore::closeForFlood() {
    closeWith(ErrorCode::Flood, "more requests per second than allowed", ws::close_code::policy);
}

// The limit itself still fits: with 4194304 bytes allowed and 4194300 pending, 4 more give false
// and 5 more give true.
bool SessionCore::outgoingWouldOverflow(std::size_t transportBytes) const {
    return m_pendingBytes + transportBytes > m_server.settings.maxOutgoingBytes;
}

// Starts a write or, with nothing left to write, the close handshake. With a write running it does
// nothing, because onWriteDone() calls it again.
void SessionCore::flush() {
    if (m_writing || m_closed)
        return;
    if (m_pending.empty()) {
        if (m_closing && !m_closeSent) {
            // Set first, so the handshake is started once and enqueue() takes no frame after it.
            m_closeSent = true;
            closeNow(m_closeCode, m_closeReason);
        }
        return;
    }
    const std::size_t bytes = m_pendingBytes;
    // onWriteDone() left m_inFlight empty, so the swap hands over the batch and an empty list
    // comes back. m_inFlight keeps the buffers alive until the write is done.
    m_inFlight.swap(m_pending);
    m_pending.clear();
    m_pendingBytes = 0;
    m_inFlightBytes = bytes;
    m_writing = true;
    writeNow(m_inFlight, bytes);
}

// Ends the session in order: frames already queued, the error event, then the handshake. The first
// call wins, so a later cause does not replace the close code or the reason.
void SessionCore::closeWith(ErrorCode code, const std::string& message, std::uint16_t closeCode) {
    if (m_closing || m_closed)
        return;
    // A shutdown is the server's doing and is not counted against the client.
    if (code != ErrorCode::ShuttingDown)
        m_server.metrics.protocolErrors.fetch_add(1, std::memory_order_relaxed);
    reply(ErrorEvent{0, code, message});
    m_closing = true;
    // The close reason is limited to 123 bytes by the WebSocket framing.
    std::string reason = std::string(errorCodeName(code)) + ": " + message;
    if (reason.size() > 120)
        reason.resize(120);
    m_closeCode = closeCode;
    m_closeReason = std::move(reason);
    // Writes at once instead of at the end of the round. If a write is running, the error and then
    // the handshake follow from onWriteDone().
    flush();
}

// A token bucket, refilled by elapsed time and capped at the burst. At 100 per second, 0.5 tokens
// and 20 ms make 2.5, and taking one leaves 1.5; after ten idle seconds the default cap of 200
// applies. A refusal keeps the fraction, so slow refills add up.
bool SessionCore::takeToken(Clock::time_point now) {
    const double elapsed = std::chrono::duration<double>(now - m_lastRefill).count();
    m_lastRefill = now;
    m_tokens =
        std::min(m_server.settings.requestBurst, m_tokens + elapsed * m_server.settings.requestsPerSecond);
    if (m_tokens < 1)
        return false;
    m_tokens -= 1;
    return true;
}

// Queues directly without a post, so it has to be called on the session's loop.
void SessionCore::reply(const Event& event) {
    auto frame = std::make_shared<OutFrame>();
    encodeEvent(event, frame->bytes);
    if (std::holds_alternative<ErrorEvent>(event))
        m_server.metrics.errors.fetch_add(1, std::memory_order_relaxed);
    enqueue(std::move(frame));
}

// Refuses one request and leaves the session open, unlike closeWith(). Id 0 is used where the
// error names no request.
void SessionCore::fail(std::int32_t requestId, ErrorCode code, std::string message) {
    reply(ErrorEvent{requestId, code, std::move(message)});
}

// ---- requests ---------------------------------------------------------------------------------
void SessionCore::handle(Request& request, Clock::time_point readAt) {
    if (auto* c = std::get_if<ConnectRequest>(&request))
        return handleConnect(*c);
    if (m_authenticating || m_rejoining) {
        // The request rate bounds how many arrive in the check's few seconds; past a handful the
        // client is not waiting for its connect, and is answered as before the check began. A
        // rejoin is answered within one trip through its room's loop: what came with it in its
        // frame waits for that answer, so that it is handled in the room, or at the master stage
        // when the room refused.
        if (m_held.size() < maxHeldRequests)
            return m_held.push_back({std::move(request), readAt});
        if (m_authenticating && !std::holds_alternative<TimeRequest>(request))
            return fail(0, ErrorCode::NotConnected, "send \"connect\" first");
    }
    if (auto* t = std::get_if<TimeRequest>(&request))
        return reply(TimeEvent{t->clientTime, serverTime()});
    if (!m_connected)
        return fail(0, ErrorCode::NotConnected, "send \"connect\" first");
    std::visit([&](auto& r) { handleInMaster(r, readAt); }, request);
}

double SessionCore::serverTime() const {
    const auto epoch = m_room ? m_room->epoch() : m_epoch;
    return std::chrono::duration<double>(m_server.now() - epoch).count();
}

// Sessions meet in rooms only within one scope: the same application version, application id and
// region. Without an id and a region the scope is the version alone, as before either existed.
// Each part goes in with its length, so no two different triples give one scope.
namespace {
std::string matchScope(const ConnectRequest& r) {
    if (r.appId.empty() && r.region.empty())
        return r.appVersion;
    std::string scope = r.appVersion;
    for (const std::string* part : {&r.appId, &r.region})
        scope += '\x1f' + std::to_string(part->size()) + ':' + *part;
    return scope;
}
} // namespace

void SessionCore::handleConnect(ConnectRequest& r) {
    if (m_connected || m_authenticating)
        return fail(0, ErrorCode::AlreadyConnected, "already connected");
    m_matchScope = matchScope(r);
    m_identity = requestedIdentity(r);
    if (r.authType == AuthType::Guest)
        return connected();
    auto token = r.authParams.find("token");
    auto url = parseHttpUrl(m_server.settings.socialVerifyUrl);
    if (token == r.authParams.end() || token->second.empty() || !url ||
        !isSocialUserIdAllowed(m_identity.userId))
        return closeWith(ErrorCode::AuthFailed, "social login cannot be verified", ws::close_code::policy);
    m_authenticating = true;
    m_loop.checkToken(*url, token->second, m_identity.userId, [self = shared_from_this()](bool accepted) {
        self->m_loop.post([self, accepted] {
            self->m_authenticating = false;
            if (self->m_closed)
                return;
            if (accepted) {
                self->m_identity.isVerified = true;
                self->connected();
                return self->handleHeld();
            }
            self->m_held.clear();
            self->closeWith(ErrorCode::AuthFailed, "the social network did not confirm this user",
                            ws::close_code::policy);
        });
    });
}

void SessionCore::connected() {
    // Past the memory budget, or past this user id's connections: refused for now, with a close
    // that tells a client to try again later.
    if (m_server.memory && m_server.memory->exceeded()) {
        m_server.metrics.limitRefusals.fetch_add(1, std::memory_order_relaxed);
        return closeWith(ErrorCode::Overloaded, "this node is at its memory budget; try again later",
                         ws::close_code::tryAgainLater);
    }
    if (m_server.quotas) {
        if (!m_server.quotas->openAsUser(m_identity.userId)) {
            m_server.metrics.limitRefusals.fetch_add(1, std::memory_order_relaxed);
            return closeWith(ErrorCode::Overloaded, "this user id holds as many connections as it may",
                             ws::close_code::tryAgainLater);
        }
        m_userCounted = true;
    }
    m_connected = true;
    reply(ConnectedEvent{m_identity.userId, serverTime()});
}

// Held requests paid their token on arrival, so they go straight to handle(), with the time they
// were read. One of them may close the session, which drops the rest.
void SessionCore::handleHeld() {
    auto held = std::move(m_held);
    m_held.clear();
    for (auto& h : held) {
        if (m_closing || m_closed)
            return;
        handle(h.request, h.readAt);
    }
}

void SessionCore::handleInMaster(JoinRandomRequest& r, Clock::time_point) {
    if (m_room)
        return fail(r.requestId, ErrorCode::AlreadyInRoom, "leave the current room first");
    if (m_server.shared)
        return sharedJoinRandom(r);
    if (m_server.draining)
        return fail(r.requestId, ErrorCode::NoMatch, "no open room matches");
    auto claim = m_server.directory.claimRandom(m_matchScope, r.expected, r.maxPlayers);
    if (!claim.room)
        return fail(r.requestId, ErrorCode::NoMatch, "no open room matches");
    enter(claim.room, claim.isNew, r.requestId);
}

std::string SessionCore::createRefusal() {
    std::string why;
    if (m_server.memory && m_server.memory->exceeded())
        why = "this node is at its memory budget; the running rooms go on";
    else if (m_server.quotas)
        why = m_server.quotas->takeCreate(m_identity.userId, m_source).value_or("");
    if (!why.empty())
        m_server.metrics.limitRefusals.fetch_add(1, std::memory_order_relaxed);
    return why;
}

void SessionCore::handleInMaster(CreateRoomRequest& r, Clock::time_point) {
    if (m_room)
        return fail(r.requestId, ErrorCode::AlreadyInRoom, "leave the current room first");
    if (m_server.draining)
        return fail(r.requestId, ErrorCode::ShuttingDown, "this node takes no new rooms");
    if (auto why = createRefusal(); !why.empty())
        return fail(r.requestId, ErrorCode::RoomLimit, why);
    if (m_server.shared)
        return sharedCreate(r);
    auto& loop = m_loop;
    auto& directory = m_server.directory;
    auto& metrics = m_server.metrics;
    auto claim =
        directory.claimOrCreate(m_matchScope, r.options, RoomCreator{m_peerId, m_identity.userId, m_source},
                                [&](const std::string& name, const RoomOptions& options) {
                                    return loop.makeRoom(name, options, directory, metrics);
                                });
    if (claim.refusal)
        return fail(r.requestId, claim.refusal->code, claim.refusal->message);
    enter(claim.room, claim.isNew, r.requestId);
}

void SessionCore::enter(const std::shared_ptr<RoomHost>& room, bool isNew, std::int32_t requestId) {
    m_room = room;
    auto self = std::static_pointer_cast<Peer>(shared_from_this());
    auto who = m_identity;
    m_room->run([self, who, requestId, isNew, server = &m_server](Room& r) {
        r.admit(self, who, requestId, isNew, server->now());
    });
}

void SessionCore::handleInMaster(RejoinRequest& r, Clock::time_point) {
    if (m_room)
        return fail(r.requestId, ErrorCode::AlreadyInRoom, "leave the current room first");
    m_room = m_server.directory.find(r.room);
    if (!m_room && m_server.shared)
        return sharedRejoin(r);
    if (!m_room)
        return fail(r.requestId, ErrorCode::RejoinRefused, "no such room");
    m_rejoining = true;
    m_room->run([core = shared_from_this(), who = m_identity, r](Room& room) {
        room.rejoin(std::static_pointer_cast<Peer>(core), who, r, core->m_server.now());
        // A refusal's detached() was posted to the session's loop before this, so the session
        // has left the room by the time it goes on with what it held.
        core->m_loop.post([core] { core->rejoinAnswered(); });
    });
}

void SessionCore::rejoinAnswered() {
    m_rejoining = false;
    if (!m_closed)
        handleHeld();
}

void SessionCore::handleInMaster(LeaveRequest& r, Clock::time_point) {
    if (!m_room)
        return fail(r.requestId, ErrorCode::NotInRoom, "not in a room");
    auto self = std::static_pointer_cast<Peer>(shared_from_this());
    // Forget the room at once: requests after the leave belong to the master stage.
    auto room = std::move(m_room);
    room->run([self, r, server = &m_server](Room& rm) {
        rm.leave(self, r.requestId, r.becomeInactive, server->now());
    });
}

// Common path of the requests that need a room; without one they fail with id 0. The work must own
// its data, since it may run on the room's loop after the request is gone, and be copyable, since
// RoomHost posts it as a std::function.
template <typename Work> void SessionCore::inRoom(Work work) {
    if (!m_room)
        return fail(0, ErrorCode::NotInRoom, "not in a room");
    m_room->run([self = std::static_pointer_cast<Peer>(shared_from_this()),
                 work = std::move(work)](Room& room) { work(room, self); });
}

// Moves the properties out of the request, which is not used again, and passes readAt on, so the
// room gets the time the frame was read rather than the time the task runs.
void SessionCore::handleInMaster(SetRoomPropertiesRequest& r, Clock::time_point readAt) {
    inRoom([props = std::move(r.properties), expected = std::move(r.expected), rid = r.requestId,
            readAt](Room& room, const std::shared_ptr<Peer>& self) {
        room.setRoomProperties(self, props, readAt, expected, rid);
    });
}

void SessionCore::handleInMaster(SetPlayerPropertiesRequest& r, Clock::time_point readAt) {
    inRoom([actor = r.actor, props = std::move(r.properties), readAt](Room& room,
                                                                      const std::shared_ptr<Peer>& self) {
        room.setPlayerProperties(self, actor, props, readAt);
    });
}

// Takes a copy of the whole request, because setFlags() reads it on the room's loop.
void SessionCore::handleInMaster(SetRoomFlagsRequest& r, Clock::time_point) {
    inRoom([r](Room& room, const std::shared_ptr<Peer>& self) { room.setFlags(self, r); });
}

void SessionCore::handleInMaster(LoadSceneRequest& r, Clock::time_point) {
    inRoom([scene = r.scene](Room& room, const std::shared_ptr<Peer>& self) { room.loadScene(self, scene); });
}

} // namespace nexo::server
