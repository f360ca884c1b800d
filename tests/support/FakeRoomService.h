#pragma once
// An in-memory room service for scene tests and the duel's benchmarks: FakeRoomService holds the
// rooms, FakeRoomClient is one member's RoomClient. Time is simulated: `service.now`, in seconds,
// which the test moves with its frames.
//
// Every request travels to the service for `latency` seconds (one way), is applied there in arrival
// order by `run()`, and what it causes travels back to each member for the same time, the writer
// included; with no latency (the default) a request is applied inside the call. Nothing is ever
// delivered inside the call that caused it: events wait in the receiving client's queue until its
// pump (the engine's completion step for a client made with an engine, or `pump()` by hand for a
// test's script of a player), and reach its listeners in order, as the real client delivers them.
// So two writes sent in the same frame reach everybody in one order, as on the real service. A
// write still updates the writer's copy at once (a conditional one only with its notification).
//
// What it models: connect (or never answer, with `acceptConnections` off); join random on equal
// listed properties and the maximum; create (or refuse, with `failCreate`); leave for good or as
// inactive; the master moving to the lowest active member; merged room and player writes with a
// notification to every member; conditional room writes (`expect`); the open and visible flags;
// scene loads for the room, which hold the client's events until the new scene is built; a network
// that goes down (`cutNetwork`) and a rejoin of the kept seat (`reconnectAndRejoin`); seats that
// expire after the room's player time-to-live (in `run()`); a peer writing straight into the
// service whatever it likes. A test can also seat members at once (`seat`), as if they had joined
// before it began. Not modelled: `rejoinRoom` over a live connection, limits on tables.

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nexo/protocol/RoomModel.h"
#include "platform/engine/Engine.h"
#include "platform/room/RoomClient.h"

namespace zvtest {

class FakeRoomClient;

struct FakeRoom {
    nexo::RoomView view;                          // the service's copy; localActor is meaningless here
    std::vector<FakeRoomClient*> clients;         // the members' clients connected to it
    std::map<std::int32_t, double> inactiveSince; // seats kept for a rejoin, by actor
    std::int32_t nextActor = 1;
};

class FakeRoomService {
  public:
    double now = 0;
    double latency = 0; // one way, seconds
    bool acceptConnections = true;
    bool failCreate = false;
    std::vector<std::shared_ptr<FakeRoom>> rooms;
    int createdRooms = 0;

    // The first room: a duel test's one room.
    FakeRoom& room() { return *rooms.front(); }

    // Applies every request that has arrived by now, in arrival order, then ends the seats whose
    // time-to-live has run out. A test that never calls it keeps inactive seats for good.
    void run();
    // Forgets every room, request and client, and sets the clock back to 0.
    void reset();

    // A room as a client's create would make it (without anybody in it yet).
    std::shared_ptr<FakeRoom> openRoom(const nexo::RoomOptions& options);
    std::shared_ptr<FakeRoom> findOpen(const nexo::PropertyList& expected, std::int32_t maxPlayers) const;
    // Seats `client` in the first room at once, under `nickname` with its player table; the first
    // one seated is the master. No events: every client seated so far simply holds the room.
    std::int32_t seat(FakeRoomClient& client, const std::string& nickname, nexo::PropertyList profile);

    // A member writing straight into the first room's tables, as a peer with its own client would.
    void peerRoomWrite(const nexo::PropertyList& write);
    void peerPlayerWrite(std::int32_t target, const nexo::PropertyList& write);

  private:
    friend class FakeRoomClient;
    using RoomPtr = std::shared_ptr<FakeRoom>;
    struct Request {
        double at;
        long long seq;
        const FakeRoomClient* from; // null: a peer's write
        std::function<void()> apply;
    };

    void send(const FakeRoomClient* from, std::function<void()> apply);
    void forget(const FakeRoomClient* client);

