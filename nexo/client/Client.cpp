#include "nexo/client/Client.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>

#include "nexo/client/ServerClock.h"
#include "nexo/client/Transport.h"
#include "nexo/protocol/Codec.h"

// Index: inbound queue | Impl: operations | Impl: I/O thread | Impl: requests | Impl: dispatch |
// Client (the facade: each member forwards to one operation of Impl).

namespace nexo {

namespace {

// What the I/O thread hands to the polling thread.
struct Inbound {
    // Closed shares the queue with the events, so the game sees what arrived before the end of the
    // connection before it hears of the end. A Closed record fills only reason, an Event record
    // only event.
    enum class Kind { Event, Closed } kind = Kind::Event;
    std::uint64_t connection = 0; // which open() it belongs to; stale ones are dropped
    Event event;
    std::string reason;
};

// A request still waiting for its answer; the kind decides which failure callback an ErrorEvent
// leads to.
struct PendingRequest {
    enum class Kind { JoinRandom, Create, Rejoin, Leave } kind;
};

// The seat kept for a rejoin: the room as this client last saw it.
struct LastRoom {
    RoomView view;
    std::string secret;
    std::int64_t lastSeq = 0; // the last room event received: the rejoin asks for what followed
};

// Takes the service's snapshot into the view without moving its members: a game holding a member
// across the swap still reads it, as long as the member list keeps its length.
void assignKeepingMembers(RoomView& view, RoomView&& snapshot) {
    // Moving the vector hands over its buffer, so the members stay at their addresses and the new
    // values go into the old slots. Slots match by position: with three members before and after,
    // a pointer to the second one reads whoever is second in the snapshot.
    std::vector<Member> members = std::move(view.members);
    members.resize(snapshot.members.size());
    std::move(snapshot.members.begin(), snapshot.members.end(), members.begin());
    // Overwrites the whole view, member list included, so the preserved vector can go back only
    // afterwards.
    view = std::move(snapshot);
    view.members = std::move(members);
}

} // namespace

class Client::Impl {
  public:
    Impl(ClientSettings settings, TransportPool& pool) : m_settings(std::move(settings)) {
        TransportCallbacks callbacks;
        callbacks.onFrame = [this](std::string&& frame) { onFrame(std::move(frame)); };
        callbacks.onClosed = [this](const std::string& reason) { onClosed(reason); };
        TransportOptions options;
        options.connectTimeoutMs = m_settings.connectTimeoutMs;
        options.idleTimeoutMs = m_settings.idleTimeoutMs;
        options.caFile = m_settings.caFile;
        m_transport = pool.make(std::move(callbacks), options);
        m_io = m_transport.get();
    }

    // The transport goes first, while the mutex and the inbox its callbacks use still exist.
    // reset() nulls m_transport before it runs the destructor, which is why those callbacks go
    // through m_io.
    ~Impl() { m_transport.reset(); }

    // ---- operations (the facade's; polling thread, clientState() and serverTime() any thread) ----
    void setSettings(const ClientSettings& settings) { m_settings = settings; }
    const ClientSettings& settings() const { return m_settings; }

    // Adding a listener twice has no effect. The pointer is not owned, so a listener must be
    // removed before it is destroyed.
    void addListener(ClientListener* listener) {
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
            m_listeners.push_back(listener);
    }
    void removeListener(ClientListener* listener) {
        m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
    }

    void setNickname(const std::string& nickname) { m_nickname = nickname; }
    const std::string& nickname() const { return m_nickname; }
    void setAppVersion(const std::string& version) { m_appVersion = version; }
    const std::string& appVersion() const { return m_appVersion; }
    const std::optional<AuthValues>& authValues() const { return m_auth; }
    void setAuthValues(const AuthValues& values) { m_auth = values; }
    void clearAuthValues() { m_auth.reset(); }

