#include "nexo/client/Client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

#include "nexo/client/Transport.h"
#include "nexo/protocol/Codec.h"

// Index: room view | inbound queue and clock | Impl: requests | Impl: dispatch | Client.

namespace nexo {

// ---- room view ------------------------------------------------------------------------------
const Member* RoomView::member(std::int32_t actor) const {
    for (const auto& m : members)
        if (m.actor == actor)
            return &m;
    return nullptr;
}

Member* RoomView::member(std::int32_t actor) {
    for (auto& m : members)
        if (m.actor == actor)
            return &m;
    return nullptr;
}

int RoomView::memberCount() const {
    return static_cast<int>(
        std::count_if(members.begin(), members.end(), [](const Member& m) { return m.isActive; }));
}

const char* clientStateName(ClientState state) {
    switch (state) {
    case ClientState::Disconnected:
        return "Disconnected";
    case ClientState::Connecting:
        return "Connecting";
    case ClientState::ConnectedToMaster:
        return "ConnectedToMaster";
    case ClientState::Joining:
        return "Joining";
    case ClientState::InRoom:
        return "InRoom";
    case ClientState::Leaving:
        return "Leaving";
    case ClientState::Disconnecting:
        return "Disconnecting";
    }
    return "?";
}

namespace {

using SteadyClock = std::chrono::steady_clock;

double steadySeconds() {
    return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
}

// What the I/O thread hands to the polling thread.
struct Inbound {
    enum class Kind { Event, Closed } kind = Kind::Event;
    std::uint64_t connection = 0; // which open() it belongs to; stale ones are dropped
    Event event;
    std::string reason;
};

// The service clock as an offset from the local steady clock. The I/O thread updates it from the
// time answers as they arrive (the exact arrival time matters) and on every change of epoch
// (connected, joined, left: the service counts a room's time from the room's creation).
class ServiceClock {
  public:
    // A fresh epoch: the coarse value from the event (no round trip known) until answers come.
    void reset(double serverTime, double localNow) {
        std::lock_guard lock(m_mutex);
        m_offset = serverTime - localNow;
        m_bestRtt = 1e9;
        m_epochStart = localNow;
    }
    void sample(double clientSent, double serverTime, double localNow) {
        std::lock_guard lock(m_mutex);
        if (clientSent < m_epochStart)
            return; // asked before the epoch changed
        const double rtt = localNow - clientSent;
        if (rtt < 0 || rtt > m_bestRtt)
            return;
        m_bestRtt = rtt;
        m_offset = serverTime + rtt / 2 - localNow;
    }
    double now() const {
        std::lock_guard lock(m_mutex);
        return steadySeconds() + m_offset;
    }

  private:
    mutable std::mutex m_mutex;
    double m_offset = 0;
    double m_bestRtt = 1e9;
    double m_epochStart = 0;
};

struct PendingRequest {
    enum class Kind { JoinRandom, Create, Rejoin, Leave } kind;
};

// The seat kept for a rejoin: the room as this client last saw it.
struct LastRoom {
    RoomView view;
    std::string secret;
};

} // namespace

class Client::Impl {
  public:
    explicit Impl(ClientSettings settings) : m_settings(std::move(settings)) {
        TransportCallbacks callbacks;
        callbacks.onFrame = [this](std::string&& frame) { onFrame(std::move(frame)); };
        callbacks.onClosed = [this](const std::string& reason) { onClosed(reason); };
        TransportOptions options;
        options.connectTimeoutMs = m_settings.connectTimeoutMs;
        options.idleTimeoutMs = m_settings.idleTimeoutMs;
        options.caFile = m_settings.caFile;
        m_transport = makeTransport(std::move(callbacks), options);
        m_io = m_transport.get();
    }

    ~Impl() { m_transport.reset(); }

    // ---- state read by any thread ----
    std::atomic<ClientState> state{ClientState::Disconnected};
    ServiceClock clock;

