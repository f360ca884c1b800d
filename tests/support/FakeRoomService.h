#pragma once
// An in-memory room service for scene tests: FakeRoomService holds the rooms, FakeRoomClient is one
// member's RoomClient on an engine. Nothing is delivered inside the call that caused it: every
// event goes into the receiving client's queue and reaches its listeners in that engine's next
// completion step, in order, as the real client does. A write still updates the writer's copy at
// once. Server time is `service.now`, which the test moves with its frames.
//
// What it models: connect (or never answer, with `acceptConnections` off), join random on equal
// listed properties and the maximum, create (or refuse, with `failCreate`), leave, master switch,
// merged room and player writes with a notification to every member (the writer included), open
// and visible flags, and scene loads for the room that hold the client's events until the scene is
// built. A script of a second player can use a FakeRoomClient without an engine (`pump()` by hand).

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/room/RoomClient.h"

namespace zvtest {

class FakeRoomClient;

struct FakeRoom {
    nexo::RoomView view; // the service's copy; localActor is meaningless here
    std::vector<FakeRoomClient*> clients;
    int nextActor = 1;
};

class FakeRoomService {
  public:
    double now = 0;
    bool acceptConnections = true;
    bool failCreate = false;
    std::vector<std::shared_ptr<FakeRoom>> rooms;
    int createdRooms = 0;

