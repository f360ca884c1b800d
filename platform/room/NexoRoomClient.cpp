#include "platform/room/NexoRoomClient.h"

#include <type_traits>

#include "nexo/client/Client.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

// Index: conversions | engine link | Impl (bridge, mirror, attach) | NexoRoomClient.

namespace platform {

// The game's value types are the protocol's, so tables and writes pass through without copies of
// each value's representation.
static_assert(std::is_same_v<RoomValue, nexo::Value>);
static_assert(std::is_same_v<RoomPropertyList, nexo::PropertyList>);
static_assert(std::is_same_v<RoomTable, nexo::Table>);

// ---- conversions ----------------------------------------------------------------------------
namespace {

RoomError errorOf(nexo::ErrorCode code, const std::string& message) {
    return RoomError{std::string(nexo::errorCodeName(code)), message};
}

void assign(RoomMember& out, const nexo::Member& in) {
    out.actorNumber = in.actor;
    out.nickname = in.nickname;
    out.userId = in.userId;
    out.isLocal = in.isLocal;
    out.isActive = in.isActive;
    out.properties = in.properties;
}

RoomMember memberOf(const nexo::Member& in) {
    RoomMember out;
    assign(out, in);
    return out;
}

nexo::AuthValues authOf(const RoomAuthValues& in) {
    nexo::AuthValues out;
    out.type = in.type == RoomAuthType::Facebook ? nexo::AuthType::Facebook : nexo::AuthType::Guest;
    out.userId = in.userId;
    out.parameters = in.parameters;
    return out;
}

RoomConnectionState stateOf(nexo::ClientState s) {
    switch (s) {
    case nexo::ClientState::Disconnected:
        return RoomConnectionState::Disconnected;
    case nexo::ClientState::Connecting:
        return RoomConnectionState::Connecting;
    case nexo::ClientState::ConnectedToMaster:
        return RoomConnectionState::ConnectedToMaster;
    case nexo::ClientState::Joining:
        return RoomConnectionState::Joining;
    case nexo::ClientState::InRoom:
        return RoomConnectionState::InRoom;
    case nexo::ClientState::Leaving:
        return RoomConnectionState::Leaving;
    case nexo::ClientState::Disconnecting:
        return RoomConnectionState::Disconnecting;
    }
    return RoomConnectionState::Disconnected;
}

nexo::RoomOptions optionsOf(const RoomCreateOptions& in) {
    nexo::RoomOptions out;
    out.maxPlayers = in.maxPlayers;
    out.isOpen = in.isOpen;
    out.isVisible = in.isVisible;
    out.properties = in.properties;
    out.lobbyProperties = in.lobbyProperties;
    out.playerTtlMs = in.playerTtlMs;
    out.emptyRoomTtlMs = in.emptyRoomTtlMs;
    return out;
}

} // namespace

// ---- engine link ----------------------------------------------------------------------------
// Shared between the client and the engine without either owning the other. The engine's pump
// holds the only strong reference, so the link dies with the engine (its pumps are destroyed) or
// when the client removes its pump; everything else holds it weakly and checks.
struct EngineLink {
    Engine* engine = nullptr;
    NexoRoomClient* client = nullptr;
};

// ---- Impl -----------------------------------------------------------------------------------
class NexoRoomClient::Impl : public nexo::ClientListener {
  public:
    Impl(NexoRoomClient& owner, Engine& engine, const NexoRoomSettings& settings)
        : m_owner(owner), m_client(settingsOf(settings)) {
        m_client.addListener(this);
        attach(engine);
    }

    ~Impl() override {
        m_client.removeListener(this);
        detach();
    }

    static nexo::ClientSettings settingsOf(const NexoRoomSettings& s) {
        nexo::ClientSettings out;
        out.url = s.url;
        out.connectTimeoutMs = s.connectTimeoutMs;
        out.idleTimeoutMs = s.idleTimeoutMs;
        out.caFile = s.caFile;
        return out;
    }

    // ---- attach and detach ----
    void attach(Engine& engine) {
        auto link = std::make_shared<EngineLink>(EngineLink{&engine, &m_owner});
        m_link = link;
        m_pumpId = engine.addPump([link] {
            if (link->client)
                link->client->m_impl->pump();
        });
        std::weak_ptr<EngineLink> weak = link;
        m_client.setSceneLoader([this, weak](const std::string& scene) { loadSceneInEngine(weak, scene); });
        chainSceneHooks(engine.scenes(), weak);
        setRoomClient(engine, &m_owner);
    }