    ClientSettings m_settings;
    std::vector<ClientListener*> m_listeners;
    std::string m_nickname;
    std::string m_appVersion;
    std::optional<AuthValues> m_auth;
    std::optional<RoomView> m_room;
    std::optional<LastRoom> m_lastRoom;
    std::string m_secret;
    bool m_autoSyncScene = true;
    std::function<void(const std::string&)> m_sceneLoader;
    std::string m_loadedScene;
    bool m_held = false;
    bool m_rejoining = false;
    bool m_leaveInactive = false;
    // A rejoin onto the old copy: events written while away are replayed on it, then the
    // snapshot of the joined event replaces it.
    std::optional<JoinedEvent> m_replaySnapshot;
    int m_replayLeft = 0;
    std::int32_t m_nextRequestId = 0;
    std::map<std::int32_t, PendingRequest> m_pending;
    std::deque<Inbound> m_ready;

    std::mutex m_inboxMutex;
    std::deque<Inbound> m_inbox;
    std::atomic<std::uint64_t> m_connection{0};
    std::unique_ptr<Transport> m_transport;
    // The I/O thread's handle on the transport: stays valid while a callback runs, because the
    // transport's destructor waits for running callbacks before anything is torn down.
    Transport* m_io = nullptr;

    // ---- I/O thread ----
    void onFrame(std::string&& frame) {
        const double arrived = steadySeconds();
        auto events = decodeEvents(frame);
        std::lock_guard lock(m_inboxMutex);
        const auto connection = m_connection.load();
        if (!events.ok()) {
            // A service that sends what we cannot read is treated as lost: nothing later can be trusted.
            m_inbox.push_back({Inbound::Kind::Event,
                               connection,
                               ErrorEvent{0, events.error().code,
                                          "unreadable frame from the service: " + events.error().message},
                               {}});
            m_io->abort();
            return;
        }
        for (auto& e : events.value()) {
            if (auto* t = std::get_if<TimeEvent>(&e)) {
                clock.sample(t->clientTime, t->serverTime, arrived);
                continue;
            }
            if (auto* c = std::get_if<ConnectedEvent>(&e))
                resync(c->serverTime, arrived);
            if (auto* j = std::get_if<JoinedEvent>(&e))
                resync(j->serverTime, arrived);
            if (std::holds_alternative<LeftRoomEvent>(e))
                resync(std::nullopt, arrived);
            m_inbox.push_back({Inbound::Kind::Event, connection, std::move(e), {}});
        }
    }

    void resync(std::optional<double> serverTime, double arrived) {
        if (serverTime)
            clock.reset(*serverTime, arrived);
        else
            clock.reset(clock.now(), arrived); // keeps the estimate until answers on the new epoch come
        std::string frame;
        for (int i = 0; i < m_settings.timeSyncSamples; ++i)
            encodeRequest(TimeRequest{steadySeconds()}, frame);
        if (!frame.empty())
            m_io->send(std::move(frame));
    }

    void onClosed(const std::string& reason) {
        std::lock_guard lock(m_inboxMutex);
        m_inbox.push_back({Inbound::Kind::Closed, m_connection.load(), {}, reason});
    }

    // ---- requests (polling thread) ----
    void sendRequest(const Request& r) {
        std::string frame;
        encodeRequest(r, frame);
        m_transport->send(std::move(frame));
    }

    std::int32_t track(PendingRequest::Kind kind) {
        const auto id = ++m_nextRequestId;
        m_pending[id] = PendingRequest{kind};
        return id;
    }

    ConnectRequest connectRequest() const {
        ConnectRequest c;
        c.appVersion = m_appVersion;
        c.nickname = m_nickname;
        if (m_auth) {
            c.userId = m_auth->userId;
            c.authType = m_auth->type;
            c.authParams = m_auth->parameters;
        }
        if (c.userId.empty())
            c.userId = m_nickname;
        return c;
    }

