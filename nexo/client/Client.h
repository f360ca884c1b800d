#pragma once
// The room service client the game uses: connection, matchmaking, the current room with its
// members and tables, property writes, server time and scene synchronisation. No Boost here: the
// WebSocket transport lives behind a pimpl on its own I/O thread.
//
// Events are queued by the I/O thread and delivered to listeners only inside poll(), on the thread
// that calls it (the game's main thread, once per frame), in the order the server sent them. The
// tables a listener reads already hold the values of the event it is told about. A write updates
// the local copy at once; its notification still arrives like anyone else's.
//
// Index: settings and values | room view | listener | Client.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nexo/protocol/ErrorCode.h"
#include "nexo/protocol/Messages.h"
#include "nexo/protocol/Value.h"

namespace nexo {

// ---- settings and values --------------------------------------------------------------------
struct ClientSettings {
    std::string url = "ws://127.0.0.1:9350/"; // the service: ws://host:port/ or wss://host:port/
    int connectTimeoutMs = 5000;              // TCP connect plus WebSocket handshake
    int idleTimeoutMs = 10000;                // silence (pings included) that counts as a lost connection
    int timeSyncSamples = 3;                  // round trips measured after connecting and after each join
    std::string caFile{};                     // wss://: authorities to trust instead of the system's (PEM)
};

struct AuthValues {
    AuthType type = AuthType::Guest;
    std::string userId;                            // a guest is identified by it (the game: its nickname)
    std::map<std::string, std::string> parameters; // social login: "token"
};

enum class ClientState {
    Disconnected,
    Connecting,        // transport and handshake, then authentication
    ConnectedToMaster, // connected, not in a room
    Joining,           // a join random, create or rejoin is under way
    InRoom,
    Leaving, // leave sent, left-room not yet received (still counts as in a room)
    Disconnecting,
};

// ---- room view ------------------------------------------------------------------------------
struct Member {
    std::int32_t actor = 0;
    std::string nickname;
    std::string userId;
    bool isLocal = false;
    bool isActive = true; // false: left as inactive or lost its connection; may still rejoin
    Table properties;
};

struct RoomView {
    std::string name;
    std::int32_t maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    std::int32_t playerTtlMs = 0;
    std::int32_t emptyRoomTtlMs = 0;
    Table properties;
    std::vector<std::string> lobbyProperties;
    std::vector<Member> members; // in actor order, inactive members included
    std::int32_t masterActor = 0;
    std::int32_t localActor = 0;
    std::string scene; // last scene loaded for the room

    const Member* member(std::int32_t actor) const;
    Member* member(std::int32_t actor);
    const Member* localMember() const { return member(localActor); }
    // Active members only: what "the room holds N members" means in the game.
    int memberCount() const;
};

// ---- listener -------------------------------------------------------------------------------
// Every handler is optional. Handlers run inside Client::poll() on the polling thread.
class ClientListener {
  public:
    virtual ~ClientListener() = default;
    virtual void onConnectedToMaster() {}
    virtual void onDisconnected(const std::string& cause) {}
    virtual void onJoinedRoom() {}
    virtual void onJoinRandomFailed(ErrorCode code, const std::string& message) {}
    virtual void onCreateRoomFailed(ErrorCode code, const std::string& message) {}
    virtual void onJoinRoomFailed(ErrorCode code, const std::string& message) {} // a rejoin
    virtual void onLeftRoom() {}
    virtual void onPlayerEntered(const Member& member) {}
    // The member is still readable (nickname, tables) during the call, also when it is gone.
    virtual void onPlayerLeft(const Member& member, bool becameInactive) {}
    virtual void onMasterClientSwitched(const Member* newMaster) {}
    virtual void onRoomPropertiesChanged(const PropertyList& changed) {}
    virtual void onPlayerPropertiesChanged(const Member& member, const PropertyList& changed) {}
    virtual void onRoomFlagsChanged(bool isOpen, bool isVisible) {}
    // Refused writes and protocol errors (requestId 0 on the wire).
    virtual void onError(ErrorCode code, const std::string& message) {}
};

// ---- Client ---------------------------------------------------------------------------------
// Thread safety: every member function must be called from one thread, the one that calls
// poll(), except serverTime() and state(), which are safe from any thread. The I/O thread only
// queues events; it never touches the room view or calls a listener.
class Client {
  public:
    explicit Client(ClientSettings settings = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void setSettings(const ClientSettings& settings);
    const ClientSettings& settings() const;

    void addListener(ClientListener* listener);
    void removeListener(ClientListener* listener); // safe inside a handler

    // ---- connection ----
    void setNickname(const std::string& nickname);
    const std::string& nickname() const;
    void setAppVersion(const std::string& version);
    const std::string& appVersion() const;
    // Absent until set or created; the lobby creates it when missing and clears it before a
    // disconnection the player asked for.
    std::optional<AuthValues>& authValues();
    void clearAuthValues();

    ClientState state() const;
    bool isConnected() const; // connected to the service: at the master stage or in a room
    bool inRoom() const;      // in a room (also while its leave is under way)

    bool connect(); // false unless disconnected
    void disconnect();
    // Connects again and takes back the seat of the room it was in when the connection was lost
    // (or it left as inactive), while the room's player time-to-live holds it. False when there
    // is no such room or the client is not disconnected.
    bool reconnectAndRejoin();
    // While connected (at the master stage): takes back the seat of the room this client left as
    // inactive. False when there is no such seat to ask for.
    bool rejoinRoom();

    // ---- matchmaking ----
    bool joinRandom(const PropertyList& expected, std::int32_t maxPlayers);
    bool createRoom(const RoomOptions& options);
    bool leaveRoom(bool becomeInactive);

    // ---- the current room ----
    const RoomView* currentRoom() const; // null when not in a room
    bool isMasterClient() const;
    const Member* masterClient() const;
    const Member* localPlayer() const;

    // Merged into the local copy at once, then sent. False (nothing changed) when not in a room,
    // the actor is unknown, or the write breaks a limit.
    bool setRoomProperties(const PropertyList& properties);
    bool setPlayerProperties(std::int32_t actor, const PropertyList& properties);
    bool setRoomOpen(bool isOpen);
    bool setRoomVisible(bool isVisible);

    // Seconds on the service's clock (the room's clock while in a room), estimated from round trips.
    double serverTime() const;

    // ---- scenes ----
    // Members follow the scene that any member loads for the room (on by default).
    void setAutomaticallySyncScene(bool on);
    bool automaticallySyncScene() const;
    // Called on the polling thread to load a scene; dispatch is held from then until
    // sceneLoaded(), so notifications that follow reach the new scene's components.
    void setSceneLoader(std::function<void(const std::string&)> loader);
    // In a room: every member (this one included) loads it. Outside a room: loads it locally.
    void loadScene(const std::string& scene);
    void sceneLoaded();
    // Holds or releases delivery of events explicitly (also used by scene loading).
    void setDispatchHeld(bool held);
    bool isDispatchHeld() const;

    // Delivers queued events in order; returns how many were delivered.
    int poll();

  private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

const char* clientStateName(ClientState state);

} // namespace nexo