    // Later hooks run after earlier ones; ours stay in the chain after the client is gone and then
    // only forward, because a hook installed after ours may have captured it.
    static void chainSceneHooks(SceneManager& scenes, std::weak_ptr<EngineLink> weak) {
        auto unloading = scenes.onSceneUnloading;
        scenes.onSceneUnloading = [weak, unloading] {
            if (unloading)
                unloading();
            if (auto link = weak.lock(); link && link->client)
                link->client->nexoClient().setDispatchHeld(true);
        };
        auto loaded = scenes.onSceneLoaded;
        scenes.onSceneLoaded = [weak, loaded](const Scene& scene) {
            if (loaded)
                loaded(scene);
            if (auto link = weak.lock(); link && link->client)
                link->client->nexoClient().sceneLoaded();
        };
    }

    void detach() {
        auto link = m_link.lock();
        if (!link)
            return; // the engine went first
        link->client = nullptr;
        if (roomClient(*link->engine) == &m_owner)
            setRoomClient(*link->engine, nullptr);
        link->engine->removePump(m_pumpId); // drops the last strong reference
    }

    // Runs in the loader that nexo calls with dispatch already held; a load that cannot happen
    // must release the hold, or no event would ever be delivered again.
    void loadSceneInEngine(const std::weak_ptr<EngineLink>& weak, const std::string& scene) {
        auto link = weak.lock();
        if (link && link->engine->scenes().load(scene))
            return;
        debugLog("room service: scene \"" + scene + "\" cannot be loaded here; events flow on");
        m_client.sceneLoaded();
    }

    bool isAttached() const { return !m_link.expired(); }

    void pump() {
        m_client.poll();
        syncRoom(); // a rejoin's replay swaps in the service's snapshot after its last event
    }

    // ---- the mirror of the room ----
    // Updated in place so that references into it (members, tables) taken before an event stay
    // usable as long as the member list keeps its length.
    void syncRoom() {
        const nexo::RoomView* view = m_client.currentRoom();
        if (!view) {
            m_room.reset();
            return;
        }
        if (!m_room)
            m_room.emplace();
        RoomInfo& room = *m_room;
        room.name = view->name;
        room.maxPlayers = view->maxPlayers;
        room.isOpen = view->isOpen;
        room.isVisible = view->isVisible;
        room.playerTtlMs = view->playerTtlMs;
        room.emptyRoomTtlMs = view->emptyRoomTtlMs;
        room.properties = view->properties;
        room.lobbyProperties = view->lobbyProperties;
        room.masterActorNumber = view->masterActor;
        room.localActorNumber = view->localActor;
        room.scene = view->scene;
        room.members.resize(view->members.size());
        for (std::size_t i = 0; i < view->members.size(); ++i)
            assign(room.members[i], view->members[i]);
    }

    const RoomMember* mirrored(std::int32_t actor) const { return m_room ? m_room->member(actor) : nullptr; }

    // ---- the bridge: nexo events to game listeners, mirror first ----
    template <class F> void forward(F&& f) {
        syncRoom();
        m_owner.notify(std::forward<F>(f));
    }

    void onConnectedToMaster() override {
        forward([](RoomListener& l) { l.onConnectedToMaster(); });
    }
    void onDisconnected(const std::string& cause) override {
        debugLog("room service: disconnected: " + cause);
        forward([&](RoomListener& l) { l.onDisconnected(cause); });
    }
    void onJoinedRoom() override {
        forward([](RoomListener& l) { l.onJoinedRoom(); });
    }
    void onJoinRandomFailed(nexo::ErrorCode code, const std::string& message) override {
        const auto e = errorOf(code, message);
        forward([&](RoomListener& l) { l.onJoinRandomFailed(e); });
    }
    void onCreateRoomFailed(nexo::ErrorCode code, const std::string& message) override {
        const auto e = errorOf(code, message);
        forward([&](RoomListener& l) { l.onCreateRoomFailed(e); });
    }
    void onJoinRoomFailed(nexo::ErrorCode code, const std::string& message) override {
        const auto e = errorOf(code, message);
        forward([&](RoomListener& l) { l.onJoinRoomFailed(e); });
    }
    void onLeftRoom() override {
        forward([](RoomListener& l) { l.onLeftRoom(); });
    }
    void onPlayerEntered(const nexo::Member& member) override {
        const auto m = memberOf(member);
        forward([&](RoomListener& l) { l.onPlayerEntered(m); });
    }
    void onPlayerLeft(const nexo::Member& member, bool becameInactive) override {
        const auto m = memberOf(member);
        forward([&](RoomListener& l) { l.onPlayerLeft(m, becameInactive); });
    }
    void onMasterClientSwitched(const nexo::Member* newMaster) override {
        syncRoom();
        const RoomMember* master = newMaster ? mirrored(newMaster->actor) : nullptr;
        m_owner.notify([&](RoomListener& l) { l.onMasterClientSwitched(master); });
    }
    void onRoomPropertiesChanged(const nexo::PropertyList& changed) override {
        forward([&](RoomListener& l) { l.onRoomPropertiesChanged(changed); });
    }
    void onPlayerPropertiesChanged(const nexo::Member& member, const nexo::PropertyList& changed) override {
        const auto m = memberOf(member);
        forward([&](RoomListener& l) { l.onPlayerPropertiesChanged(m, changed); });
    }
    void onRoomFlagsChanged(bool isOpen, bool isVisible) override {
        forward([&](RoomListener& l) { l.onRoomFlagsChanged(isOpen, isVisible); });
    }
    void onError(nexo::ErrorCode code, const std::string& message) override {
        const auto e = errorOf(code, message);
        forward([&](RoomListener& l) { l.onError(e); });
    }