    ClientState clientState() const { return state.load(); }
    bool inRoom() const {
        const auto s = clientState();
        return (s == ClientState::InRoom || s == ClientState::Leaving) && m_room.has_value();
    }
    const RoomView* room() const { return m_room ? &*m_room : nullptr; }
    double serverTime() const { return clock.now(m_transport->localSeconds()); }

    Result<void> connect() { return openConnection(false); }
    void disconnect() {
        if (state == ClientState::Disconnected)
            return;
        state = ClientState::Disconnecting;
        m_transport->close();
    }

    Result<void> reconnectAndRejoin() {
        if (!m_lastRoom)
            return noRoomToRejoin();
        return openConnection(true);
    }

    Result<void> rejoinRoom() {
        ZV_TRY(atMaster());
        if (!m_lastRoom)
            return noRoomToRejoin();
        state = ClientState::Joining;
        sendRequest(rejoinRequest());
        return {};
    }

    Result<void> joinRandom(const PropertyList& expected, std::int32_t maxPlayers,
                            const std::optional<std::string>& rules) {
        ZV_TRY(atMaster());
        ZV_TRY(checkWrite(expected));
        JoinRandomRequest r;
        r.requestId = track(PendingRequest::Kind::JoinRandom);
        r.expected = expected;
        r.maxPlayers = maxPlayers;
        r.rules = rules;
        state = ClientState::Joining;
        sendRequest(r);
        return {};
    }

    Result<void> createRoom(const RoomOptions& options) {
        ZV_TRY(atMaster());
        ZV_TRY(checkWrite(options.properties));
        CreateRoomRequest r;
        r.requestId = track(PendingRequest::Kind::Create);
        r.options = options;
        state = ClientState::Joining;
        sendRequest(r);
        return {};
    }

    Result<void> leaveRoom(bool becomeInactive) {
        if (state != ClientState::InRoom)
            return makeError(ErrorCode::NotInRoom, "not in a room");
        LeaveRequest r;
        r.requestId = track(PendingRequest::Kind::Leave);
        r.becomeInactive = becomeInactive;
        m_leaveInactive = becomeInactive;
        state = ClientState::Leaving;
        sendRequest(r);
        return {};
    }

    // Writes are merged into the local copy at once, then sent.
    Result<void> setRoomProperties(const PropertyList& properties) {
        ZV_TRY(writable());
        ZV_TRY(checkWrite(properties));
        mergeInto(m_room->properties, properties);
        sendRequest(SetRoomPropertiesRequest{properties});
        return {};
    }

    // A conditional write is not merged at once: the room may refuse it, and a copy that showed
    // the refused values would disagree with every other member's. Its notification brings the
    // values; a refusal reaches the listeners as onError(ConditionFailed). The request id is not
    // tracked, as no answer but an error names it.
    Result<void> setRoomProperties(const PropertyList& properties, const PropertyList& expected) {
        if (expected.empty())
            return setRoomProperties(properties);
        ZV_TRY(writable());
        ZV_TRY(checkWrite(properties));
        ZV_TRY(checkWrite(expected));
        sendRequest(SetRoomPropertiesRequest{properties, expected, ++m_nextRequestId});
        return {};
    }

    Result<void> setPlayerProperties(std::int32_t actor, const PropertyList& properties) {
        ZV_TRY(writable());
        ZV_TRY(checkWrite(properties));
        Member* m = m_room->member(actor);
        if (!m)
            return makeError(ErrorCode::NoSuchActor, "no member " + std::to_string(actor) + " in the room");
        mergeInto(m->properties, properties);
        sendRequest(SetPlayerPropertiesRequest{actor, properties});
        return {};
    }

    Result<void> setRoomFlags(std::optional<bool> isOpen, std::optional<bool> isVisible) {
        ZV_TRY(writable());
        if (isOpen)
            m_room->isOpen = *isOpen;
        if (isVisible)
            m_room->isVisible = *isVisible;
        sendRequest(SetRoomFlagsRequest{isOpen, isVisible});
        return {};
    }

