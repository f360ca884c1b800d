/*
 * Ties a nexo client to one engine: a pump in the engine polls the client, and the client's events
 * go out through the owner's notify to the game's listeners. Scene changes cross both ways: the
 * client asks the engine to load, the unloading hook holds event dispatch, and the loaded hook
 * tells the client to go on. The pump and the hooks reach the client through a shared link that is
 * cleared on detach, so engine and client can be destroyed in either order. The public methods
 * mostly pass straight through to the nexo client.
 */
#include "platform/room/NexoRoomClient.h"

#include "nexo/client/Client.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

// Index: engine link | Impl (attach, the bridge) | NexoRoomClient.

namespace platform {

// ---- engine link ----------------------------------------------------------------------------
// Shared between the client and the engine without either owning the other. The engine's pump
// holds the only strong reference, so the link dies with the engine (its pumps are destroyed) or
// when the client removes its pump; everything else holds it weakly and checks.
struct EngineLink {
    // Not checked before use: the link is owned by the engine's pump, so a link that can still be
    // locked implies a living engine.
    Engine* engine = nullptr;
    // Null once the client has detached; hooks left in the engine test it on each call.
    NexoRoomClient* client = nullptr;
};

// ---- Impl -----------------------------------------------------------------------------------
class NexoRoomClient::Impl final : public nexo::ClientListener {
  public:
    // Runs inside make_unique, before the owner's m_impl is set, so nothing called from here may
    // use the owner's forwarding methods yet.
    Impl(NexoRoomClient& owner, Engine& engine, const NexoRoomSettings& settings,
         nexo::TransportPool& transports)
        : m_owner(owner), m_client(settingsOf(settings), transports) {
        m_client.addListener(this);
        attach(engine);
    }

    ~Impl() override {
        // Comes first so that nothing m_client does during detach or its own destruction is
        // forwarded to the game through a dying object.
        m_client.removeListener(this);
        detach();
    }

    // Static because it runs in the initialiser list, before m_client exists. Fields not copied
    // here keep nexo's defaults, so a new setting needs its own line.
    static nexo::ClientSettings settingsOf(const NexoRoomSettings& s) {
        nexo::ClientSettings out;
        out.url = s.url;
        out.connectTimeoutMs = s.connectTimeoutMs;
        out.idleTimeoutMs = s.idleTimeoutMs;
        out.caFile = s.caFile;
        out.appId = s.appId;
        out.region = s.region;
        return out;
    }

    // ---- attach and detach ----
    void attach(Engine& engine) {
        auto link = std::make_shared<EngineLink>(EngineLink{&engine, &m_owner});
        m_link = link;
        // Captures the shared pointer by value; once attach returns, this copy is what keeps the
        // link alive.
        m_pumpId = engine.addPump([link] {
            if (link->client)
                link->client->m_impl->pump();
        });
        std::weak_ptr<EngineLink> weak = link;
        // The loader is stored in m_client, so it may use `this`, but it takes the link weakly: a
        // strong copy would keep the link alive after the engine is gone.
        m_client.setSceneLoader([this, weak](const std::string& scene) { loadSceneInEngine(weak, scene); });
        chainSceneHooks(engine.scenes(), weak);
        setRoomClient(engine, &m_owner);
    }

    // Later hooks run after earlier ones; ours stay in the chain after the client is gone and then
    // only forward, because a hook installed after ours may have captured it.
    static void chainSceneHooks(SceneManager& scenes, std::weak_ptr<EngineLink> weak) {
        auto unloading = scenes.onSceneUnloading;
        // The previous hook is copied into the new one and runs first, so hooks installed by
        // others keep working.
        scenes.onSceneUnloading = [weak, unloading] {
            if (unloading)
                unloading();
            // Holds events while the old scene goes down, so they wait for the new scene's
            // listeners. This applies to scene changes the game starts itself as well.
            if (auto link = weak.lock(); link && link->client)
                link->client->nexoClient().setDispatchHeld(true);
        };
        auto loaded = scenes.onSceneLoaded;
        scenes.onSceneLoaded = [weak, loaded](const Scene& scene) {
            if (loaded)
                loaded(scene);
            // Comes after the earlier hooks, so their work on the new scene is done before the
            // held events may flow.
            if (auto link = weak.lock(); link && link->client)
                link->client->nexoClient().sceneLoaded();
        };
    }

    void detach() {
        // The locked copy also keeps the link valid until this function returns, past the removal
        // of the pump.
        auto link = m_link.lock();
        if (!link)
            return; // the engine went first
        // The chained scene hooks cannot be taken out of the engine, so this is what turns them
        // into plain forwarders.
        link->client = nullptr;
        // Another client may have been registered with the engine since; only our own registration
        // is cleared.
        if (roomClient(*link->engine) == &m_owner)
            setRoomClient(*link->engine, nullptr);
        link->engine->removePump(m_pumpId); // drops the last strong reference
    }

