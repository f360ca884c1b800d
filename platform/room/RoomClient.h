#pragma once
// The room service client as game code sees it: connection, matchmaking, the current room with its
// members and their tables, property writes, server time and scene synchronisation. No network
// library appears here, so a scene test can put a fake behind the same interface.
//
// The data are the plain types of nexo/protocol (RoomModel.h, Messages.h, Value.h), the ones the
// client library keeps its room in: the room view, its members and tables, the creation options,
// the authentication values, the connection state and the listener. currentRoom() is a view of
// the client's own copy, never a per-frame mirror of it.
//
// Everything is main-thread only. Events reach listeners between frames (in the engine's completion
// step), in the order the service sent them; the tables a listener reads already hold the values of
// the event it is told about. A write updates the local copy at once and still produces its
// notification, for the writer too.
//
// Index: subscription | RoomClient.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nexo/protocol/Messages.h"
#include "nexo/protocol/Result.h"
#include "nexo/protocol/RoomModel.h"
#include "nexo/protocol/Value.h"
#include "platform/engine/Connection.h"

namespace platform {

class Engine;

// ---- subscription ---------------------------------------------------------------------------
namespace detail {
struct RoomListenerRegistry;
}

// ---- RoomClient -----------------------------------------------------------------------------
class RoomClient {
  public:
    RoomClient();
    virtual ~RoomClient();
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    // Listeners. The connection keeps the listener registered while it lives; keep it as a field
    // of the listener's component, so a destroyed controller is never called back. A listener
    // removed (or destroyed with its connection) while an event is being delivered is not called
    // for the rest of it.
    [[nodiscard]] ScopedConnection addListener(nexo::ClientListener& listener);
    void removeListener(nexo::ClientListener& listener);

    // ---- connection ----
    virtual nexo::ClientState state() const = 0;
    // Connected to the service: at the master stage or in a room.
    bool isConnected() const;
    // In a room (also while its leave is under way).
    virtual bool inRoom() const = 0;

    virtual void setNickname(const std::string& nickname) = 0;
    virtual const std::string& nickname() const = 0;
    virtual void setAppVersion(const std::string& version) = 0;
    virtual const std::string& appVersion() const = 0;
    // Absent until set; the lobby creates them when missing and clears them before a disconnection
    // the player asked for.
    virtual const std::optional<nexo::AuthValues>& authValues() const = 0;
    virtual void setAuthValues(const nexo::AuthValues& values) = 0;
    virtual void clearAuthValues() = 0;

    // Requests that cannot be sent now are refused at once with their cause and change nothing
    // (nexo::ErrorCode AlreadyConnected, NotConnected, AlreadyInRoom, NotInRoom, NoSuchRoom,
    // NoSuchActor, or the limit a write breaks); success means sent, the answer is an event.
    //
    // Connects to the configured address. Refused unless disconnected.
    virtual nexo::Result<void> connect() = 0;
    virtual void disconnect() = 0;
    // Connects again and takes back this client's seat in the room it lost (or left as inactive),
    // while the room's player time-to-live holds it. Refused when there is no such seat or the
    // client is not disconnected.
    virtual nexo::Result<void> reconnectAndRejoin() = 0;
    // At the master stage: takes back the seat of the room this client left as inactive.
    virtual nexo::Result<void> rejoinRoom() = 0;

    // ---- matchmaking ----
    // A room whose listed properties equal `expected` and whose maximum is `maxPlayers` (0: any).
    // Ends in onJoinedRoom or onJoinRandomFailed (nexo::ErrorCode::NoMatch when no room fits).
    virtual nexo::Result<void> joinRandom(const nexo::PropertyList& expected, std::int32_t maxPlayers) = 0;
    // The same among the rooms that run rule set `rules` on the service (docs/room-rules.md). A
    // client that knows no rules joins as joinRandom does.
    virtual nexo::Result<void> joinRandomUnder(const std::string& rules, const nexo::PropertyList& expected,
                                               std::int32_t maxPlayers) {
        (void)rules;
        return joinRandom(expected, maxPlayers);
    }
    // Ends in onJoinedRoom (as the master client) or onCreateRoomFailed. The service names the room.
    virtual nexo::Result<void> createRoom(const nexo::RoomOptions& options) = 0;
    // Ends in onLeftRoom. With becomeInactive the seat stays for the room's player time-to-live.
    virtual nexo::Result<void> leaveRoom(bool becomeInactive) = 0;

    // ---- the current room ----
    // Null when not in a room. The client's own copy: pointers into it stay valid until the next
    // event or write.
    virtual const nexo::RoomView* currentRoom() const = 0;
    int memberCount() const;
    bool isMasterClient() const;
    const nexo::Member* masterClient() const;
    const nexo::Member* localPlayer() const;

    // Merged into the local copy at once, then sent; every member, the writer included, is notified
    // with every key written. Refused (nothing changed) when not in a room, the actor is unknown or
    // the write breaks a limit.
    virtual nexo::Result<void> setRoomProperties(const nexo::PropertyList& properties) = 0;
    // A compare-and-set: applied only while the room holds every `expected` key with exactly its
    // value (same type and value), checked in the order every member sees. Not merged into the
    // local copy before its notification; a refused write changes nothing, notifies nobody and
    // ends in onError(nexo::ErrorCode::ConditionFailed) for the writer. Refused as above.
    virtual nexo::Result<void> setRoomProperties(const nexo::PropertyList& properties,
                                                 const nexo::PropertyList& expected) = 0;
    virtual nexo::Result<void> setPlayerProperties(std::int32_t actor,
                                                   const nexo::PropertyList& properties) = 0;
    virtual nexo::Result<void> setRoomOpen(bool isOpen) = 0;
    virtual nexo::Result<void> setRoomVisible(bool isVisible) = 0;

    // Seconds on the service's clock, estimated from round trips. While in a room this is the
    // room's clock (0 at the room's creation), which keeps millisecond steps after narrowing to
    // float32 for hours; outside a room it counts from the session's start.
    virtual double serverTime() const = 0;

    // ---- scenes ----
    // Follow the scene that any member loads for the room (on by default).
    virtual void setAutomaticallySyncScene(bool on) = 0;
    virtual bool automaticallySyncScene() const = 0;
    // In a room: every member, this one included, loads `scene`; events that follow are held until
    // the new scene's components exist. Outside a room: loads it here only.
    virtual void loadScene(const std::string& scene) = 0;

  protected:
    // Delivers one event to every listener still registered when its turn comes.
    template <class F> void notify(F&& f);

  private:
    std::vector<std::uint64_t> listenerIds() const;
    nexo::ClientListener* listenerIfRegistered(std::uint64_t id) const;

    std::shared_ptr<detail::RoomListenerRegistry> m_listeners;
};

template <class F> void RoomClient::notify(F&& f) {
    // A snapshot: handlers may add or remove listeners (or destroy their owners) while they run.
    for (std::uint64_t id : listenerIds())
        if (nexo::ClientListener* listener = listenerIfRegistered(id))
            f(*listener);
}

// The room client the app put into the engine's services (null when none).
RoomClient* roomClient(Engine& engine);
void setRoomClient(Engine& engine, RoomClient* client);

} // namespace platform