    // The service's side of each request.
    void enter(const RoomPtr& room, FakeRoomClient& client);
    void leaveSeat(const RoomPtr& room, std::int32_t actor, bool keepSeat);
    bool rejoinSeat(const RoomPtr& room, FakeRoomClient& client);
    void applyRoomWrite(const RoomPtr& room, const nexo::PropertyList& write);
    bool applyRoomWriteIf(const RoomPtr& room, const nexo::PropertyList& write,
                          const nexo::PropertyList& expected);
    void applyPlayerWrite(const RoomPtr& room, std::int32_t target, const nexo::PropertyList& write);
    void applyFlags(const RoomPtr& room, std::optional<bool> open, std::optional<bool> visible);
    void loadSceneFor(const RoomPtr& room, const FakeRoomClient& from, const std::string& scene);
    // Sends `event` to every member connected to the room (but `except`), after the latency; it
    // runs only if that client still holds a room then.
    void broadcast(const RoomPtr& room, const std::function<void(FakeRoomClient&)>& event,
                   std::int32_t except = 0);
    void dropExpiredSeats();

    std::vector<Request> m_inbox;
    long long m_nextSeq = 0;
};

class FakeRoomClient final : public platform::RoomClient {
  public:
    // With an engine, the client is that engine's room client: its pump runs in the engine's
    // completion step, and a scene load holds its events until the new scene is built.
    explicit FakeRoomClient(FakeRoomService& service, platform::Engine* engine = nullptr);
    ~FakeRoomClient() override;

    // Delivers the events whose time has come (unless a scene load holds the rest).
    void pump();
    // The network to the service goes down: the client notices in its next pump; the service
    // finds the seat's connection gone one latency later and keeps the seat for its time-to-live.
    // Nothing sent to or from the client gets through until restoreNetwork().
    void cutNetwork();
    void restoreNetwork() { m_cutOff = false; }

    // This member's actor in its room (kept while the seat may be rejoined), 0 for none.
    std::int32_t actor() const { return m_actor; }

    // What this client has asked for, for assertions.
    std::vector<std::string> loadedScenes;
    std::vector<nexo::PropertyList> roomWrites;
    int joinRandomCalls = 0, createCalls = 0;
    // Seconds this member's estimate of the server clock is off by.
    double clockSkew = 0;

    // ---- RoomClient ----
    nexo::ClientState state() const override { return m_state; }
    bool inRoom() const override {
        return m_state == nexo::ClientState::InRoom || m_state == nexo::ClientState::Leaving;
    }
    void setNickname(const std::string& n) override { m_nickname = n; }
    const std::string& nickname() const override { return m_nickname; }
    void setAppVersion(const std::string& v) override { m_version = v; }
    const std::string& appVersion() const override { return m_version; }
    const std::optional<nexo::AuthValues>& authValues() const override { return m_auth; }
    void setAuthValues(const nexo::AuthValues& v) override { m_auth = v; }
    void clearAuthValues() override { m_auth.reset(); }

    nexo::Result<void> connect() override;
    void disconnect() override;
    nexo::Result<void> reconnectAndRejoin() override;
    nexo::Result<void> rejoinRoom() override {
        return refused(nexo::ErrorCode::NoSuchRoom, "no room to rejoin");
    }
    nexo::Result<void> joinRandom(const nexo::PropertyList& expected, std::int32_t maxPlayers) override;
    nexo::Result<void> createRoom(const nexo::RoomOptions& options) override;
    nexo::Result<void> leaveRoom(bool becomeInactive) override;
    const nexo::RoomView* currentRoom() const override { return inRoom() && m_view ? &*m_view : nullptr; }
    nexo::Result<void> setRoomProperties(const nexo::PropertyList& write) override;
    // The condition is checked by the service when the write arrives, in its arrival order.
    nexo::Result<void> setRoomProperties(const nexo::PropertyList& write,
                                         const nexo::PropertyList& expected) override;
    nexo::Result<void> setPlayerProperties(std::int32_t target, const nexo::PropertyList& write) override;
    nexo::Result<void> setRoomOpen(bool isOpen) override { return setFlags(isOpen, std::nullopt); }
    nexo::Result<void> setRoomVisible(bool isVisible) override { return setFlags(std::nullopt, isVisible); }
    double serverTime() const override { return m_service.now + clockSkew; }
    void setAutomaticallySyncScene(bool on) override { m_sync = on; }
    bool automaticallySyncScene() const override { return m_sync; }
    void loadScene(const std::string& scene) override;

  private:
    friend class FakeRoomService;

