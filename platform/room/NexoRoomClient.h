#pragma once
// The room client on the nexo service, attached to an engine. It registers a pump, so events are
// delivered once per frame on the main thread (in the engine's completion step), in order; it loads
// the room's scenes through engine.scenes().load(name); and it holds events from the moment a scene
// starts to unload until the new scene's components exist, so the first notifications of a scene
// reach the components that subscribe when they are created or enabled.
//
// The room the game reads is the library client's own copy (nexo::Client::currentRoom()), and its
// events reach the game's listeners as the library hands them over: nothing is converted or copied
// per frame.
//
// The client and its engine may be destroyed in either order: whichever goes second finds the
// other gone and leaves it alone. Main-thread only, like every RoomClient.

#include <memory>
#include <string>

#include "platform/room/RoomClient.h"

namespace nexo {
class Client;
class TransportPool;
} // namespace nexo

namespace platform {

struct NexoRoomSettings {
    std::string url;             // "ws://127.0.0.1:7750/"; RoomServiceLauncher gives the default
    int connectTimeoutMs = 5000; // TCP connect plus WebSocket handshake
    int idleTimeoutMs = 10000;   // silence that counts as a lost connection
    std::string caFile{};        // wss://: authorities to trust instead of the system's (PEM file)
    std::string appId{};         // the room service's application id: only games of one id meet
    std::string region{};        // the players' region: only games of one region meet
};

class NexoRoomClient final : public RoomClient {
  public:
    // Attaches to `engine` (pump, scene loader, scene hooks chained after any installed ones) and
    // puts itself into the engine's room slot (platform::roomClient(engine)).
    NexoRoomClient(Engine& engine, NexoRoomSettings settings);
    // The same on the connections that `transports` makes (a network in memory, in tests), which
    // must outlive the client.
    NexoRoomClient(Engine& engine, NexoRoomSettings settings, nexo::TransportPool& transports);
    ~NexoRoomClient() override;

    // Takes effect at the next connect().
    void setServerAddress(const std::string& url);
    const std::string& serverAddress() const;
    // False once the engine has been destroyed (the client then only answers queries).
    bool isAttached() const;
    // The library client underneath, for tests and tools.
    nexo::Client& nexoClient();

    // ---- RoomClient ----
    nexo::ClientState state() const override;
    bool inRoom() const override;
    void setNickname(const std::string& nickname) override;
    const std::string& nickname() const override;
    void setAppVersion(const std::string& version) override;
    const std::string& appVersion() const override;
    const std::optional<nexo::AuthValues>& authValues() const override;
    void setAuthValues(const nexo::AuthValues& values) override;
    void clearAuthValues() override;
    nexo::Result<void> connect() override;
    void disconnect() override;
    nexo::Result<void> reconnectAndRejoin() override;
    nexo::Result<void> rejoinRoom() override;
    nexo::Result<void> joinRandom(const nexo::PropertyList& expected, std::int32_t maxPlayers) override;
    nexo::Result<void> joinRandomUnder(const std::string& rules, const nexo::PropertyList& expected,
                                       std::int32_t maxPlayers) override;
    nexo::Result<void> createRoom(const nexo::RoomOptions& options) override;
    nexo::Result<void> leaveRoom(bool becomeInactive) override;
    const nexo::RoomView* currentRoom() const override;
    nexo::Result<void> setRoomProperties(const nexo::PropertyList& properties) override;
    nexo::Result<void> setRoomProperties(const nexo::PropertyList& properties,
                                         const nexo::PropertyList& expected) override;
    nexo::Result<void> setPlayerProperties(std::int32_t actor, const nexo::PropertyList& properties) override;
    nexo::Result<void> setRoomOpen(bool isOpen) override;
    nexo::Result<void> setRoomVisible(bool isVisible) override;
    double serverTime() const override;
    void setAutomaticallySyncScene(bool on) override;
    bool automaticallySyncScene() const override;
    void loadScene(const std::string& scene) override;

  private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