    // Runs in the loader that nexo calls with dispatch already held; a load that cannot happen
    // must release the hold, or no event would ever be delivered again.
    void loadSceneInEngine(const std::weak_ptr<EngineLink>& weak, const std::string& scene) {
        auto link = weak.lock();
        // On success the hold is left in place, and the loaded hook ends it by calling
        // sceneLoaded().
        if (link && link->engine->scenes().load(scene))
            return;
        debugLog("room service: scene \"" + scene + "\" cannot be loaded here; events flow on");
        // Also reached when the link has expired, that is, when there is no engine left to load
        // into.
        m_client.sceneLoaded();
    }

    // Turns false when the engine is destroyed, since its pump held the link; the client itself
    // remains usable as an object.
    bool isAttached() const { return !m_link.expired(); }

    // The room the game reads is the client's own copy, so a pump is the client's poll and
    // nothing more.
    void pump() { m_client.poll(); }

    // ---- the bridge: the client's events to the game's listeners, as they are ----
    // The game's listeners are registered with the RoomClient (scoped subscriptions), not with
    // the library client; this one listener hands every event on.
    template <class... Params, class... Args>
    void forward(void (nexo::ClientListener::*handler)(Params...), const Args&... args) {
        // Handler parameters and arguments are separate packs because they deduce differently: for
        // onDisconnected one is `const std::string&`, the other `std::string`. The arguments are
        // captured by reference, so they are valid only during the notify call.
        m_owner.notify([&](nexo::ClientListener& l) { (l.*handler)(args...); });
    }

    void onConnectedToMaster() override { forward(&nexo::ClientListener::onConnectedToMaster); }
    void onDisconnected(const std::string& cause) override {
        debugLog("room service: disconnected: " + cause);
        forward(&nexo::ClientListener::onDisconnected, cause);
    }
    void onJoinedRoom() override { forward(&nexo::ClientListener::onJoinedRoom); }
    void onJoinRandomFailed(nexo::ErrorCode code, const std::string& message) override {
        forward(&nexo::ClientListener::onJoinRandomFailed, code, message);
    }
    void onCreateRoomFailed(nexo::ErrorCode code, const std::string& message) override {
        forward(&nexo::ClientListener::onCreateRoomFailed, code, message);
    }
    void onJoinRoomFailed(nexo::ErrorCode code, const std::string& message) override {
        forward(&nexo::ClientListener::onJoinRoomFailed, code, message);
    }
    void onLeftRoom() override { forward(&nexo::ClientListener::onLeftRoom); }
    void onPlayerEntered(const nexo::Member& member) override {
        forward(&nexo::ClientListener::onPlayerEntered, member);
    }
    void onPlayerLeft(const nexo::Member& member, bool becameInactive) override {
        forward(&nexo::ClientListener::onPlayerLeft, member, becameInactive);
    }
    // The one event that carries its member as a pointer; it is passed on unchecked.
    void onMasterClientSwitched(const nexo::Member* newMaster) override {
        forward(&nexo::ClientListener::onMasterClientSwitched, newMaster);
    }
    void onRoomPropertiesChanged(const nexo::PropertyList& changed) override {
        forward(&nexo::ClientListener::onRoomPropertiesChanged, changed);
    }
    void onPlayerPropertiesChanged(const nexo::Member& member, const nexo::PropertyList& changed) override {
        forward(&nexo::ClientListener::onPlayerPropertiesChanged, member, changed);
    }
    void onRoomFlagsChanged(bool isOpen, bool isVisible) override {
        forward(&nexo::ClientListener::onRoomFlagsChanged, isOpen, isVisible);
    }
    void onError(nexo::ErrorCode code, const std::string& message) override {
        forward(&nexo::ClientListener::onError, code, message);
    }