    void setAutomaticallySyncScene(bool on) { m_autoSyncScene = on; }
    bool automaticallySyncScene() const { return m_autoSyncScene; }
    void setSceneLoader(std::function<void(const std::string&)> loader) { m_sceneLoader = std::move(loader); }
    // In a room this only sends the request; any load on this side then comes from
    // handle(SceneEvent). Outside a room the scene is loaded directly.
    void loadScene(const std::string& scene) {
        if (writable())
            sendRequest(LoadSceneRequest{scene});
        else
            loadLocally(scene);
    }
    void setDispatchHeld(bool held) { m_held = held; }
    bool isDispatchHeld() const { return m_held; }

  private:
    // ---- state read by any thread ----
    std::atomic<ClientState> state{ClientState::Disconnected};
    // Fed by onFrame() on the I/O thread, as frames arrive, so time keeps being measured while
    // dispatch is held.
    ServerClock clock;

    ClientSettings m_settings;
    std::vector<ClientListener*> m_listeners;
    std::string m_nickname;
    std::string m_appVersion;
    std::optional<AuthValues> m_auth;
    std::optional<RoomView> m_room;
    // Filled when a connection ends inside a room or after an inactive leave, and emptied by the
    // next successful join of whatever kind.
    std::optional<LastRoom> m_lastRoom;
    std::string m_secret;
    bool m_autoSyncScene = true;
    std::function<void(const std::string&)> m_sceneLoader;
    // The last scene given to loadLocally(), even if no loader was set. A join compares against it
    // to avoid loading the same scene again.
    std::string m_loadedScene;
    // While true, poll() still collects from the inbox but delivers nothing.
    bool m_held = false;
    // Also set after a redirect, whatever the kind of join: it means that the next ConnectedEvent
    // is an intermediate step and is not reported.
    bool m_rejoining = false;
    bool m_leaveInactive = false;
    // A rejoin onto the old copy: events written while away are replayed on it, then the
    // snapshot of the joined event replaces it.
    std::optional<JoinedEvent> m_replaySnapshot;
    int m_replayLeft = 0;
    std::int64_t m_lastSeq = 0; // the room's last event that the local copy holds
    // Incremented before use and not reset between connections, so the first id is 1 and 0 is free
    // to mean that an error answers no request.
    std::int32_t m_nextRequestId = 0;
    std::map<std::int32_t, PendingRequest> m_pending;
    // Events taken from the inbox but not yet handled. Touched by the polling thread alone, and it
    // carries the remainder over to the next poll() when a handler holds dispatch.
    std::deque<Inbound> m_ready;

    // Guards m_inbox and m_replacedCloses, and is held for every change of m_connection, so a
    // record's connection number and its place in the queue agree.
    std::mutex m_inboxMutex;
    std::deque<Inbound> m_inbox;
    std::atomic<std::uint64_t> m_connection{0};
    int m_replacedCloses = 0; // ends of redirected-from connections still to be reported (under m_inboxMutex)
    std::unique_ptr<Transport> m_transport;
    // The I/O thread's handle on the transport: stays valid while a callback runs, because the
    // transport's destructor waits for running callbacks before anything is torn down.
    Transport* m_io = nullptr;

    // ---- I/O thread ----
    void onFrame(std::string&& frame) {
        const double arrived = m_io->localSeconds();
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
            const bool newClock = clock.observe(e, arrived);
            if (std::holds_alternative<TimeEvent>(e))
                continue;
            if (newClock)
                askTime();
            m_inbox.push_back({Inbound::Kind::Event, connection, std::move(e), {}});
        }
    }

    // Round trips for the estimate of a new clock, sent at once from the I/O thread.
    void askTime() {
        std::string frame;
        for (int i = 0; i < m_settings.timeSyncSamples; ++i)
            encodeRequest(TimeRequest{m_io->localSeconds()}, frame);
        if (!frame.empty())
            m_io->send(std::move(frame));
    }

