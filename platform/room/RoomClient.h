#pragma once
// The room service client as game code sees it: connection, matchmaking, the current room with its
// members and their tables, property writes, server time and scene synchronisation. No network
// library and no nexo type appears here, so a scene test can put a fake behind the same interface.
//
// Everything is main-thread only. Events reach listeners between frames (in the engine's completion
// step), in the order the service sent them; the tables a listener reads already hold the values of
// the event it is told about. A write updates the local copy at once and still produces its
// notification, for the writer too.
//
// Index: values and tables | room view | options | listener and subscription | RoomClient.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/engine/Connection.h"

namespace platform {

class Engine;

// ---- values and tables ----------------------------------------------------------------------
// A value is exactly one of int32, float32 or string; the service refuses any other type.
using RoomValue = std::variant<std::int32_t, float, std::string>;
// One write, keys in the writer's order; notifications carry the same list (equal values included).
using RoomProperty = std::pair<std::string, RoomValue>;
using RoomPropertyList = std::vector<RoomProperty>;
// A stored table, by exact (case-sensitive) key.
using RoomTable = std::map<std::string, RoomValue>;

// Typed lookups: null when the key is absent or holds another type.
const std::int32_t* roomInt(const RoomTable& table, const std::string& key);
const float* roomFloat(const RoomTable& table, const std::string& key);
const std::string* roomString(const RoomTable& table, const std::string& key);
// The value of `key` in a notification's changed list (the last one when written twice), or null.
const RoomValue* changedValue(const RoomPropertyList& changed, const std::string& key);

// ---- connection -----------------------------------------------------------------------------
enum class RoomConnectionState {
    Disconnected,
    Connecting,        // transport, handshake and authentication
    ConnectedToMaster, // connected, in no room
    Joining,           // a join random, create or rejoin is under way
    InRoom,
    Leaving, // leave sent, not yet confirmed (still counts as in a room)
    Disconnecting,
};
const char* roomConnectionStateName(RoomConnectionState state);

enum class RoomAuthType { Guest, Facebook };

struct RoomAuthValues {
    RoomAuthType type = RoomAuthType::Guest;
    std::string userId;                            // a guest: its nickname
    std::map<std::string, std::string> parameters; // social login: "token" (never logged)
};

// A refusal from the service: its wire code ("noMatch", "roomFull", "notMember", …) and text.
struct RoomError {
    std::string code;
    std::string message;
};

// ---- room view ------------------------------------------------------------------------------
struct RoomMember {
    std::int32_t actorNumber = 0;
    std::string nickname;
    std::string userId;
    bool isLocal = false;
    bool isActive = true; // false: left as inactive or lost its connection; its seat is kept
    RoomTable properties;

    // One line for logs: "#2 'Ada' user=Ada inactive {FlagName=fr, XP=4}".
    std::string toString() const;
};

struct RoomInfo {
    std::string name;
    std::int32_t maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    std::int32_t playerTtlMs = 0;
    std::int32_t emptyRoomTtlMs = 0;
    RoomTable properties;
    std::vector<std::string> lobbyProperties;
    std::vector<RoomMember> members; // in actor order, inactive members included
    std::int32_t masterActorNumber = 0;
    std::int32_t localActorNumber = 0;
    std::string scene; // the scene last loaded for the room ("" when none)