    NexoRoomClient& m_owner;
    nexo::Client m_client;
    std::optional<RoomInfo> m_room;
    std::optional<RoomAuthValues> m_auth;
    std::weak_ptr<EngineLink> m_link;
    int m_pumpId = 0;
};

// ---- NexoRoomClient -------------------------------------------------------------------------
NexoRoomClient::NexoRoomClient(Engine& engine, NexoRoomSettings settings)
    : m_impl(std::make_unique<Impl>(*this, engine, settings)) {}

NexoRoomClient::~NexoRoomClient() = default;

void NexoRoomClient::setServerAddress(const std::string& url) {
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
nexo::Client& NexoRoomClient::nexoClient() {
    return m_impl->m_client;
}

RoomConnectionState NexoRoomClient::state() const {
    return stateOf(m_impl->m_client.state());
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

const std::optional<RoomAuthValues>& NexoRoomClient::authValues() const {
    return m_impl->m_auth;
}
void NexoRoomClient::setAuthValues(const RoomAuthValues& values) {
    m_impl->m_auth = values;
    m_impl->m_client.authValues() = authOf(values);
}
void NexoRoomClient::clearAuthValues() {
    m_impl->m_auth.reset();
    m_impl->m_client.clearAuthValues();
}

bool NexoRoomClient::connect() {
    if (serverAddress().empty()) {
        debugLog("error: room service: no address to connect to; resolve one with RoomServiceLauncher");
        return false;
    }
    return m_impl->m_client.connect();
}
void NexoRoomClient::disconnect() {
    m_impl->m_client.disconnect();
}
bool NexoRoomClient::reconnectAndRejoin() {
    return m_impl->m_client.reconnectAndRejoin();
}
bool NexoRoomClient::rejoinRoom() {
    return m_impl->m_client.rejoinRoom();
}

bool NexoRoomClient::joinRandom(const RoomPropertyList& expected, std::int32_t maxPlayers) {
    return m_impl->m_client.joinRandom(expected, maxPlayers);
}
bool NexoRoomClient::createRoom(const RoomCreateOptions& options) {
    return m_impl->m_client.createRoom(optionsOf(options));
}
bool NexoRoomClient::leaveRoom(bool becomeInactive) {
    return m_impl->m_client.leaveRoom(becomeInactive);
}

const RoomInfo* NexoRoomClient::currentRoom() const {
    return m_impl->m_room ? &*m_impl->m_room : nullptr;
}

bool NexoRoomClient::setRoomProperties(const RoomPropertyList& properties) {
    if (!m_impl->m_client.setRoomProperties(properties))
        return false;
    if (m_impl->m_room)
        nexo::mergeInto(m_impl->m_room->properties, properties);
    return true;
}

bool NexoRoomClient::setPlayerProperties(std::int32_t actorNumber, const RoomPropertyList& properties) {
    if (!m_impl->m_client.setPlayerProperties(actorNumber, properties))
        return false;
    if (m_impl->m_room)
        for (auto& m : m_impl->m_room->members)
            if (m.actorNumber == actorNumber)
                nexo::mergeInto(m.properties, properties);
    return true;
}

bool NexoRoomClient::setRoomOpen(bool isOpen) {
    if (!m_impl->m_client.setRoomOpen(isOpen))
        return false;
    if (m_impl->m_room)
        m_impl->m_room->isOpen = isOpen;
    return true;
}

bool NexoRoomClient::setRoomVisible(bool isVisible) {
    if (!m_impl->m_client.setRoomVisible(isVisible))
        return false;
    if (m_impl->m_room)
        m_impl->m_room->isVisible = isVisible;
    return true;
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
void NexoRoomClient::loadScene(const std::string& scene) {
    m_impl->m_client.loadScene(scene);
}

} // namespace platform