    bool openConnection(bool rejoin) {
        if (state != ClientState::Disconnected)
            return false;
        m_pending.clear();
        std::string first;
        encodeRequest(connectRequest(), first);
        if (rejoin) {
            RejoinRequest r;
            r.requestId = track(PendingRequest::Kind::Rejoin);
            r.room = m_lastRoom->view.name;
            r.actor = m_lastRoom->view.localActor;
            r.secret = m_lastRoom->secret;
            encodeRequest(r, first); // connect and rejoin travel in one frame: no round trip between
        }
        m_rejoining = rejoin;
        {
            std::lock_guard lock(m_inboxMutex);
            ++m_connection;
            m_inbox.clear();
        }
        m_ready.clear();
        state = ClientState::Connecting;
        m_transport->open(m_settings.url, std::move(first));
        return true;
    }

    bool writable() const { return state == ClientState::InRoom && m_room; }

    // ---- dispatch (polling thread) ----
    template <typename F> void notify(F f) {
        // A copy: handlers may add or remove listeners while they run.
        auto listeners = m_listeners;
        for (auto* l : listeners)
            if (std::find(m_listeners.begin(), m_listeners.end(), l) != m_listeners.end())
                f(*l);
    }

    int poll() {
        {
            std::lock_guard lock(m_inboxMutex);
            const auto current = m_connection.load();
            for (auto& in : m_inbox)
                if (in.connection == current)
                    m_ready.push_back(std::move(in));
            m_inbox.clear();
        }
        int delivered = 0;
        while (!m_held && !m_ready.empty()) {
            Inbound in = std::move(m_ready.front());
            m_ready.pop_front();
            ++delivered;
            if (in.kind == Inbound::Kind::Closed)
                onDisconnected(in.reason);
            else
                std::visit([this](auto& e) { handle(e); }, in.event);
        }
        return delivered;
    }

    void onDisconnected(const std::string& reason) {
        if (m_room)
            m_lastRoom = LastRoom{*m_room, m_secret};
        m_room.reset();
        m_pending.clear();
        m_replaySnapshot.reset();
        m_replayLeft = 0;
        m_rejoining = false;
        state = ClientState::Disconnected;
        notify([&](ClientListener& l) { l.onDisconnected(reason); });
    }

    void handle(ConnectedEvent&) {
        if (m_rejoining) {
            state = ClientState::Joining;
            return;
        }
        state = ClientState::ConnectedToMaster;
        notify([](ClientListener& l) { l.onConnectedToMaster(); });
    }

    static Member memberOf(const MemberInfo& info, std::int32_t localActor) {
        return Member{info.actor,    info.nickname,  info.userId, info.actor == localActor,
                      info.isActive, info.properties};
    }

    RoomView viewOf(const JoinedEvent& e) const {
        RoomView v;
        v.name = e.room;
        v.maxPlayers = e.maxPlayers;
        v.isOpen = e.isOpen;
        v.isVisible = e.isVisible;
        v.playerTtlMs = e.playerTtlMs;
        v.emptyRoomTtlMs = e.emptyRoomTtlMs;
        v.properties = e.properties;
        v.lobbyProperties = e.lobbyProperties;
        v.masterActor = e.masterActor;
        v.localActor = e.actor;
        v.scene = e.scene;
        for (const auto& m : e.members)
            v.members.push_back(memberOf(m, e.actor));
        return v;
    }

    void handle(JoinedEvent& e) {
        m_pending.erase(e.requestId);
        m_rejoining = false;
        m_secret = e.secret;
        const bool replayOnOldCopy = e.isRejoin && e.missed > 0 && m_lastRoom &&
                                     m_lastRoom->view.name == e.room &&
                                     m_lastRoom->view.localActor == e.actor;
        if (replayOnOldCopy) {
            m_room = m_lastRoom->view;
            if (Member* me = m_room->member(e.actor))
                me->isActive = true;
            m_room->masterActor = e.masterActor;
            m_replaySnapshot = e;
            m_replayLeft = e.missed;
        } else {
            m_room = viewOf(e);
        }
        m_lastRoom.reset();
        state = ClientState::InRoom;
        notify([](ClientListener& l) { l.onJoinedRoom(); });
        if (m_autoSyncScene && !e.scene.empty() && e.scene != m_loadedScene)
            loadLocally(e.scene);
    }