    const RoomMember* member(std::int32_t actorNumber) const;
    const RoomMember* localMember() const { return member(localActorNumber); }
    // Active members only: what "the room holds N members" means in the game.
    int memberCount() const;
};

// ---- options --------------------------------------------------------------------------------
// The settings of a new room; the service chooses its name.
struct RoomCreateOptions {
    std::int32_t maxPlayers = 2;
    bool isOpen = true;
    bool isVisible = true;
    RoomPropertyList properties;              // the initial room table
    std::vector<std::string> lobbyProperties; // the keys a join random may filter on
    std::int32_t playerTtlMs = 0;             // how long a member that left as inactive keeps its seat
    std::int32_t emptyRoomTtlMs = 0;          // how long a room without active members lives on
};

// ---- listener and subscription --------------------------------------------------------------
// Every handler is optional.
class RoomListener {
  public:
    virtual ~RoomListener() = default;
    virtual void onConnectedToMaster() {}
    virtual void onDisconnected(const std::string& cause) {}
    virtual void onJoinedRoom() {}
    virtual void onJoinRandomFailed(const RoomError& error) {}
    virtual void onCreateRoomFailed(const RoomError& error) {}
    virtual void onJoinRoomFailed(const RoomError& error) {} // a rejoin that was refused
    virtual void onLeftRoom() {}
    virtual void onPlayerEntered(const RoomMember& member) {}
    // `member` is a copy: its nickname and tables stay readable even when it is gone for good.
    virtual void onPlayerLeft(const RoomMember& member, bool becameInactive) {}
    virtual void onMasterClientSwitched(const RoomMember* newMaster) {}
    virtual void onRoomPropertiesChanged(const RoomPropertyList& changed) {}
    virtual void onPlayerPropertiesChanged(const RoomMember& member, const RoomPropertyList& changed) {}
    virtual void onRoomFlagsChanged(bool isOpen, bool isVisible) {}
    // Refused writes and other errors that belong to no pending request.
    virtual void onError(const RoomError& error) {}
};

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
    [[nodiscard]] ScopedConnection addListener(RoomListener& listener);
    void removeListener(RoomListener& listener);

    // ---- connection ----
    virtual RoomConnectionState state() const = 0;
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
    virtual const std::optional<RoomAuthValues>& authValues() const = 0;
    virtual void setAuthValues(const RoomAuthValues& values) = 0;
    virtual void clearAuthValues() = 0;

    // Connects to the configured address. False unless disconnected.
    virtual bool connect() = 0;
    virtual void disconnect() = 0;
    // Connects again and takes back this client's seat in the room it lost (or left as inactive),
    // while the room's player time-to-live holds it. False when there is no such seat or the client
    // is not disconnected.
    virtual bool reconnectAndRejoin() = 0;
    // At the master stage: takes back the seat of the room this client left as inactive.
    virtual bool rejoinRoom() = 0;

    // ---- matchmaking ----
    // A room whose listed properties equal `expected` and whose maximum is `maxPlayers` (0: any).
    // Ends in onJoinedRoom or onJoinRandomFailed (code "noMatch" when no room fits).
    virtual bool joinRandom(const RoomPropertyList& expected, std::int32_t maxPlayers) = 0;
    // Ends in onJoinedRoom (as the master client) or onCreateRoomFailed.
    virtual bool createRoom(const RoomCreateOptions& options) = 0;
    // Ends in onLeftRoom. With becomeInactive the seat stays for the room's player time-to-live.
    virtual bool leaveRoom(bool becomeInactive) = 0;

    // ---- the current room ----
    // Null when not in a room. Pointers into it stay valid until the next event or write.
    virtual const RoomInfo* currentRoom() const = 0;
    int memberCount() const;
    bool isMasterClient() const;
    const RoomMember* masterClient() const;
    const RoomMember* localPlayer() const;

    // Merged into the local copy at once, then sent; every member, the writer included, is notified
    // with every key written. False (nothing changed) when not in a room, the actor is unknown or
    // the write breaks a limit.
    virtual bool setRoomProperties(const RoomPropertyList& properties) = 0;
    virtual bool setPlayerProperties(std::int32_t actorNumber, const RoomPropertyList& properties) = 0;
    virtual bool setRoomOpen(bool isOpen) = 0;
    virtual bool setRoomVisible(bool isVisible) = 0;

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
    RoomListener* listenerIfRegistered(std::uint64_t id) const;

    std::shared_ptr<detail::RoomListenerRegistry> m_listeners;
};

template <class F> void RoomClient::notify(F&& f) {
    // A snapshot: handlers may add or remove listeners (or destroy their owners) while they run.
    for (std::uint64_t id : listenerIds())
        if (RoomListener* listener = listenerIfRegistered(id))
            f(*listener);
}

// The room client the app put into the engine's services (null when none).
RoomClient* roomClient(Engine& engine);
void setRoomClient(Engine& engine, RoomClient* client);

} // namespace platform
