#pragma once
// One room's state: members with actor numbers and tables, the master client, flags, the loaded
// scene, inactive seats with their time-to-live and the room's latest events, which a rejoin
// replays. Pure logic: it knows connections only as Peers and time only as the `now` it is given.
//
// Thread safety: none. Each Room is used on its own event loop's thread (RoomHost), never from two.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nexo/protocol/Messages.h"
#include "nexo/server/Peer.h"

namespace nexo::server {

class Directory;
class Metrics;

// Who a session is, as the server established it at connect.
struct MemberIdentity {
    std::string nickname;
    std::string userId;
    bool isVerified = false; // the social network confirmed the user id
};

// A rejoin secret: 128 bits from the operating system's random source, drawn afresh for each
// seat, as 32 hexadecimal digits. Nothing in the process's memory predicts the next one.
std::string makeRejoinSecret();

class Room {
  public:
    Room(std::string name, RoomOptions options, Clock::time_point now, Directory& directory,
         Metrics& metrics);

    const std::string& name() const { return m_name; }
    // The room's clock: seconds since the room was created. A duel narrows it to float32, which
    // keeps steps of at most 0.5 ms for the first 2.3 hours of a room and 1 ms up to 4.6 hours,
    // whatever the node's uptime (a node-wide clock would lose millisecond steps after 4.6 hours).
    double serverTime(Clock::time_point now) const;
    Clock::time_point epoch() const { return m_epoch; }

    void admit(const std::shared_ptr<Peer>& peer, const MemberIdentity& who, std::int32_t requestId,
               bool isCreator, Clock::time_point now);
    // Takes back an inactive seat for the session `who`, which must be of the seat's user id.
    void rejoin(const std::shared_ptr<Peer>& peer, const MemberIdentity& who, const RejoinRequest& request,
                Clock::time_point now);
    void leave(const std::shared_ptr<Peer>& peer, std::int32_t requestId, bool becomeInactive,
               Clock::time_point now);
    // The transport of this peer is gone without a leave: its member becomes inactive (or goes,
    // with no player time-to-live).
    void connectionLost(std::uint64_t peerId, Clock::time_point now);

    // With `expected` not empty, the write applies only while every listed key holds its listed
    // value; otherwise nothing changes and the writer alone gets ConditionFailed (`requestId`).
    void setRoomProperties(const std::shared_ptr<Peer>& peer, const PropertyList& props,
                           Clock::time_point origin, const PropertyList& expected = {},
                           std::int32_t requestId = 0);
    void setPlayerProperties(const std::shared_ptr<Peer>& peer, std::int32_t actor, const PropertyList& props,
                             Clock::time_point origin);
    void setFlags(const std::shared_ptr<Peer>& peer, const SetRoomFlagsRequest& request);
    void loadScene(const std::shared_ptr<Peer>& peer, const std::string& scene);

    // The next moment expire() has work: an inactive seat's end or the empty room's end.
    std::optional<Clock::time_point> nextDeadline() const;
    void expire(Clock::time_point now);
    // Removed from the directory; the host drops it.
    bool isFinished() const { return m_finished; }
    // Drops every member without telling anyone (server shutdown).
    void shutdown();

    std::size_t activeCount() const;
    const Table& roomProperties() const { return m_properties; }

  private:
    struct Member {
        MemberInfo info;
        std::uint64_t peerId = 0;
        PeerRef peer;
        std::string secret;
        Clock::time_point inactiveUntil{};
        std::int64_t joinedAtSeq = 0;   // the room's seq when it joined: nothing older is its
        std::int64_t inactiveAtSeq = 0; // the room's seq when its drop was noticed
        // While inactive: the newest event that was already older than the replay window when
        // the drop was noticed, so surely read; the events after it are kept for the rejoin.
        std::int64_t keepAfterSeq = 0;
    };
    // A room event as it was broadcast: every member but `exceptActor` was sent it.
    struct Sent {
        std::int64_t seq = 0;
        std::int32_t exceptActor = 0;
        OutFramePtr frame;
        Clock::time_point at{}; // when it was sent (the room's latest known time)
    };

    Member* findByPeer(std::uint64_t peerId);
    Member* findByActor(std::int32_t actor);
    Member* activeWriter(const std::shared_ptr<Peer>& peer);
    OutFramePtr frameOf(const Event& event, Clock::time_point origin = {}, bool isNotification = false) const;
    void sendTo(const Member& m, const OutFramePtr& frame);
    void sendTo(const std::shared_ptr<Peer>& peer, const Event& event);
    void refuse(const std::shared_ptr<Peer>& peer, std::int32_t requestId, ErrorCode code,
                std::string message);
    // Numbers the room event, sends it to every active member but `exceptActor` and keeps it
    // for rejoins.
    void broadcast(Event event, std::int32_t exceptActor = 0, Clock::time_point origin = {},
                   bool isNotification = false);
    void remember(Sent sent);
    void forgetFront();
    // What keeping one event holds on the heap; the history's byte bound counts this.
    static std::size_t keptCost(const OutFrame& frame);
    void noteTime(Clock::time_point now);
    // The events after `afterSeq` that were sent to `actor`; nothing when some were let go.
    std::optional<std::vector<OutFramePtr>> replayFor(std::int32_t actor, std::int64_t afterSeq) const;
    JoinedEvent joinedFor(const Member& m, std::int32_t requestId, bool isRejoin, bool isCreator,
                          Clock::time_point now) const;
    void deactivate(Member& m, Clock::time_point now);
    void remove(std::int32_t actor, Clock::time_point now);
    void afterActiveLeft(std::int32_t actor, Clock::time_point now);
    void electMasterIfNone();
    void syncDirectory();
    std::int32_t emptyTtlMs() const;
    static bool fitsLimits(const Table& table, const PropertyList& write);

    std::string m_name;
    RoomOptions m_options;
    Table m_properties;
    std::string m_scene;
    std::vector<Member> m_members; // in actor order
    std::int32_t m_nextActor = 1;
    std::int32_t m_master = 0;
    Clock::time_point m_epoch;
    std::optional<Clock::time_point> m_emptySince;
    bool m_othersEntered = false; // someone besides the creator entered once
    bool m_finished = false;
    Directory& m_directory;
    Metrics& m_metrics;
    std::int64_t m_seq = 0;       // the last room event's number
    std::deque<Sent> m_sent;      // the latest room events, oldest first
    std::size_t m_sentBytes = 0;  // what m_sent holds on the heap (keptCost), not just its bytes
    std::int64_t m_forgotSeq = 0; // the newest event let go of m_sent
    Clock::time_point m_now{};    // the latest time the room was given
    Clock::duration m_replayWindow;
};

} // namespace nexo::server