    // Counts replayed events; after the last one the joined snapshot takes over.
    void afterRoomEvent() {
        if (!m_replaySnapshot || --m_replayLeft > 0)
            return;
        m_room = viewOf(*m_replaySnapshot);
        m_replaySnapshot.reset();
    }

    void handle(ErrorEvent& e) {
        auto it = m_pending.find(e.requestId);
        if (e.requestId == 0 || it == m_pending.end()) {
            notify([&](ClientListener& l) { l.onError(e.code, e.message); });
            return;
        }
        const auto kind = it->second.kind;
        m_pending.erase(it);
        if (kind == PendingRequest::Kind::Leave)
            return notify([&](ClientListener& l) { l.onError(e.code, e.message); });
        state = ClientState::ConnectedToMaster;
        if (kind == PendingRequest::Kind::JoinRandom)
            notify([&](ClientListener& l) { l.onJoinRandomFailed(e.code, e.message); });
        else if (kind == PendingRequest::Kind::Create)
            notify([&](ClientListener& l) { l.onCreateRoomFailed(e.code, e.message); });
        else
            notify([&](ClientListener& l) { l.onJoinRoomFailed(e.code, e.message); });
    }

    void handle(RoomPropertiesEvent& e) {
        if (!m_room)
            return;
        mergeInto(m_room->properties, e.properties);
        notify([&](ClientListener& l) { l.onRoomPropertiesChanged(e.properties); });
        afterRoomEvent();
    }

    void handle(PlayerPropertiesEvent& e) {
        if (!m_room)
            return;
        Member* m = m_room->member(e.actor);
        if (m) {
            mergeInto(m->properties, e.properties);
            const Member copy = *m; // a handler may change the member list
            notify([&](ClientListener& l) { l.onPlayerPropertiesChanged(copy, e.properties); });
        }
        afterRoomEvent();
    }

    void handle(PlayerEnteredEvent& e) {
        if (!m_room)
            return;
        Member incoming = memberOf(e.member, m_room->localActor);
        if (Member* existing = m_room->member(e.member.actor))
            *existing = incoming;
        else {
            m_room->members.push_back(incoming);
            std::sort(m_room->members.begin(), m_room->members.end(),
                      [](const Member& a, const Member& b) { return a.actor < b.actor; });
        }
        notify([&](ClientListener& l) { l.onPlayerEntered(incoming); });
        afterRoomEvent();
    }

    void handle(PlayerLeftEvent& e) {
        if (!m_room)
            return;
        Member* m = m_room->member(e.actor);
        if (!m)
            return afterRoomEvent();
        Member copy = *m;
        copy.isActive = false;
        if (e.becameInactive) {
            m->isActive = false;
        } else {
            m_room->members.erase(std::remove_if(m_room->members.begin(), m_room->members.end(),
                                                 [&](const Member& x) { return x.actor == e.actor; }),
                                  m_room->members.end());
        }
        notify([&](ClientListener& l) { l.onPlayerLeft(copy, e.becameInactive); });
        afterRoomEvent();
    }

    void handle(MasterChangedEvent& e) {
        if (!m_room)
            return;
        m_room->masterActor = e.actor;
        const Member* master = m_room->member(e.actor);
        notify([&](ClientListener& l) { l.onMasterClientSwitched(master); });
        afterRoomEvent();
    }

