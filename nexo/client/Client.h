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
// The room view, its members, the connection state and the listener are the plain types of
// nexo/protocol/RoomModel.h, which the game's room interface uses as they are.
//
// Index: settings | Client.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "nexo/protocol/Messages.h"
#include "nexo/protocol/Result.h"
#include "nexo/protocol/RoomModel.h"

namespace nexo {

class TransportPool; // nexo/client/Transport.h

// ---- settings -----------------------------------------------------------------------------
struct ClientSettings {
    std::string url = "ws://127.0.0.1:9350/"; // the service: ws://host:port/ or wss://host:port/
    int connectTimeoutMs = 5000;              // TCP connect plus WebSocket handshake
    int idleTimeoutMs = 10000;                // silence (pings included) that counts as a lost connection
    int timeSyncSamples = 3;                  // round trips measured after connecting and after each join
    std::string caFile{};                     // wss://: authorities to trust instead of the system's (PEM)
    std::string appId{};                      // sent at connect: only sessions of one application meet
    std::string region{};                     // sent at connect: only sessions of one region meet
};

// ---- Client ---------------------------------------------------------------------------------
// Thread safety: every member function must be called from one thread, the one that calls
// poll(), except serverTime() and state(), which are safe from any thread. The I/O thread only
// queues events; it never touches the room view or calls a listener.
class Client {
  public:
    explicit Client(ClientSettings settings = {});
    // Shares the I/O threads of `pool` instead of starting one of its own. A client alone costs
    // two threads and four descriptors while connected, so programs that hold thousands of
    // clients (the soak) make them on one pool. The pool's threads live as long as any client
    // made on it.
    Client(ClientSettings settings, TransportPool& pool);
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
    // Absent until set; the lobby sets them when missing and clears them before a disconnection
    // the player asked for. Sent with the next connect().
    const std::optional<AuthValues>& authValues() const;
    void setAuthValues(const AuthValues& values);
    void clearAuthValues();

    ClientState state() const;
    bool isConnected() const; // connected to the service: at the master stage or in a room
    bool inRoom() const;      // in a room (also while its leave is under way)

    // Requests that cannot be sent now are refused at once with the cause and change nothing:
    // AlreadyConnected, NotConnected, AlreadyInRoom (in a room or joining one), NotInRoom,
    // NoSuchRoom (nothing to rejoin), NoSuchActor, or the limit a write breaks (checkWrite).
    // Success means sent; the service's answer comes as an event.
    Result<void> connect(); // refused unless disconnected
    void disconnect();
    // Connects again and takes back the seat of the room it was in when the connection was lost
    // (or it left as inactive), while the room's player time-to-live holds it. Refused when there
    // is no such room or the client is not disconnected. Both rejoins name the last room event
    // this client received, so the service replays every event after it, also those it sent to
    // the connection before noticing that it was gone.
    Result<void> reconnectAndRejoin();
    // While connected (at the master stage): takes back the seat of the room this client left as
    // inactive. Refused when there is no such seat to ask for.
    Result<void> rejoinRoom();

    // ---- matchmaking ----
    // With `rules`, only rooms that run that rule set on the server (docs/room-rules.md).
    Result<void> joinRandom(const PropertyList& expected, std::int32_t maxPlayers,
                            const std::optional<std::string>& rules = std::nullopt);
    Result<void> createRoom(const RoomOptions& options);
    Result<void> leaveRoom(bool becomeInactive);

    // ---- the current room ----
    const RoomView* currentRoom() const; // null when not in a room
    bool isMasterClient() const;
    const Member* masterClient() const;
    const Member* localPlayer() const;

    // Merged into the local copy at once, then sent. Refused (nothing changed) when not in a room,
    // the actor is unknown, or the write breaks a limit.
    Result<void> setRoomProperties(const PropertyList& properties);
    // Applied only while the room holds every `expected` key with its value, in the room's one
    // order; not merged locally before its notification comes. A refusal is delivered as
    // onError(ErrorCode::ConditionFailed). An empty `expected` is the plain write above.
    Result<void> setRoomProperties(const PropertyList& properties, const PropertyList& expected);
    Result<void> setPlayerProperties(std::int32_t actor, const PropertyList& properties);
    Result<void> setRoomOpen(bool isOpen);
    Result<void> setRoomVisible(bool isVisible);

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

} // namespace nexo
