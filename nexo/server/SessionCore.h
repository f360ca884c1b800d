#pragma once
// The protocol state of one connection, with no network code: the handshake stage (connect, the
// social check), the room it is in, the rate bucket, and the outgoing queue whose frames of one
// loop round leave in one WebSocket message. A transport (PlainSession, TlsSession, or an
// in-memory one in tests) derives from it, implements the three transport calls and reports what
// it reads and when it is done through the on…() calls.
//
// The transport contract:
// - writeNow() is called with at most one write in flight; the transport answers with
//   onWriteDone() once the bytes have left, or with onTransportClosed() if they cannot.
// - closeNow() begins the closing handshake with that code and reason; abortNow() drops the
//   connection at once with nothing more sent. Either ends, sooner or later, in onTransportClosed().
// - onTransportClosed() is reported exactly once; after it the core calls none of the three.
//
// Thread safety: Peer::send(), detached() and goAway() may be called from any thread; everything
// else runs on the session's loop.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "nexo/protocol/Codec.h"
#include "nexo/server/Peer.h"
#include "nexo/server/Room.h"
#include "nexo/server/ServerSettings.h"

namespace nexo::server {

class Directory;
class MemoryBudget;
class Metrics;
class Quotas;
class RoomHost;
class SessionCore;
class SharedDirectory;
struct SharedClaim;
class SessionLoop;

// What every session of one server shares.
struct ServerContext {
    ServerContext(const ServerSettings& s, Directory& d, Metrics& m)
        : settings(s), directory(d), metrics(m) {}
    const ServerSettings& settings;
    Directory& directory;
    Metrics& metrics;
    SharedDirectory* shared = nullptr; // several nodes: the directory they share
    Quotas* quotas = nullptr;          // what one user id and one address may hold; null: no limits
    MemoryBudget* memory = nullptr;    // null: no budget
    std::atomic<bool> draining{false}; // no new rooms on this node
    std::mutex sessionsMutex;
    std::unordered_set<std::shared_ptr<SessionCore>> sessions; // open sessions, for the shutdown
    std::atomic<std::uint64_t> nextPeerId{0};
    std::atomic<bool> stopping{false};
    // The server's time: the steady clock, unless a test runs the server on a hand-run clock of its
    // own (set before the first session opens).
    std::function<Clock::time_point()> clock;
    Clock::time_point now() const { return clock ? clock() : Clock::now(); }
};

class SessionCore : public Peer, public std::enable_shared_from_this<SessionCore> {
  public:
    SessionCore(ServerContext& server, SessionLoop& loop);

    // Begins the transport's work (the opening handshake); the session is registered by then.
    virtual void start() = 0;

    std::uint64_t peerId() const override { return m_peerId; }
    void send(OutFramePtr frame) override;
    void detached(const void* room) override;
    // Closes for a server shutdown (1001).
    void goAway();
    // The source address this connection was counted under (Quotas); given back when it closes.
    void setSource(std::string address) { m_source = std::move(address); }

  protected:
    // ---- the transport ----
    // Sends `frames` (`bytes` in all) as one WebSocket message.
    virtual void writeNow(const std::vector<OutFramePtr>& frames, std::size_t bytes) = 0;
    virtual void closeNow(std::uint16_t code, const std::string& reason) = 0;
    virtual void abortNow() = 0;

    // ---- what the transport reports ----
    // A complete binary message.
    void onFrame(std::string_view frame, Clock::time_point readAt);
    void onTextFrame();
    void onMessageTooBig();
    void onBadWebSocket(std::string_view why);
    void onWriteDone();
    void onTransportClosed();
    // A ping (or another control frame the transport answers itself) arrived: it takes a token of
    // the request rate like a request does. False when it must not be answered: the session is
    // closing, or out of tokens (then closed for flood).
    bool admitControlFrame(Clock::time_point readAt);
    // For a transport whose library answers pings itself (Beast over TLS): the ping takes a token
    // like admitControlFrame(), but nothing is closed from here; false when it was one too many,
    // and the transport then calls closeForFlood() once it may write.
    bool controlFrameWithinRate(Clock::time_point readAt) { return takeToken(readAt); }
    void closeForFlood();
    // The transport's own queue (pongs, frame headers) would take the bytes queued for this peer
    // past max_outgoing_bytes: the peer is dropped as a reader too far behind.
    bool outgoingWouldOverflow(std::size_t transportBytes) const;
    void dropSlowReader();
    bool isClosing() const { return m_closing; }

