#pragma once
// A room service in the test's own memory, with simulated time, and its clients behind the game's
// RoomClient interface. Every write travels to the service (one-way latency), is applied there in
// arrival order, and comes back as a notification to every member (the writer included) after the
// same latency, so two writes sent in the same frame reach everybody in one order, as on the real
// service. Members can leave as inactive, lose their connection, come back within the player
// time-to-live, or be dropped for good; a test can also write as any member straight into the
// service (a peer that sends what it likes).
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nexo/protocol/RoomModel.h"
#include "platform/room/RoomClient.h"

namespace duelfake {

class FakeRoomClient;

class FakeRoomService {
  public:
    double now = 0;
    double latency = 0.03; // one way, seconds

    nexo::RoomView room;
    std::map<std::int32_t, FakeRoomClient*> clients;
    std::map<std::int32_t, double> inactiveSince;

    struct Request {
        double at;
        long long seq;
        std::function<void()> apply;
    };
    std::vector<Request> inbox;
    long long nextSeq = 0;

    void createRoom(std::int32_t winCoins, int playerTtlMs = 5000) {
        room = {};
        room.name = "duel-room";
        room.maxPlayers = 2;
        room.playerTtlMs = playerTtlMs;
        room.emptyRoomTtlMs = 60000;
        room.properties["WinCoins"] = winCoins;
        room.lobbyProperties = {"WinCoins"};
    }
    // Seats a client as the next actor; the first one is the master.
    std::int32_t join(FakeRoomClient& client, const std::string& nickname, nexo::PropertyList profile);

    void send(std::function<void()> apply) { inbox.push_back({now + latency, nextSeq++, std::move(apply)}); }
    // Applies every request that has arrived by now, in arrival order.
    void run() {
        std::stable_sort(inbox.begin(), inbox.end(), [](const Request& a, const Request& b) {
            return a.at < b.at || (a.at == b.at && a.seq < b.seq);
        });
        while (!inbox.empty() && inbox.front().at <= now) {
            auto request = std::move(inbox.front());
            inbox.erase(inbox.begin());
            request.apply();
        }
        dropExpiredSeats();
    }

    // The service's side of a write (what a member sends, after its latency).
    void applyRoomWrite(const nexo::PropertyList& write);
    // Applies the write only while the room holds every expected value; false: refused.
    bool applyRoomWriteIf(const nexo::PropertyList& write, const nexo::PropertyList& expected) {
        for (const auto& [key, value] : expected) {
            const nexo::Value* held = nexo::findValue(room.properties, key);
            if (!held || !(*held == value))
                return false;
        }
        applyRoomWrite(write);
        return true;
    }
    void applyPlayerWrite(std::int32_t target, const nexo::PropertyList& write);
    // A member writing straight into the service, as a peer with its own client would.
    void peerRoomWrite(const nexo::PropertyList& write) {
        send([this, write] { applyRoomWrite(write); });
    }
    void peerPlayerWrite(std::int32_t target, const nexo::PropertyList& write) {
        send([this, target, write] { applyPlayerWrite(target, write); });
    }

    void setInactive(std::int32_t actor);
    void setActive(std::int32_t actor);
    void dropExpiredSeats();
    void broadcast(const std::function<void(FakeRoomClient&)>& event, std::int32_t except = 0);
};

class FakeRoomClient final : public platform::RoomClient {
  public:
    FakeRoomService& service;
    std::int32_t actor = 0;
    std::string name;
    nexo::ClientState m_state = nexo::ClientState::ConnectedToMaster;
    std::optional<nexo::RoomView> view;
    bool cutOff = false; // the network between this client and the service is down
    std::deque<std::pair<double, std::function<void()>>> pending;
    std::vector<nexo::PropertyList> roomWrites; // what this client sent, for the tests

    explicit FakeRoomClient(FakeRoomService& s) : service(s) {}

    // Events from the service, delivered by the engine's pump once their time has come.
    void deliver(std::function<void()> event) {
        pending.emplace_back(service.now + service.latency, std::move(event));
    }
    void pump() {
        while (!pending.empty() && pending.front().first <= service.now) {
            auto event = std::move(pending.front().second);
            pending.pop_front();
            event();
        }
    }
    template <class F> void emit(F&& f) { notify(std::forward<F>(f)); }