    void onClosed(const std::string& reason) {
        std::lock_guard lock(m_inboxMutex);
        // Swallows the end of a connection that a redirect replaced. A redirect over a live
        // connection sets the count to 1; the old connection's close brings it to 0 and is
        // dropped, and the next close is queued as the new connection's.
        if (m_replacedCloses > 0) {
            --m_replacedCloses;
            return;
        }
        m_inbox.push_back({Inbound::Kind::Closed, m_connection.load(), {}, reason});
    }

    // ---- requests (polling thread) ----
    void sendRequest(const Request& r) {
        std::string frame;
        encodeRequest(r, frame);
        m_transport->send(std::move(frame));
    }

    // Must run before the request is sent, as it supplies the id by which the answer finds its
    // kind in m_pending.
    std::int32_t track(PendingRequest::Kind kind) {
        const auto id = ++m_nextRequestId;
        m_pending[id] = PendingRequest{kind};
        return id;
    }

    ConnectRequest connectRequest() const {
        ConnectRequest c;
        c.appVersion = m_appVersion;
        c.appId = m_settings.appId;
        c.region = m_settings.region;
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

    // The request back into the seat kept in m_lastRoom (the caller has checked there is one),
    // tracked as a rejoin: the same request whether it follows a lost connection, goes on its own
    // over a live one, or follows the room to another node.
    RejoinRequest rejoinRequest() {
        RejoinRequest r;
        r.requestId = track(PendingRequest::Kind::Rejoin);
        r.room = m_lastRoom->view.name;
        r.actor = m_lastRoom->view.localActor;
        r.secret = m_lastRoom->secret;
        // With a lastSeq of 40, the rejoin asks for the room events from 41 on.
        r.lastSeq = m_lastRoom->lastSeq;
        return r;
    }

    Result<void> openConnection(bool rejoin) {
        if (state != ClientState::Disconnected)
            return makeError(ErrorCode::AlreadyConnected, "already connected, or connecting");
        m_pending.clear();
        std::string first;
        encodeRequest(connectRequest(), first);
        // Connect and rejoin travel in one frame: no round trip between them.
        if (rejoin)
            encodeRequest(rejoinRequest(), first);
        m_rejoining = rejoin;
        {
            std::lock_guard lock(m_inboxMutex);
            ++m_connection;
            m_inbox.clear();
        }
        m_ready.clear();
        state = ClientState::Connecting;
        m_transport->open(m_settings.url, std::move(first));
        return {};
    }

    // Matchmaking and rejoins start at the master stage only.
    Result<void> atMaster() const {
        switch (state.load()) {
        case ClientState::ConnectedToMaster:
            return {};
        case ClientState::Joining:
        case ClientState::InRoom:
        case ClientState::Leaving:
            return makeError(ErrorCode::AlreadyInRoom, "in a room, or joining one");
        default:
            return makeError(ErrorCode::NotConnected, "not connected");
        }
    }
    static Error noRoomToRejoin() { return makeError(ErrorCode::NoSuchRoom, "no room to rejoin"); }

    // Writes need a room (not while leaving it).
    Result<void> writable() const {
        if (state == ClientState::InRoom && m_room)
            return {};
        return makeError(ErrorCode::NotInRoom, "not in a room");
    }

    // ---- dispatch (polling thread) ----
    template <typename F> void notify(F f) {
        // A copy: handlers may add or remove listeners while they run.
        auto listeners = m_listeners;
        // The second lookup skips a listener that an earlier handler has just removed and that may
        // no longer exist. One added meanwhile gets its first call with the next notification.
        for (auto* l : listeners)
            if (std::find(m_listeners.begin(), m_listeners.end(), l) != m_listeners.end())
                f(*l);
    }

  public:
    // The facade's poll(): delivers queued events in order.
    int poll() {
        {
            // The lock covers only the transfer. Handlers run without it, so they can call
            // operations that take the lock themselves, and the I/O thread is not kept waiting.
            std::lock_guard lock(m_inboxMutex);
            const auto current = m_connection.load();
            for (auto& in : m_inbox)
                if (in.connection == current)
                    m_ready.push_back(std::move(in));
            m_inbox.clear();
        }
        int delivered = 0;
        // The hold is checked before each event, so a handler that starts a scene load stops
        // delivery right after itself; the rest waits in m_ready.
        while (!m_held && !m_ready.empty()) {
            // Taken out of the queue before it is handled, because a handler may clear m_ready by
            // opening another connection.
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

  private:
    void onDisconnected(const std::string& reason) {
        // Without a room the earlier m_lastRoom is left alone: a reconnect attempt that fails
        // before joining does not lose the seat. The sequence number saved is the last one
        // handled, not the last one received.
        if (m_room)
            m_lastRoom = LastRoom{*m_room, m_secret, m_lastSeq};
        m_room.reset();
        m_pending.clear();
        m_replaySnapshot.reset();
        m_replayLeft = 0;
        m_rejoining = false;
        // Set before the listeners run, so that onDisconnected may itself call connect() or
        // reconnectAndRejoin().
        state = ClientState::Disconnected;
        notify([&](ClientListener& l) { l.onDisconnected(reason); });
    }

    // During a rejoin or redirect the join request went out in the same frame, so the state stays
    // at Joining and the listeners hear only of the join's result.
    void handle(ConnectedEvent&) {
        if (m_rejoining) {
            state = ClientState::Joining;
            return;
        }
        state = ClientState::ConnectedToMaster;
        notify([](ClientListener& l) { l.onConnectedToMaster(); });
    }

    // Whether a member is the local one is not in the message; it follows from comparing actor
    // numbers.
    static Member memberOf(const MemberInfo& info, std::int32_t localActor) {
        return Member{info.actor,    info.nickname,   info.userId,    info.actor == localActor,
                      info.isActive, info.properties, info.isVerified};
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
        v.rules = e.rules;
        for (const auto& m : e.members)
            v.members.push_back(memberOf(m, e.actor));
        return v;
    }

    void handle(JoinedEvent& e) {
        m_pending.erase(e.requestId);
        m_rejoining = false;
        m_secret = e.secret;
        // Replay needs the old copy to be of the same room and the same actor. Otherwise, or when
        // nothing was missed, the snapshot is used directly.
        const bool replayOnOldCopy = e.isRejoin && e.missed > 0 && m_lastRoom &&
                                     m_lastRoom->view.name == e.room &&
                                     m_lastRoom->view.localActor == e.actor;
        if (replayOnOldCopy) {
            // The game first gets the room as it left it, then each missed event as an ordinary
            // callback, so it can follow the changes step by step.
            m_room = m_lastRoom->view;
            if (Member* me = m_room->member(e.actor))
                me->isActive = true;
            m_room->masterActor = e.masterActor;
            // Keeps the current state aside until the countdown in afterRoomEvent() ends. With
            // missed at 3, the third room event handled brings the snapshot in.
            m_replaySnapshot = e;
            m_replayLeft = e.missed;
            m_lastSeq = m_lastRoom->lastSeq;
        } else {
            m_room = viewOf(e);
            m_lastSeq = e.seq;
        }
        m_lastRoom.reset();
        state = ClientState::InRoom;
        notify([](ClientListener& l) { l.onJoinedRoom(); });
        // The scene comes from the snapshot even during a replay, and the hold set by
        // loadLocally() delays the missed events until the game releases it.
        if (m_autoSyncScene && !e.scene.empty() && e.scene != m_loadedScene)
            loadLocally(e.scene);
    }

    // Notes the event's seq and counts replayed events; after the last one the joined snapshot
    // takes over.
    void afterRoomEvent(std::int64_t seq) {
        // If a rejoin from 40 is cut off after event 41, this holds 41, and the next rejoin asks
        // for 42 onwards.
        m_lastSeq = std::max(m_lastSeq, seq);
        // The counter goes down only while a snapshot is waiting. Each room event handler must
        // therefore get here once per event, even if it changed nothing, or the snapshot would
        // come late.
        if (!m_replaySnapshot || --m_replayLeft > 0)
            return;
        if (m_room)
            assignKeepingMembers(*m_room, viewOf(*m_replaySnapshot));
        m_lastSeq = std::max(m_lastSeq, m_replaySnapshot->seq);
        m_replaySnapshot.reset();
    }

    void handle(ErrorEvent& e) {
        auto it = m_pending.find(e.requestId);
        // An error for no request or for an untracked one, such as a refused conditional write, is
        // only reported; the state stays as it is.
        if (e.requestId == 0 || it == m_pending.end()) {
            notify([&](ClientListener& l) { l.onError(e.code, e.message); });
            return;
        }
        const auto kind = it->second.kind;
        m_pending.erase(it);
        if (kind == PendingRequest::Kind::Leave)
            return notify([&](ClientListener& l) { l.onError(e.code, e.message); });
        // Set before the callback, so a listener can answer onJoinRandomFailed with createRoom()
        // straight away.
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
        afterRoomEvent(e.seq);
    }

    void handle(PlayerPropertiesEvent& e) {
        if (!m_room)
            return;
        // For an actor not in the list there is nothing to merge or report, but the event is still
        // counted below.
        Member* m = m_room->member(e.actor);
        if (m) {
            mergeInto(m->properties, e.properties);
            const Member copy = *m; // a handler may change the member list
            notify([&](ClientListener& l) { l.onPlayerPropertiesChanged(copy, e.properties); });
        }
        afterRoomEvent(e.seq);
    }

    void handle(PlayerEnteredEvent& e) {
        if (!m_room)
            return;
        // Listeners get this separate copy, since sorting moves the list's elements and a handler
        // may change the list.
        Member incoming = memberOf(e.member, m_room->localActor);
        // An actor already listed, such as one returning from inactivity, is replaced in its slot
        // instead of appearing twice.
        if (Member* existing = m_room->member(e.member.actor))
            *existing = incoming;
        else {
            m_room->members.push_back(incoming);
            // The newcomer was appended at the end; sorting restores actor order, so 1, 3 and a
            // new 2 become 1, 2, 3.
            std::sort(m_room->members.begin(), m_room->members.end(),
                      [](const Member& a, const Member& b) { return a.actor < b.actor; });
        }
        notify([&](ClientListener& l) { l.onPlayerEntered(incoming); });
        afterRoomEvent(e.seq);
    }

    void handle(PlayerLeftEvent& e) {
        if (!m_room)
            return;
        Member* m = m_room->member(e.actor);
        if (!m)
            return afterRoomEvent(e.seq);
        // Copied before the erase, after which m no longer points to this member. Listeners see it
        // as inactive in both cases.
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
        afterRoomEvent(e.seq);
    }

    void handle(MasterChangedEvent& e) {
        if (!m_room)
            return;
        m_room->masterActor = e.actor;
        // Null if the new master is not in the local list, and passed on to the listeners as such.
        const Member* master = m_room->member(e.actor);
        notify([&](ClientListener& l) { l.onMasterClientSwitched(master); });
        afterRoomEvent(e.seq);
    }

    void handle(RoomFlagsEvent& e) {
        if (!m_room)
            return;
        m_room->isOpen = e.isOpen;
        m_room->isVisible = e.isVisible;
        notify([&](ClientListener& l) { l.onRoomFlagsChanged(e.isOpen, e.isVisible); });
        afterRoomEvent(e.seq);
    }

    void handle(SceneEvent& e) {
        if (!m_room)
            return;
        m_room->scene = e.scene;
        // Counted before loading, so if this was the last missed event the loader already finds
        // the snapshot in place.
        afterRoomEvent(e.seq);
        if (m_autoSyncScene)
            loadLocally(e.scene);
    }

    void handle(LeftRoomEvent& e) {
        m_pending.erase(e.requestId);
        // The seat is worth keeping only if this client asked to become inactive and the room has
        // a positive player TTL. The copy must be taken before m_room is reset.
        if (m_room && m_room->playerTtlMs > 0 && m_leaveInactive)
            m_lastRoom = LastRoom{*m_room, m_secret, m_lastSeq};
        m_room.reset();
        // In other states, such as Disconnecting, a late leave must not bring the session back to
        // ConnectedToMaster.
        if (state == ClientState::Leaving || state == ClientState::InRoom)
            state = ClientState::ConnectedToMaster;
        notify([](ClientListener& l) { l.onLeftRoom(); });
    }

    // Time events are consumed in onFrame(); the overload is there because std::visit needs one
    // for every alternative.
    void handle(TimeEvent&) {}

    // The room lives on another node: the session moves there (connect and the join, or the
    // rejoin, in one frame) and the game sees only the join's outcome. The seat is held for the
    // ticket, so nobody else takes it meanwhile.
    void handle(RedirectEvent& e) {
        auto it = m_pending.find(e.requestId);
        if (it == m_pending.end())
            return;
        // Copied out because clearing the map invalidates the iterator. The clear comes before the
        // new request is tracked, or it would erase that one too.
        const auto kind = it->second.kind;
        m_pending.clear();
        std::string first;
        encodeRequest(connectRequest(), first);
        if (e.ticket.empty()) {
            if (!m_lastRoom)
                return;
            encodeRequest(rejoinRequest(), first);
        } else {
            // Tracked under the original kind, so a redirected random join that fails on the new
            // node still ends in onJoinRandomFailed.
            encodeRequest(JoinRoomRequest{track(kind), e.room, e.ticket}, first);
        }
        // Like a rejoin: the new node's "connected" is not news for the game.
        m_rejoining = true;
        {
            std::lock_guard lock(m_inboxMutex);
            // The transport reports the end of the connection it replaces later, on its own thread,
            // unless it has already ended: that report is not about the new connection.
            const auto current = m_connection.load();
            // Both queues are searched, as poll() may already have moved the Closed record into
            // m_ready.
            const auto ended = [&](const std::deque<Inbound>& q) {
                return std::any_of(q.begin(), q.end(), [&](const Inbound& in) {
                    return in.kind == Inbound::Kind::Closed && in.connection == current;
                });
            };
            if (!ended(m_inbox) && !ended(m_ready))
                ++m_replacedCloses;
            ++m_connection;
            m_inbox.clear();
        }
        m_ready.clear();
        state = ClientState::Joining;
        m_transport->open(e.url, std::move(first));
    }

    // The hold is set before the loader is called, so a loader that finishes at once and calls
    // sceneLoaded() inside the call releases it. Set afterwards, the hold would outlast that
    // release and delivery would stop. Without a loader nothing is held.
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
// Client(ClientSettings) is defined in Transport.cpp, with the transport it makes.
Client::Client(ClientSettings settings, TransportPool& pool)
    : m_impl(std::make_unique<Impl>(std::move(settings), pool)) {}
Client::~Client() = default;

void Client::setSettings(const ClientSettings& settings) {
    m_impl->setSettings(settings);
}
const ClientSettings& Client::settings() const {
    return m_impl->settings();
}

void Client::addListener(ClientListener* listener) {
    m_impl->addListener(listener);
}
void Client::removeListener(ClientListener* listener) {
    m_impl->removeListener(listener);
}

void Client::setNickname(const std::string& nickname) {
    m_impl->setNickname(nickname);
}
const std::string& Client::nickname() const {
    return m_impl->nickname();
}
void Client::setAppVersion(const std::string& version) {
    m_impl->setAppVersion(version);
}
const std::string& Client::appVersion() const {
    return m_impl->appVersion();
}
const std::optional<AuthValues>& Client::authValues() const {
    return m_impl->authValues();
}
void Client::setAuthValues(const AuthValues& values) {
    m_impl->setAuthValues(values);
}
void Client::clearAuthValues() {
    m_impl->clearAuthValues();
}

ClientState Client::state() const {
    return m_impl->clientState();
}
bool Client::isConnected() const {
    return isConnectedState(state());
}
bool Client::inRoom() const {
    return m_impl->inRoom();
}

Result<void> Client::connect() {
    return m_impl->connect();
}
void Client::disconnect() {
    m_impl->disconnect();
}
Result<void> Client::reconnectAndRejoin() {
    return m_impl->reconnectAndRejoin();
}
Result<void> Client::rejoinRoom() {
    return m_impl->rejoinRoom();
}

Result<void> Client::joinRandom(const PropertyList& expected, std::int32_t maxPlayers,
                                const std::optional<std::string>& rules) {
    return m_impl->joinRandom(expected, maxPlayers, rules);
}
Result<void> Client::createRoom(const RoomOptions& options) {
    return m_impl->createRoom(options);
}
Result<void> Client::leaveRoom(bool becomeInactive) {
    return m_impl->leaveRoom(becomeInactive);
}

// Null outside a room. The pointer leads into the live copy, which poll() changes and drops on a
// leave or disconnect, so it should be fetched again after polling.
const RoomView* Client::currentRoom() const {
    return m_impl->room();
}
bool Client::isMasterClient() const {
    const RoomView* room = currentRoom();
    return room && room->isLocalMaster();
}
const Member* Client::masterClient() const {
    const RoomView* room = currentRoom();
    return room ? room->masterMember() : nullptr;
}
const Member* Client::localPlayer() const {
    const RoomView* room = currentRoom();
    return room ? room->localMember() : nullptr;
}

Result<void> Client::setRoomProperties(const PropertyList& properties) {
    return m_impl->setRoomProperties(properties);
}
Result<void> Client::setRoomProperties(const PropertyList& properties, const PropertyList& expected) {
    return m_impl->setRoomProperties(properties, expected);
}
Result<void> Client::setPlayerProperties(std::int32_t actor, const PropertyList& properties) {
    return m_impl->setPlayerProperties(actor, properties);
}
Result<void> Client::setRoomOpen(bool isOpen) {
    return m_impl->setRoomFlags(isOpen, std::nullopt);
}
Result<void> Client::setRoomVisible(bool isVisible) {
    return m_impl->setRoomFlags(std::nullopt, isVisible);
}

double Client::serverTime() const {
    return m_impl->serverTime();
}

void Client::setAutomaticallySyncScene(bool on) {
    m_impl->setAutomaticallySyncScene(on);
}
bool Client::automaticallySyncScene() const {
    return m_impl->automaticallySyncScene();
}
void Client::setSceneLoader(std::function<void(const std::string&)> loader) {
    m_impl->setSceneLoader(std::move(loader));
}
void Client::loadScene(const std::string& scene) {
    m_impl->loadScene(scene);
}
// Lets delivery go on: in the same poll() if called from the loader, otherwise with the next one.
void Client::sceneLoaded() {
    m_impl->setDispatchHeld(false);
}
void Client::setDispatchHeld(bool held) {
    m_impl->setDispatchHeld(held);
}
bool Client::isDispatchHeld() const {
    return m_impl->isDispatchHeld();
}
// Returns the number of records taken from the queue, including those that led to no callback; 0
// while dispatch is held.
int Client::poll() {
    return m_impl->poll();
}

} // namespace nexo