    ServerContext& m_server;
    SessionLoop& m_loop; // the event loop this session (and the rooms it creates) run on

  private:
    friend class SessionLoop; // flushSoon() ends in flushPosted()

    void enqueue(OutFramePtr frame);
    void flushPosted();
    void flush();
    void closeWith(ErrorCode code, const std::string& message, std::uint16_t closeCode);
    bool takeToken(Clock::time_point now);
    void reply(const Event& event);
    void fail(std::int32_t requestId, ErrorCode code, std::string message);

    void handle(Request& request, Clock::time_point readAt);
    double serverTime() const;
    void handleConnect(ConnectRequest& r);
    void connected();
    void handleHeld();
    void rejoinAnswered();
    void handleInMaster(ConnectRequest&, Clock::time_point) {}
    void handleInMaster(TimeRequest&, Clock::time_point) {}
    void handleInMaster(JoinRandomRequest& r, Clock::time_point);
    void handleInMaster(CreateRoomRequest& r, Clock::time_point);
    void handleInMaster(RejoinRequest& r, Clock::time_point);
    void handleInMaster(LeaveRequest& r, Clock::time_point);
    void handleInMaster(SetRoomPropertiesRequest& r, Clock::time_point readAt);
    void handleInMaster(SetPlayerPropertiesRequest& r, Clock::time_point readAt);
    void handleInMaster(SetRoomFlagsRequest& r, Clock::time_point);
    void handleInMaster(LoadSceneRequest& r, Clock::time_point);
    void handleInMaster(JoinRoomRequest& r, Clock::time_point);
    // ---- several nodes (SessionCluster.cpp) ----
    void sharedJoinRandom(JoinRandomRequest& r);
    void sharedCreate(CreateRoomRequest& r);
    void sharedRejoin(RejoinRequest& r);
    void onSharedClaim(std::int32_t requestId, SharedClaim& claim, const std::shared_ptr<RoomHost>& reserved,
                       const std::string& reservedName);
    void enter(const std::shared_ptr<RoomHost>& room, bool isNew, std::int32_t requestId);
    template <typename Work> void inRoom(Work work);

    // Refused for the node's limits: the reason, empty when the request may go ahead.
    std::string createRefusal();

    std::uint64_t m_peerId;
    Clock::time_point m_epoch;
    std::string m_source;       // counted under this address until the transport closes
    bool m_userCounted = false; // counted under m_identity.userId until then
    // Who this session may meet: its application version, application id and region (matchScope).
    std::string m_matchScope;
    MemberIdentity m_identity;
    bool m_connected = false;
    bool m_authenticating = false;
    bool m_rejoining = false; // a rejoin is with its room; later requests wait for its answer
    // Requests that came after a social connect while its token is being checked (a client may
    // send its rejoin in the same frame as its connect), or after a rejoin before its room
    // answered; handled in order once the check, or the rejoin, is done.
    struct HeldRequest {
        Request request;
        Clock::time_point readAt;
    };
    std::vector<HeldRequest> m_held;
    std::shared_ptr<RoomHost> m_room;
    bool m_claiming = false; // a claim in the shared directory is under way

    std::vector<OutFramePtr> m_pending;
    std::vector<OutFramePtr> m_inFlight;
    std::size_t m_pendingBytes = 0;
    std::size_t m_inFlightBytes = 0; // given to writeNow() and not written yet
    bool m_writing = false;
    bool m_flushPosted = false;
    bool m_closing = false;
    bool m_closeSent = false;
    bool m_closed = false;
    bool m_dropping = false; // too far behind: being dropped, nothing more is queued
    std::uint16_t m_closeCode = 0;
    std::string m_closeReason;

    double m_tokens;
    Clock::time_point m_lastRefill;
};

} // namespace nexo::server