    // The network to the service goes down: the client notices at once, the service marks the seat
    // inactive after one latency.
    void cutNetwork() {
        cutOff = true;
        pending.clear();
        m_state = nexo::ClientState::Disconnected;
        view.reset();
        notify([](nexo::ClientListener& l) { l.onDisconnected("network unreachable"); });
        service.send([this] { service.setInactive(actor); });
    }
    void restoreNetwork() { cutOff = false; }

    nexo::ClientState state() const override { return m_state; }
    bool inRoom() const override { return view.has_value(); }
    void setNickname(const std::string& n) override { name = n; }
    const std::string& nickname() const override { return name; }
    void setAppVersion(const std::string& v) override { m_version = v; }
    const std::string& appVersion() const override { return m_version; }
    const std::optional<nexo::AuthValues>& authValues() const override { return m_auth; }
    void setAuthValues(const nexo::AuthValues& v) override { m_auth = v; }
    void clearAuthValues() override { m_auth.reset(); }
    bool connect() override { return false; }
    void disconnect() override {}
    bool reconnectAndRejoin() override {
        if (cutOff || m_state != nexo::ClientState::Disconnected)
            return false;
        m_state = nexo::ClientState::Joining;
        service.send([this] {
            if (!service.room.member(actor)) {
                deliver([this] {
                    m_state = nexo::ClientState::ConnectedToMaster;
                    notify([](nexo::ClientListener& l) {
                        l.onJoinRoomFailed(nexo::ErrorCode::NotMember, "seat gone");
                    });
                });
                return;
            }
            service.setActive(actor);
            nexo::RoomView copy = service.room;
            deliver([this, copy] {
                adopt(copy);
                m_state = nexo::ClientState::InRoom;
                notify([](nexo::ClientListener& l) { l.onJoinedRoom(); });
            });
        });
        return true;
    }
    bool rejoinRoom() override { return false; }
    bool joinRandom(const nexo::PropertyList&, std::int32_t) override { return false; }
    bool createRoom(const nexo::RoomOptions&) override { return false; }
    bool leaveRoom(bool becomeInactive) override {
        if (!view)
            return false;
        m_state = nexo::ClientState::Leaving;
        service.send([this, becomeInactive] {
            if (becomeInactive)
                service.setInactive(actor);
            deliver([this] {
                view.reset();
                m_state = nexo::ClientState::ConnectedToMaster;
                notify([](nexo::ClientListener& l) { l.onLeftRoom(); });
            });
        });
        return true;
    }
    const nexo::RoomView* currentRoom() const override { return view ? &*view : nullptr; }
    bool setRoomProperties(const nexo::PropertyList& write) override {
        if (!view || cutOff)
            return false;
        nexo::mergeInto(view->properties, write);
        roomWrites.push_back(write);
        service.send([this, write] { service.applyRoomWrite(write); });
        return true;
    }
    // The condition is checked by the service when the write arrives, in its arrival order; the
    // local copy changes only with the notification, as with the real client.
    bool setRoomProperties(const nexo::PropertyList& write, const nexo::PropertyList& expected) override {
        if (expected.empty())
            return setRoomProperties(write);
        if (!view || cutOff)
            return false;
        roomWrites.push_back(write);
        service.send([this, write, expected] {
            if (!service.applyRoomWriteIf(write, expected) && !cutOff)
                deliver([this] {
                    notify([](nexo::ClientListener& l) {
                        l.onError(nexo::ErrorCode::ConditionFailed,
                                  "the room does not hold the expected values");
                    });
                });
        });
        return true;
    }
    bool setPlayerProperties(std::int32_t target, const nexo::PropertyList& write) override {
        if (!view || cutOff)
            return false;
        nexo::Member* m = view->member(target);
        if (!m)
            return false;
        nexo::mergeInto(m->properties, write);
        service.send([this, target, write] { service.applyPlayerWrite(target, write); });
        return true;
    }
    bool setRoomOpen(bool) override { return true; }
    bool setRoomVisible(bool) override { return true; }
    double serverTime() const override { return service.now; }
    void setAutomaticallySyncScene(bool) override {}
    bool automaticallySyncScene() const override { return true; }
    void loadScene(const std::string&) override {}