    std::shared_ptr<FakeRoom> findOpen(const nexo::PropertyList& expected, std::int32_t maxPlayers) {
        for (auto& room : rooms) {
            const auto& v = room->view;
            if (!v.isOpen || !v.isVisible || v.memberCount() >= v.maxPlayers)
                continue;
            if (maxPlayers != 0 && v.maxPlayers != maxPlayers)
                continue;
            bool equal = true;
            for (const auto& [key, value] : expected) {
                bool listed = std::find(v.lobbyProperties.begin(), v.lobbyProperties.end(), key) !=
                              v.lobbyProperties.end();
                const nexo::Value* have = nexo::findValue(v.properties, key);
                if (!listed || !have || !(*have == value))
                    equal = false;
            }
            if (equal)
                return room;
        }
        return nullptr;
    }
};

class FakeRoomClient final : public platform::RoomClient {
  public:
    FakeRoomClient(FakeRoomService& service, platform::Engine* engine = nullptr) : m_service(service) {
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
    ~FakeRoomClient() override {
        if (m_engine) {
            m_engine->removePump(m_pump);
            if (platform::roomClient(*m_engine) == this)
                platform::setRoomClient(*m_engine, nullptr);
        }
        if (m_room)
            std::erase(m_room->clients, this);
    }

    // Delivers the queued events (all of them, unless a scene load holds the rest).
    void pump() {
        while (!m_queue.empty() && !m_held) {
            auto event = std::move(m_queue.front());
            m_queue.pop_front();
            event();
        }
    }
    // What this client has asked for, for assertions.
    std::vector<std::string> loadedScenes;
    int joinRandomCalls = 0, createCalls = 0;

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

    bool connect() override {
        if (m_state != nexo::ClientState::Disconnected)
            return false;
        m_state = nexo::ClientState::Connecting;
        if (m_service.acceptConnections)
            post([this] {
                m_state = nexo::ClientState::ConnectedToMaster;
                notify([](nexo::ClientListener& l) { l.onConnectedToMaster(); });
            });
        return true;
    }
    void disconnect() override {
        if (m_state == nexo::ClientState::Disconnected)
            return;
        if (m_room)
            departRoom(true);
        m_state = nexo::ClientState::Disconnecting;
        post([this] {
            m_state = nexo::ClientState::Disconnected;
            m_view.reset();
            notify([](nexo::ClientListener& l) { l.onDisconnected("client"); });
        });
    }
    // Drops the connection as a lost network would.
    void dropConnection() {
        if (m_room)
            departRoom(true);
        m_state = nexo::ClientState::Disconnected;
        m_view.reset();
        post([this] { notify([](nexo::ClientListener& l) { l.onDisconnected("timeout"); }); });
    }
    bool reconnectAndRejoin() override { return false; }
    bool rejoinRoom() override { return false; }

    bool joinRandom(const nexo::PropertyList& expected, std::int32_t maxPlayers) override {
        ++joinRandomCalls;
        if (m_state != nexo::ClientState::ConnectedToMaster)
            return false;
        m_state = nexo::ClientState::Joining;
        if (auto room = m_service.findOpen(expected, maxPlayers)) {
            enter(room);
        } else {
            post([this] {
                m_state = nexo::ClientState::ConnectedToMaster;
                notify([](nexo::ClientListener& l) {
                    l.onJoinRandomFailed(nexo::ErrorCode::NoMatch, "no match");
                });
            });
        }
        return true;
    }
    bool createRoom(const nexo::RoomOptions& options) override {
        ++createCalls;
        if (m_state != nexo::ClientState::ConnectedToMaster)
            return false;
        m_state = nexo::ClientState::Joining;
        if (m_service.failCreate) {
            post([this] {
                m_state = nexo::ClientState::ConnectedToMaster;
                notify([](nexo::ClientListener& l) {
                    l.onCreateRoomFailed(nexo::ErrorCode::ShuttingDown, "refused");
                });
            });
            return true;
        }
        auto room = std::make_shared<FakeRoom>();
        room->view.name = "room-" + std::to_string(++m_service.createdRooms);
        room->view.maxPlayers = options.maxPlayers;
        room->view.isOpen = options.isOpen;
        room->view.isVisible = options.isVisible;
        room->view.playerTtlMs = options.playerTtlMs;
        room->view.emptyRoomTtlMs = options.emptyRoomTtlMs;
        nexo::mergeInto(room->view.properties, options.properties);
        room->view.lobbyProperties = options.lobbyProperties;
        m_service.rooms.push_back(room);
        enter(room);
        return true;
    }
    bool leaveRoom(bool becomeInactive) override {
        if (m_state != nexo::ClientState::InRoom)
            return false;
        m_state = nexo::ClientState::Leaving;
        departRoom(becomeInactive);
        post([this] {
            m_state = nexo::ClientState::ConnectedToMaster;
            m_view.reset();
            notify([](nexo::ClientListener& l) { l.onLeftRoom(); });
        });
        return true;
    }

    const nexo::RoomView* currentRoom() const override { return inRoom() && m_view ? &*m_view : nullptr; }

    bool setRoomProperties(const nexo::PropertyList& properties) override {
        if (!m_room || !m_view)
            return false;
        nexo::mergeInto(m_view->properties, properties);
        nexo::mergeInto(m_room->view.properties, properties);
        for (FakeRoomClient* c : m_room->clients)
            c->post([c, properties] {
                if (!c->m_view)
                    return;
                nexo::mergeInto(c->m_view->properties, properties);
                c->notify([&](nexo::ClientListener& l) { l.onRoomPropertiesChanged(properties); });
            });
        return true;
    }
    // The service's copy takes writes in the order of these calls, which is the one order every
    // member sees, so the condition is checked against it at the call.
    bool setRoomProperties(const nexo::PropertyList& properties,
                           const nexo::PropertyList& expected) override {
        if (expected.empty())
            return setRoomProperties(properties);
        if (!m_room || !m_view)
            return false;
        for (const auto& [key, value] : expected) {
            const nexo::Value* held = nexo::findValue(m_room->view.properties, key);
            if (!held || !(*held == value)) {
                post([this] {
                    notify([](nexo::ClientListener& l) {
                        l.onError(nexo::ErrorCode::ConditionFailed,
                                  "the room does not hold the expected values");
                    });
                });
                return true;
            }
        }
        nexo::mergeInto(m_room->view.properties, properties);
        for (FakeRoomClient* c : m_room->clients)
            c->post([c, properties] {
                if (!c->m_view)
                    return;
                nexo::mergeInto(c->m_view->properties, properties);
                c->notify([&](nexo::ClientListener& l) { l.onRoomPropertiesChanged(properties); });
            });
        return true;
    }
    bool setPlayerProperties(std::int32_t actor, const nexo::PropertyList& properties) override {
        if (!m_room || !m_view || !m_view->member(actor))
            return false;
        nexo::mergeInto(m_view->member(actor)->properties, properties);
        nexo::mergeInto(m_room->view.member(actor)->properties, properties);
        for (FakeRoomClient* c : m_room->clients)
            c->post([c, actor, properties] {
                if (!c->m_view || !c->m_view->member(actor))
                    return;
                nexo::mergeInto(c->m_view->member(actor)->properties, properties);
                nexo::Member copy = *c->m_view->member(actor);
                c->notify([&](nexo::ClientListener& l) { l.onPlayerPropertiesChanged(copy, properties); });
            });
        return true;
    }
    bool setRoomOpen(bool isOpen) override { return setFlags(isOpen, std::nullopt); }
    bool setRoomVisible(bool isVisible) override { return setFlags(std::nullopt, isVisible); }
    double serverTime() const override { return m_service.now + clockSkew; }
    void setAutomaticallySyncScene(bool on) override { m_sync = on; }
    bool automaticallySyncScene() const override { return m_sync; }
    void loadScene(const std::string& scene) override {
        loadedScenes.push_back(scene);
        if (!m_room) {
            if (m_engine)
                m_engine->scenes().load(scene);
            return;
        }
        m_room->view.scene = scene;
        for (FakeRoomClient* c : m_room->clients)
            if (c == this || c->m_sync)
                c->post([c, scene] {
                    if (c->m_engine && c->m_engine->scenes().load(scene))
                        c->m_held = true; // until the new scene's components exist
                });
    }

    // Seconds this member's estimate of the server clock is off by.
    double clockSkew = 0;

  private:
    void post(std::function<void()> event) { m_queue.push_back(std::move(event)); }

    bool setFlags(std::optional<bool> open, std::optional<bool> visible) {
        if (!m_room || !m_view)
            return false;
        auto apply = [open, visible](nexo::RoomView& v) {
            if (open)
                v.isOpen = *open;
            if (visible)
                v.isVisible = *visible;
        };
        apply(*m_view);
        apply(m_room->view);
        for (FakeRoomClient* c : m_room->clients)
            c->post([c, apply] {
                if (!c->m_view)
                    return;
                apply(*c->m_view);
                bool o = c->m_view->isOpen, v = c->m_view->isVisible;
                c->notify([&](nexo::ClientListener& l) { l.onRoomFlagsChanged(o, v); });
            });
        return true;
    }

    void enter(const std::shared_ptr<FakeRoom>& room) {
        nexo::Member me;
        me.actor = room->nextActor++;
        me.nickname = m_nickname;
        me.userId = m_auth ? m_auth->userId : m_nickname;
        bool first = room->view.memberCount() == 0;
        room->view.members.push_back(me);
        if (first)
            room->view.masterActor = me.actor;
        for (FakeRoomClient* other : room->clients)
            other->post([other, me] {
                if (!other->m_view)
                    return;
                other->m_view->members.push_back(me);
                nexo::Member copy = me;
                other->notify([&](nexo::ClientListener& l) { l.onPlayerEntered(copy); });
            });
        room->clients.push_back(this);
        m_room = room;
        nexo::RoomView view = room->view;
        view.localActor = me.actor;
        for (auto& m : view.members)
            m.isLocal = m.actor == me.actor;
        post([this, view] {
            m_view = view;
            m_state = nexo::ClientState::InRoom;
            notify([](nexo::ClientListener& l) { l.onJoinedRoom(); });
        });
    }

    void departRoom(bool becomeInactive) {
        auto room = m_room;
        m_room.reset();
        std::erase(room->clients, this);
        std::int32_t actor = m_view ? m_view->localActor : 0;
        nexo::Member* gone = room->view.member(actor);
        if (!gone)
            return;
        gone->isActive = false;
        nexo::Member copy = *gone;
        std::erase_if(room->view.members,
                      [&](const nexo::Member& m) { return m.actor == actor && !becomeInactive; });
        std::optional<std::int32_t> newMaster;
        if (room->view.masterActor == actor)
            for (const auto& m : room->view.members)
                if (m.isActive) {
                    room->view.masterActor = m.actor;
                    newMaster = m.actor;
                    break;
                }
        for (FakeRoomClient* other : room->clients)
            other->post([other, copy, becomeInactive, newMaster] {
                if (!other->m_view)
                    return;
                if (auto* m = other->m_view->member(copy.actor))
                    m->isActive = false;
                other->notify([&](nexo::ClientListener& l) { l.onPlayerLeft(copy, becomeInactive); });
                if (newMaster) {
                    other->m_view->masterActor = *newMaster;
                    const nexo::Member* master = other->m_view->member(*newMaster);
                    other->notify([&](nexo::ClientListener& l) { l.onMasterClientSwitched(master); });
                }
            });
        if (room->view.memberCount() == 0)
            std::erase(m_service.rooms, room);
    }

    FakeRoomService& m_service;
    platform::Engine* m_engine = nullptr;
    int m_pump = -1;
    nexo::ClientState m_state = nexo::ClientState::Disconnected;
    std::string m_nickname, m_version;
    std::optional<nexo::AuthValues> m_auth;
    std::shared_ptr<FakeRoom> m_room;
    std::optional<nexo::RoomView> m_view;
    std::deque<std::function<void()>> m_queue;
    bool m_held = false;
    bool m_sync = true;
};

} // namespace zvtest