    // Events from the service, due one latency from now; post: the client's own news, due now.
    void deliver(std::function<void()> event) {
        m_queue.emplace_back(m_service.now + m_service.latency, std::move(event));
    }
    void post(std::function<void()> event) { m_queue.emplace_back(m_service.now, std::move(event)); }
    template <class F> void emit(F&& f) { notify(std::forward<F>(f)); }
    bool connectedToRoom() const { return m_state == nexo::ClientState::InRoom && m_room && !m_cutOff; }
    // Takes the service's copy of the room as its own.
    void adopt(const nexo::RoomView& room);
    nexo::Result<void> setFlags(std::optional<bool> open, std::optional<bool> visible);
    static nexo::Error refused(nexo::ErrorCode code, const char* why) { return nexo::makeError(code, why); }

    FakeRoomService& m_service;
    platform::Engine* m_engine = nullptr;
    int m_pump = -1;
    nexo::ClientState m_state = nexo::ClientState::Disconnected;
    std::string m_nickname, m_version;
    std::optional<nexo::AuthValues> m_auth;
    std::shared_ptr<FakeRoom> m_room; // the room of this client's seat
    std::int32_t m_actor = 0;
    std::optional<nexo::RoomView> m_view;
    std::deque<std::pair<double, std::function<void()>>> m_queue;
    bool m_held = false;
    bool m_sync = true;
    bool m_cutOff = false;
};

// ---- FakeRoomService ----------------------------------------------------------------------------

inline void FakeRoomService::send(const FakeRoomClient* from, std::function<void()> apply) {
    if (latency <= 0) {
        apply();
        return;
    }
    m_inbox.push_back({now + latency, m_nextSeq++, from, std::move(apply)});
}

inline void FakeRoomService::run() {
    std::stable_sort(m_inbox.begin(), m_inbox.end(), [](const Request& a, const Request& b) {
        return a.at < b.at || (a.at == b.at && a.seq < b.seq);
    });
    while (!m_inbox.empty() && m_inbox.front().at <= now) {
        auto request = std::move(m_inbox.front());
        m_inbox.erase(m_inbox.begin());
        request.apply();
    }
    dropExpiredSeats();
}

inline void FakeRoomService::reset() {
    for (auto& room : rooms)
        room->clients.clear();
    rooms.clear();
    m_inbox.clear();
    createdRooms = 0;
    now = 0;
}

inline void FakeRoomService::forget(const FakeRoomClient* client) {
    std::erase_if(m_inbox, [client](const Request& r) { return r.from == client; });
    for (auto& room : rooms)
        std::erase(room->clients, client);
}

inline std::shared_ptr<FakeRoom> FakeRoomService::openRoom(const nexo::RoomOptions& options) {
    auto room = std::make_shared<FakeRoom>();
    room->view.name = "room-" + std::to_string(++createdRooms);
    room->view.maxPlayers = options.maxPlayers;
    room->view.isOpen = options.isOpen;
    room->view.isVisible = options.isVisible;
    room->view.playerTtlMs = options.playerTtlMs;
    room->view.emptyRoomTtlMs = options.emptyRoomTtlMs;
    nexo::mergeInto(room->view.properties, options.properties);
    room->view.lobbyProperties = options.lobbyProperties;
    rooms.push_back(room);
    return room;
}

inline std::shared_ptr<FakeRoom> FakeRoomService::findOpen(const nexo::PropertyList& expected,
                                                           std::int32_t maxPlayers) const {
    for (const auto& room : rooms) {
        const auto& v = room->view;
        if (!v.isOpen || !v.isVisible || v.memberCount() >= v.maxPlayers)
            continue;
        if (maxPlayers != 0 && v.maxPlayers != maxPlayers)
            continue;
        bool equal = true;
        for (const auto& [key, value] : expected) {
            bool listed =
                std::find(v.lobbyProperties.begin(), v.lobbyProperties.end(), key) != v.lobbyProperties.end();
            const nexo::Value* have = nexo::findValue(v.properties, key);
            if (!listed || !have || !(*have == value))
                equal = false;
        }
        if (equal)
            return room;
    }
    return nullptr;
}

inline std::int32_t FakeRoomService::seat(FakeRoomClient& client, const std::string& nickname,
                                          nexo::PropertyList profile) {
    const RoomPtr& room = rooms.front();
    nexo::Member m;
    m.actor = room->nextActor++;
    m.nickname = nickname;
    m.userId = nickname;
    nexo::mergeInto(m.properties, profile);
    room->view.members.push_back(m);
    if (room->view.masterActor == 0)
        room->view.masterActor = m.actor;
    room->clients.push_back(&client);
    client.m_room = room;
    client.m_actor = m.actor;
    client.m_nickname = nickname;
    client.m_state = nexo::ClientState::InRoom;
    for (FakeRoomClient* c : room->clients)
        c->adopt(room->view);
    return m.actor;
}

inline void FakeRoomService::peerRoomWrite(const nexo::PropertyList& write) {
    send(nullptr, [this, room = rooms.front(), write] { applyRoomWrite(room, write); });
}

inline void FakeRoomService::peerPlayerWrite(std::int32_t target, const nexo::PropertyList& write) {
    send(nullptr, [this, room = rooms.front(), target, write] { applyPlayerWrite(room, target, write); });
}

inline void FakeRoomService::broadcast(const RoomPtr& room, const std::function<void(FakeRoomClient&)>& event,
                                       std::int32_t except) {
    for (FakeRoomClient* c : room->clients) {
        if (c->m_actor == except || c->m_cutOff)
            continue;
        c->deliver([c, event] {
            if (c->m_view)
                event(*c);
        });
    }
}

inline void FakeRoomService::enter(const RoomPtr& room, FakeRoomClient& client) {
    nexo::Member me;
    me.actor = room->nextActor++;
    me.nickname = client.m_nickname;
    me.userId = client.m_auth ? client.m_auth->userId : client.m_nickname;
    bool first = room->view.memberCount() == 0;
    room->view.members.push_back(me);
    if (first)
        room->view.masterActor = me.actor;
    broadcast(room, [me](FakeRoomClient& other) {
        other.m_view->members.push_back(me);
        nexo::Member copy = me;
        other.emit([&](nexo::ClientListener& l) { l.onPlayerEntered(copy); });
    });
    room->clients.push_back(&client);
    client.m_room = room;
    client.m_actor = me.actor;
    nexo::RoomView view = room->view;
    FakeRoomClient* c = &client;
    client.deliver([c, view] {
        c->adopt(view);
        c->m_state = nexo::ClientState::InRoom;
        c->emit([](nexo::ClientListener& l) { l.onJoinedRoom(); });
    });
}

// A seat kept (left as inactive, or its connection lost) waits for its time-to-live; one given up
// goes at once. Either way its client is no longer connected to the room, and the master, if it
// was this member, moves to the lowest active member (none when nobody is active).
inline void FakeRoomService::leaveSeat(const RoomPtr& room, std::int32_t actor, bool keepSeat) {
    nexo::Member* m = room->view.member(actor);
    if (!m || (keepSeat && !m->isActive))
        return;
    std::erase_if(room->clients, [actor](const FakeRoomClient* c) { return c->m_actor == actor; });
    nexo::Member copy = *m;
    copy.isActive = false;
    if (keepSeat) {
        m->isActive = false;
        room->inactiveSince[actor] = now;
    } else {
        room->inactiveSince.erase(actor);
        std::erase_if(room->view.members, [actor](const nexo::Member& x) { return x.actor == actor; });
    }
    std::optional<std::int32_t> newMaster;
    if (room->view.masterActor == actor) {
        room->view.masterActor = 0;
        for (const auto& member : room->view.members)
            if (member.isActive) {
                room->view.masterActor = member.actor;
                newMaster = member.actor;
                break;
            }
    }
    broadcast(room, [copy, keepSeat, newMaster](FakeRoomClient& other) {
        auto& members = other.m_view->members;
        if (keepSeat) {
            if (auto* local = other.m_view->member(copy.actor))
                local->isActive = false;
        } else {
            std::erase_if(members, [&](const nexo::Member& x) { return x.actor == copy.actor; });
        }
        other.emit([&](nexo::ClientListener& l) { l.onPlayerLeft(copy, keepSeat); });
        if (newMaster) {
            other.m_view->masterActor = *newMaster;
            const nexo::Member* master = other.m_view->member(*newMaster);
            other.emit([&](nexo::ClientListener& l) { l.onMasterClientSwitched(master); });
        }
    });
    if (room->view.members.empty())
        std::erase(rooms, room);
}

inline bool FakeRoomService::rejoinSeat(const RoomPtr& room, FakeRoomClient& client) {
    nexo::Member* m = room->view.member(client.m_actor);
    if (!m || std::find(rooms.begin(), rooms.end(), room) == rooms.end())
        return false;
    m->isActive = true;
    room->inactiveSince.erase(client.m_actor);
    if (room->view.masterActor == 0)
        room->view.masterActor = m->actor;
    nexo::Member copy = *m;
    broadcast(room, [copy](FakeRoomClient& other) {
        if (auto* local = other.m_view->member(copy.actor))
            local->isActive = true;
        other.emit([&](nexo::ClientListener& l) { l.onPlayerEntered(copy); });
    });
    // A return before the service noticed the loss finds the client still connected to the room.
    if (std::find(room->clients.begin(), room->clients.end(), &client) == room->clients.end())
        room->clients.push_back(&client);
    return true;
}

inline void FakeRoomService::applyRoomWrite(const RoomPtr& room, const nexo::PropertyList& write) {
    nexo::mergeInto(room->view.properties, write);
    broadcast(room, [write](FakeRoomClient& c) {
        nexo::mergeInto(c.m_view->properties, write);
        c.emit([&](nexo::ClientListener& l) { l.onRoomPropertiesChanged(write); });
    });
}

inline bool FakeRoomService::applyRoomWriteIf(const RoomPtr& room, const nexo::PropertyList& write,
                                              const nexo::PropertyList& expected) {
    for (const auto& [key, value] : expected) {
        const nexo::Value* held = nexo::findValue(room->view.properties, key);
        if (!held || !(*held == value))
            return false;
    }
    applyRoomWrite(room, write);
    return true;
}

inline void FakeRoomService::applyPlayerWrite(const RoomPtr& room, std::int32_t target,
                                              const nexo::PropertyList& write) {
    nexo::Member* m = room->view.member(target);
    if (!m)
        return;
    nexo::mergeInto(m->properties, write);
    broadcast(room, [target, write](FakeRoomClient& c) {
        nexo::Member* local = c.m_view->member(target);
        if (!local)
            return;
        nexo::mergeInto(local->properties, write);
        nexo::Member copy = *local;
        c.emit([&](nexo::ClientListener& l) { l.onPlayerPropertiesChanged(copy, write); });
    });
}

inline void FakeRoomService::applyFlags(const RoomPtr& room, std::optional<bool> open,
                                        std::optional<bool> visible) {
    auto apply = [open, visible](nexo::RoomView& v) {
        if (open)
            v.isOpen = *open;
        if (visible)
            v.isVisible = *visible;
    };
    apply(room->view);
    broadcast(room, [apply](FakeRoomClient& c) {
        apply(*c.m_view);
        bool o = c.m_view->isOpen, v = c.m_view->isVisible;
        c.emit([&](nexo::ClientListener& l) { l.onRoomFlagsChanged(o, v); });
    });
}

inline void FakeRoomService::loadSceneFor(const RoomPtr& room, const FakeRoomClient& from,
                                          const std::string& scene) {
    room->view.scene = scene;
    for (FakeRoomClient* c : room->clients)
        if ((c == &from || c->m_sync) && !c->m_cutOff)
            c->deliver([c, scene] {
                if (c->m_engine && c->m_engine->scenes().load(scene))
                    c->m_held = true; // until the new scene's components exist
            });
}

inline void FakeRoomService::dropExpiredSeats() {
    for (std::size_t i = 0; i < rooms.size();) {
        RoomPtr room = rooms[i];
        std::vector<std::int32_t> expired;
        for (const auto& [actor, since] : room->inactiveSince)
            if (now - since >= room->view.playerTtlMs / 1000.0)
                expired.push_back(actor);
        for (std::int32_t actor : expired)
            leaveSeat(room, actor, false);
        if (i < rooms.size() && rooms[i] == room)
            ++i;
    }
}

// ---- FakeRoomClient -----------------------------------------------------------------------------

inline FakeRoomClient::FakeRoomClient(FakeRoomService& service, platform::Engine* engine)
    : m_service(service) {
    if (!engine)
        return;
    m_engine = engine;
    m_pump = engine->addPump([this] { pump(); });
    auto unloading = engine->scenes().onSceneUnloading;
    engine->scenes().onSceneUnloading = [this, unloading] {
        if (unloading)
            unloading();
        m_held = true;
    };
    auto loaded = engine->scenes().onSceneLoaded;
    engine->scenes().onSceneLoaded = [this, loaded](const platform::Scene& scene) {
        if (loaded)
            loaded(scene);
        m_held = false;
    };
    platform::setRoomClient(*engine, this);
}

inline FakeRoomClient::~FakeRoomClient() {
    if (m_engine) {
        m_engine->removePump(m_pump);
        if (platform::roomClient(*m_engine) == this)
            platform::setRoomClient(*m_engine, nullptr);
    }
    m_service.forget(this);
}

inline void FakeRoomClient::pump() {
    while (!m_queue.empty() && !m_held && m_queue.front().first <= m_service.now) {
        auto event = std::move(m_queue.front().second);
        m_queue.pop_front();
        event();
    }
}

inline void FakeRoomClient::adopt(const nexo::RoomView& room) {
    m_view = room;
    m_view->localActor = m_actor;
    for (auto& m : m_view->members)
        m.isLocal = m.actor == m_actor;
}

inline nexo::Result<void> FakeRoomClient::connect() {
    if (m_state != nexo::ClientState::Disconnected)
        return refused(nexo::ErrorCode::AlreadyConnected, "already connected");
    m_state = nexo::ClientState::Connecting;
    if (!m_service.acceptConnections || m_cutOff)
        return {}; // and nothing ever answers
    m_service.send(this, [this] {
        deliver([this] {
            m_state = nexo::ClientState::ConnectedToMaster;
            emit([](nexo::ClientListener& l) { l.onConnectedToMaster(); });
        });
    });
    return {};
}

inline void FakeRoomClient::disconnect() {
    if (m_state == nexo::ClientState::Disconnected)
        return;
    if (m_state == nexo::ClientState::InRoom && m_room)
        m_service.send(this,
                       [this, room = m_room, actor = m_actor] { m_service.leaveSeat(room, actor, true); });
    m_state = nexo::ClientState::Disconnecting;
    m_service.send(this, [this] {
        deliver([this] {
            m_state = nexo::ClientState::Disconnected;
            m_view.reset();
            emit([](nexo::ClientListener& l) { l.onDisconnected("client"); });
        });
    });
}

inline void FakeRoomClient::cutNetwork() {
    bool seated = m_room && inRoom();
    m_cutOff = true;
    m_queue.clear();
    m_state = nexo::ClientState::Disconnected;
    m_view.reset();
    post([this] { emit([](nexo::ClientListener& l) { l.onDisconnected("network unreachable"); }); });
    // The service learns of it from the connection's end, which travels like a request.
    if (seated)
        m_service.send(this,
                       [this, room = m_room, actor = m_actor] { m_service.leaveSeat(room, actor, true); });
}

inline nexo::Result<void> FakeRoomClient::reconnectAndRejoin() {
    if (m_cutOff || m_state != nexo::ClientState::Disconnected || !m_room)
        return refused(m_room ? nexo::ErrorCode::AlreadyConnected : nexo::ErrorCode::NoSuchRoom,
                       "cannot rejoin now");
    m_state = nexo::ClientState::Joining;
    m_service.send(this, [this, room = m_room] {
        if (!m_service.rejoinSeat(room, *this)) {
            deliver([this] {
                m_state = nexo::ClientState::ConnectedToMaster;
                emit([](nexo::ClientListener& l) {
                    l.onJoinRoomFailed(nexo::ErrorCode::NotMember, "seat gone");
                });
            });
            return;
        }
        nexo::RoomView copy = room->view;
        deliver([this, copy] {
            adopt(copy);
            m_state = nexo::ClientState::InRoom;
            emit([](nexo::ClientListener& l) { l.onJoinedRoom(); });
        });
    });
    return {};
}

inline nexo::Result<void> FakeRoomClient::joinRandom(const nexo::PropertyList& expected,
                                                     std::int32_t maxPlayers) {
    ++joinRandomCalls;
    if (m_state != nexo::ClientState::ConnectedToMaster || m_cutOff)
        return refused(nexo::ErrorCode::NotConnected, "not at the master stage");
    m_state = nexo::ClientState::Joining;
    m_service.send(this, [this, expected, maxPlayers] {
        if (auto room = m_service.findOpen(expected, maxPlayers)) {
            m_service.enter(room, *this);
            return;
        }
        deliver([this] {
            m_state = nexo::ClientState::ConnectedToMaster;
            emit([](nexo::ClientListener& l) { l.onJoinRandomFailed(nexo::ErrorCode::NoMatch, "no match"); });
        });
    });
    return {};
}

inline nexo::Result<void> FakeRoomClient::createRoom(const nexo::RoomOptions& options) {
    ++createCalls;
    if (m_state != nexo::ClientState::ConnectedToMaster || m_cutOff)
        return refused(nexo::ErrorCode::NotConnected, "not at the master stage");
    m_state = nexo::ClientState::Joining;
    m_service.send(this, [this, options] {
        if (m_service.failCreate) {
            deliver([this] {
                m_state = nexo::ClientState::ConnectedToMaster;
                emit([](nexo::ClientListener& l) {
                    l.onCreateRoomFailed(nexo::ErrorCode::ShuttingDown, "refused");
                });
            });
            return;
        }
        m_service.enter(m_service.openRoom(options), *this);
    });
    return {};
}

inline nexo::Result<void> FakeRoomClient::leaveRoom(bool becomeInactive) {
    if (!connectedToRoom())
        return refused(nexo::ErrorCode::NotInRoom, "not in a room");
    m_state = nexo::ClientState::Leaving;
    m_service.send(this, [this, room = m_room, actor = m_actor, becomeInactive] {
        m_service.leaveSeat(room, actor, becomeInactive);
        deliver([this] {
            m_state = nexo::ClientState::ConnectedToMaster;
            m_view.reset();
            emit([](nexo::ClientListener& l) { l.onLeftRoom(); });
        });
    });
    if (!becomeInactive)
        m_room.reset();
    return {};
}

inline nexo::Result<void> FakeRoomClient::setRoomProperties(const nexo::PropertyList& write) {
    if (!connectedToRoom() || !m_view)
        return refused(nexo::ErrorCode::NotInRoom, "not in a room");
    nexo::mergeInto(m_view->properties, write);
    roomWrites.push_back(write);
    m_service.send(this, [this, room = m_room, write] { m_service.applyRoomWrite(room, write); });
    return {};
}

inline nexo::Result<void> FakeRoomClient::setRoomProperties(const nexo::PropertyList& write,
                                                            const nexo::PropertyList& expected) {
    if (expected.empty())
        return setRoomProperties(write);
    if (!connectedToRoom() || !m_view)
        return refused(nexo::ErrorCode::NotInRoom, "not in a room");
    roomWrites.push_back(write);
    m_service.send(this, [this, room = m_room, write, expected] {
        // The refusal travels back like any answer; a connection lost meanwhile loses it.
        if (!m_service.applyRoomWriteIf(room, write, expected) && !m_cutOff)
            deliver([this] {
                emit([](nexo::ClientListener& l) {
                    l.onError(nexo::ErrorCode::ConditionFailed, "the room does not hold the expected values");
                });
            });
    });
    return {};
}

inline nexo::Result<void> FakeRoomClient::setPlayerProperties(std::int32_t target,
                                                              const nexo::PropertyList& write) {
    if (!connectedToRoom() || !m_view)
        return refused(nexo::ErrorCode::NotInRoom, "not in a room");
    nexo::Member* m = m_view->member(target);
    if (!m)
        return refused(nexo::ErrorCode::NoSuchActor, "no such member");
    nexo::mergeInto(m->properties, write);
    m_service.send(this,
                   [this, room = m_room, target, write] { m_service.applyPlayerWrite(room, target, write); });
    return {};
}

inline nexo::Result<void> FakeRoomClient::setFlags(std::optional<bool> open, std::optional<bool> visible) {
    if (!connectedToRoom() || !m_view)
        return refused(nexo::ErrorCode::NotInRoom, "not in a room");
    if (open)
        m_view->isOpen = *open;
    if (visible)
        m_view->isVisible = *visible;
    m_service.send(this, [this, room = m_room, open, visible] { m_service.applyFlags(room, open, visible); });
    return {};
}

inline void FakeRoomClient::loadScene(const std::string& scene) {
    loadedScenes.push_back(scene);
    if (!connectedToRoom()) {
        if (m_engine)
            m_engine->scenes().load(scene);
        return;
    }
    m_service.send(this, [this, room = m_room, scene] { m_service.loadSceneFor(room, *this, scene); });
}

} // namespace zvtest