    void adopt(const nexo::RoomView& room) {
        view = room;
        view->localActor = actor;
        for (auto& m : view->members)
            m.isLocal = m.actor == actor;
    }

  private:
    std::string m_version;
    std::optional<nexo::AuthValues> m_auth;
};

inline std::int32_t FakeRoomService::join(FakeRoomClient& client, const std::string& nickname,
                                          nexo::PropertyList profile) {
    std::int32_t actor = static_cast<std::int32_t>(room.members.size()) + 1;
    nexo::Member m;
    m.actor = actor;
    m.nickname = nickname;
    m.userId = nickname;
    nexo::mergeInto(m.properties, profile);
    room.members.push_back(m);
    if (room.masterActor == 0)
        room.masterActor = actor;
    client.actor = actor;
    client.name = nickname;
    client.m_state = nexo::ClientState::InRoom;
    clients[actor] = &client;
    for (auto& [other, c] : clients)
        c->adopt(room);
    return actor;
}

inline void FakeRoomService::broadcast(const std::function<void(FakeRoomClient&)>& event,
                                       std::int32_t except) {
    for (auto& [actor, client] : clients) {
        const nexo::Member* m = room.member(actor);
        if (actor == except || !m || !m->isActive || client->cutOff)
            continue;
        FakeRoomClient* c = client;
        c->deliver([c, event] {
            if (c->view)
                event(*c);
        });
    }
}

inline void FakeRoomService::applyRoomWrite(const nexo::PropertyList& write) {
    nexo::mergeInto(room.properties, write);
    broadcast([write](FakeRoomClient& c) {
        nexo::mergeInto(c.view->properties, write);
        c.emit([&](nexo::ClientListener& l) { l.onRoomPropertiesChanged(write); });
    });
}

inline void FakeRoomService::applyPlayerWrite(std::int32_t target, const nexo::PropertyList& write) {
    nexo::Member* m = room.member(target);
    if (!m)
        return;
    nexo::mergeInto(m->properties, write);
    broadcast([target, write](FakeRoomClient& c) {
        nexo::Member* local = c.view->member(target);
        if (!local)
            return;
        nexo::mergeInto(local->properties, write);
        nexo::Member copy = *local;
        c.emit([&](nexo::ClientListener& l) { l.onPlayerPropertiesChanged(copy, write); });
    });
}

inline void FakeRoomService::setInactive(std::int32_t actor) {
    nexo::Member* m = room.member(actor);
    if (!m || !m->isActive)
        return;
    m->isActive = false;
    inactiveSince[actor] = now;
    nexo::Member copy = *m;
    broadcast(
        [copy](FakeRoomClient& c) {
            if (auto* local = c.view->member(copy.actor))
                local->isActive = false;
            c.emit([&](nexo::ClientListener& l) { l.onPlayerLeft(copy, true); });
        },
        actor);
}

inline void FakeRoomService::setActive(std::int32_t actor) {
    nexo::Member* m = room.member(actor);
    if (!m)
        return;
    m->isActive = true;
    inactiveSince.erase(actor);
    nexo::Member copy = *m;
    broadcast(
        [copy](FakeRoomClient& c) {
            if (auto* local = c.view->member(copy.actor))
                local->isActive = true;
            c.emit([&](nexo::ClientListener& l) { l.onPlayerEntered(copy); });
        },
        actor);
}

inline void FakeRoomService::dropExpiredSeats() {
    for (auto it = inactiveSince.begin(); it != inactiveSince.end();) {
        if (now - it->second < room.playerTtlMs / 1000.0) {
            ++it;
            continue;
        }
        std::int32_t actor = it->first;
        it = inactiveSince.erase(it);
        nexo::Member* m = room.member(actor);
        if (!m)
            continue;
        nexo::Member copy = *m;
        room.members.erase(std::remove_if(room.members.begin(), room.members.end(),
                                          [actor](const nexo::Member& x) { return x.actor == actor; }),
                           room.members.end());
        broadcast([copy](FakeRoomClient& c) {
            auto& ms = c.view->members;
            ms.erase(std::remove_if(ms.begin(), ms.end(),
                                    [&](const nexo::Member& x) { return x.actor == copy.actor; }),
                     ms.end());
            c.emit([&](nexo::ClientListener& l) { l.onPlayerLeft(copy, false); });
        });
    }
}

} // namespace duelfake