    void handle(RoomFlagsEvent& e) {
        if (!m_room)
            return;
        m_room->isOpen = e.isOpen;
        m_room->isVisible = e.isVisible;
        notify([&](ClientListener& l) { l.onRoomFlagsChanged(e.isOpen, e.isVisible); });
        afterRoomEvent();
    }

    void handle(SceneEvent& e) {
        if (!m_room)
            return;
        m_room->scene = e.scene;
        afterRoomEvent();
        if (m_autoSyncScene)
            loadLocally(e.scene);
    }

    void handle(LeftRoomEvent& e) {
        m_pending.erase(e.requestId);
        if (m_room && m_room->playerTtlMs > 0 && m_leaveInactive)
            m_lastRoom = LastRoom{*m_room, m_secret};
        m_room.reset();
        if (state == ClientState::Leaving || state == ClientState::InRoom)
            state = ClientState::ConnectedToMaster;
        notify([](ClientListener& l) { l.onLeftRoom(); });
    }

    void handle(TimeEvent&) {}

    void loadLocally(const std::string& scene) {
        m_loadedScene = scene;
        if (!m_sceneLoader)
            return;
        // Held until the game says the scene's components exist (sceneLoaded()).
        m_held = true;
        m_sceneLoader(scene);
    }
};

// ---- Client ---------------------------------------------------------------------------------
Client::Client(ClientSettings settings) : m_impl(std::make_unique<Impl>(std::move(settings))) {}
Client::~Client() = default;

void Client::setSettings(const ClientSettings& settings) {
    m_impl->m_settings = settings;
}
const ClientSettings& Client::settings() const {
    return m_impl->m_settings;
}

void Client::addListener(ClientListener* listener) {
    if (std::find(m_impl->m_listeners.begin(), m_impl->m_listeners.end(), listener) ==
        m_impl->m_listeners.end())
        m_impl->m_listeners.push_back(listener);
}
void Client::removeListener(ClientListener* listener) {
    auto& v = m_impl->m_listeners;
    v.erase(std::remove(v.begin(), v.end(), listener), v.end());
}

void Client::setNickname(const std::string& nickname) {
    m_impl->m_nickname = nickname;
}
const std::string& Client::nickname() const {
    return m_impl->m_nickname;
}
void Client::setAppVersion(const std::string& version) {
    m_impl->m_appVersion = version;
}
const std::string& Client::appVersion() const {
    return m_impl->m_appVersion;
}
std::optional<AuthValues>& Client::authValues() {
    return m_impl->m_auth;
}
void Client::clearAuthValues() {
    m_impl->m_auth.reset();
}

ClientState Client::state() const {
    return m_impl->state.load();
}
bool Client::isConnected() const {
    const auto s = state();
    return s == ClientState::ConnectedToMaster || s == ClientState::Joining || s == ClientState::InRoom ||
           s == ClientState::Leaving;
}
bool Client::inRoom() const {
    const auto s = state();
    return (s == ClientState::InRoom || s == ClientState::Leaving) && m_impl->m_room.has_value();
}

bool Client::connect() {
    return m_impl->openConnection(false);
}

void Client::disconnect() {
    if (state() == ClientState::Disconnected)
        return;
    m_impl->state = ClientState::Disconnecting;
    m_impl->m_transport->close();
}

bool Client::reconnectAndRejoin() {
    if (!m_impl->m_lastRoom)
        return false;
    return m_impl->openConnection(true);
}

bool Client::rejoinRoom() {
    if (state() != ClientState::ConnectedToMaster || !m_impl->m_lastRoom)
        return false;
    RejoinRequest r;
    r.requestId = m_impl->track(PendingRequest::Kind::Rejoin);
    r.room = m_impl->m_lastRoom->view.name;
    r.actor = m_impl->m_lastRoom->view.localActor;
    r.secret = m_impl->m_lastRoom->secret;
    m_impl->state = ClientState::Joining;
    m_impl->sendRequest(r);
    return true;
}

bool Client::joinRandom(const PropertyList& expected, std::int32_t maxPlayers) {
    if (state() != ClientState::ConnectedToMaster || checkWrite(expected))
        return false;
    JoinRandomRequest r;
    r.requestId = m_impl->track(PendingRequest::Kind::JoinRandom);
    r.expected = expected;
    r.maxPlayers = maxPlayers;
    m_impl->state = ClientState::Joining;
    m_impl->sendRequest(r);
    return true;
}

bool Client::createRoom(const RoomOptions& options) {
    if (state() != ClientState::ConnectedToMaster || checkWrite(options.properties))
        return false;
    CreateRoomRequest r;
    r.requestId = m_impl->track(PendingRequest::Kind::Create);
    r.options = options;
    m_impl->state = ClientState::Joining;
    m_impl->sendRequest(r);
    return true;
}

bool Client::leaveRoom(bool becomeInactive) {
    if (state() != ClientState::InRoom)
        return false;
    LeaveRequest r;
    r.requestId = m_impl->track(PendingRequest::Kind::Leave);
    r.becomeInactive = becomeInactive;
    m_impl->m_leaveInactive = becomeInactive;
    m_impl->state = ClientState::Leaving;
    m_impl->sendRequest(r);
    return true;
}

const RoomView* Client::currentRoom() const {
    return m_impl->m_room ? &*m_impl->m_room : nullptr;
}
bool Client::isMasterClient() const {
    return m_impl->m_room && m_impl->m_room->masterActor == m_impl->m_room->localActor;
}
const Member* Client::masterClient() const {
    return m_impl->m_room ? m_impl->m_room->member(m_impl->m_room->masterActor) : nullptr;
}
const Member* Client::localPlayer() const {
    return m_impl->m_room ? m_impl->m_room->localMember() : nullptr;
}

bool Client::setRoomProperties(const PropertyList& properties) {
    if (!m_impl->writable() || checkWrite(properties))
        return false;
    mergeInto(m_impl->m_room->properties, properties);
    m_impl->sendRequest(SetRoomPropertiesRequest{properties});
    return true;
}

bool Client::setPlayerProperties(std::int32_t actor, const PropertyList& properties) {
    if (!m_impl->writable() || checkWrite(properties))
        return false;
    Member* m = m_impl->m_room->member(actor);
    if (!m)
        return false;
    mergeInto(m->properties, properties);
    m_impl->sendRequest(SetPlayerPropertiesRequest{actor, properties});
    return true;
}

bool Client::setRoomOpen(bool isOpen) {
    if (!m_impl->writable())
        return false;
    m_impl->m_room->isOpen = isOpen;
    m_impl->sendRequest(SetRoomFlagsRequest{isOpen, std::nullopt});
    return true;
}

bool Client::setRoomVisible(bool isVisible) {
    if (!m_impl->writable())
        return false;
    m_impl->m_room->isVisible = isVisible;
    m_impl->sendRequest(SetRoomFlagsRequest{std::nullopt, isVisible});
    return true;
}

double Client::serverTime() const {
    return m_impl->clock.now();
}

void Client::setAutomaticallySyncScene(bool on) {
    m_impl->m_autoSyncScene = on;
}
bool Client::automaticallySyncScene() const {
    return m_impl->m_autoSyncScene;
}
void Client::setSceneLoader(std::function<void(const std::string&)> loader) {
    m_impl->m_sceneLoader = std::move(loader);
}

void Client::loadScene(const std::string& scene) {
    if (m_impl->writable())
        m_impl->sendRequest(LoadSceneRequest{scene});
    else
        m_impl->loadLocally(scene);
}

void Client::sceneLoaded() {
    m_impl->m_held = false;
}
void Client::setDispatchHeld(bool held) {
    m_impl->m_held = held;
}
bool Client::isDispatchHeld() const {
    return m_impl->m_held;
}
int Client::poll() {
    return m_impl->poll();
}

} // namespace nexo