    NexoRoomClient& m_owner;
    nexo::Client m_client;
    // Weak on purpose: a strong reference here would let detach() lock the link after the engine's
    // death and use a dangling engine pointer.
    std::weak_ptr<EngineLink> m_link;
    // Identifies our pump for removePump in detach().
    int m_pumpId = 0;
};

// ---- NexoRoomClient -------------------------------------------------------------------------
// NexoRoomClient(Engine&, NexoRoomSettings) is in NexoRoomClientSockets.cpp.
NexoRoomClient::NexoRoomClient(Engine& engine, NexoRoomSettings settings, nexo::TransportPool& transports)
    : m_impl(std::make_unique<Impl>(*this, engine, settings, transports)) {}

// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
NexoRoomClient::~NexoRoomClient() = default;

void NexoRoomClient::setServerAddress(const std::string& url) {
    // Edits a copy of the current settings and writes it back whole, so timeouts, region and the
    // rest survive a change of address.
    auto settings = m_impl->m_client.settings();
    settings.url = url;
    m_impl->m_client.setSettings(settings);
}
const std::string& NexoRoomClient::serverAddress() const {
    return m_impl->m_client.settings().url;
}
bool NexoRoomClient::isAttached() const {
    return m_impl->isAttached();
}
// Gives direct access to the library client; the scene hooks use it to hold and resume dispatch. A
// listener added there bypasses the owner's scoped subscriptions.
nexo::Client& NexoRoomClient::nexoClient() {
    return m_impl->m_client;
}

nexo::ClientState NexoRoomClient::state() const {
    return m_impl->m_client.state();
}
bool NexoRoomClient::inRoom() const {
    return m_impl->m_client.inRoom();
}

void NexoRoomClient::setNickname(const std::string& nickname) {
    m_impl->m_client.setNickname(nickname);
}
const std::string& NexoRoomClient::nickname() const {
    return m_impl->m_client.nickname();
}
void NexoRoomClient::setAppVersion(const std::string& version) {
    m_impl->m_client.setAppVersion(version);
}
const std::string& NexoRoomClient::appVersion() const {
    return m_impl->m_client.appVersion();
}

const std::optional<nexo::AuthValues>& NexoRoomClient::authValues() const {
    return m_impl->m_client.authValues();
}
void NexoRoomClient::setAuthValues(const nexo::AuthValues& values) {
    m_impl->m_client.setAuthValues(values);
}
void NexoRoomClient::clearAuthValues() {
    m_impl->m_client.clearAuthValues();
}

nexo::Result<void> NexoRoomClient::connect() {
    // Refused before the nexo client is touched, so the caller learns of it from the returned
    // NotConnected error and not from an event.
    if (serverAddress().empty()) {
        debugLog("error: room service: no address to connect to; resolve one with RoomServiceLauncher");
        return nexo::makeError(nexo::ErrorCode::NotConnected, "no room service address");
    }
    return m_impl->m_client.connect();
}
void NexoRoomClient::disconnect() {
    m_impl->m_client.disconnect();
}
nexo::Result<void> NexoRoomClient::reconnectAndRejoin() {
    return m_impl->m_client.reconnectAndRejoin();
}
nexo::Result<void> NexoRoomClient::rejoinRoom() {
    return m_impl->m_client.rejoinRoom();
}

nexo::Result<void> NexoRoomClient::joinRandom(const nexo::PropertyList& expected, std::int32_t maxPlayers) {
    return m_impl->m_client.joinRandom(expected, maxPlayers);
}
nexo::Result<void> NexoRoomClient::joinRandomUnder(const std::string& rules,
                                                   const nexo::PropertyList& expected,
                                                   std::int32_t maxPlayers) {
    // The rules come first in this method but last in nexo's joinRandom; the plain joinRandom
    // above leaves that argument at its default.
    return m_impl->m_client.joinRandom(expected, maxPlayers, rules);
}
nexo::Result<void> NexoRoomClient::createRoom(const nexo::RoomOptions& options) {
    return m_impl->m_client.createRoom(options);
}
nexo::Result<void> NexoRoomClient::leaveRoom(bool becomeInactive) {
    return m_impl->m_client.leaveRoom(becomeInactive);
}

// Hands out the client's own view of the room, not a snapshot, so what it shows can change with a
// later pump.
const nexo::RoomView* NexoRoomClient::currentRoom() const {
    return m_impl->m_client.currentRoom();
}
nexo::Result<void> NexoRoomClient::setRoomProperties(const nexo::PropertyList& properties) {
    return m_impl->m_client.setRoomProperties(properties);
}
nexo::Result<void> NexoRoomClient::setRoomProperties(const nexo::PropertyList& properties,
                                                     const nexo::PropertyList& expected) {
    return m_impl->m_client.setRoomProperties(properties, expected);
}
nexo::Result<void> NexoRoomClient::setPlayerProperties(std::int32_t actor,
                                                       const nexo::PropertyList& properties) {
    return m_impl->m_client.setPlayerProperties(actor, properties);
}
nexo::Result<void> NexoRoomClient::setRoomOpen(bool isOpen) {
    return m_impl->m_client.setRoomOpen(isOpen);
}
nexo::Result<void> NexoRoomClient::setRoomVisible(bool isVisible) {
    return m_impl->m_client.setRoomVisible(isVisible);
}

double NexoRoomClient::serverTime() const {
    return m_impl->m_client.serverTime();
}

void NexoRoomClient::setAutomaticallySyncScene(bool on) {
    m_impl->m_client.setAutomaticallySyncScene(on);
}
bool NexoRoomClient::automaticallySyncScene() const {
    return m_impl->m_client.automaticallySyncScene();
}
// Goes through the nexo client instead of straight to the engine's scenes; the loader set in
// attach() is the way back to the engine.
void NexoRoomClient::loadScene(const std::string& scene) {
    m_impl->m_client.loadScene(scene);
}

} // namespace platform
