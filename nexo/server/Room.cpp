#include "nexo/server/Room.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "nexo/protocol/Codec.h"
#include "nexo/protocol/Limits.h"
#include "nexo/server/Directory.h"
#include "nexo/server/Metrics.h"

// Index: secrets | construction and clock | joining | leaving | writes | time-to-live | events
// and their replay | helpers.

namespace nexo::server {

// ---- secrets --------------------------------------------------------------------------------
namespace {

void fillRandom(unsigned char* bytes, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::getrandom(bytes + got, size - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // Without the kernel's generator a secret would be guessable, and a guessable secret
            // hands a seat to whoever guesses it: stopping is the lesser harm.
            std::fputs("nexo-server: getrandom failed; no safe rejoin secrets\n", stderr);
            std::abort();
        }
    }
}

} // namespace

std::string makeRejoinSecret() {
    static constexpr char hex[] = "0123456789abcdef";
    unsigned char bytes[16];
    fillRandom(bytes, sizeof bytes);
    std::string s;
    s.reserve(2 * sizeof bytes);
    for (unsigned char b : bytes) {
        s.push_back(hex[b >> 4]);
        s.push_back(hex[b & 15]);
    }
    return s;
}

// ---- construction and clock -----------------------------------------------------------------
Room::Room(std::string name, RoomOptions options, Clock::time_point now, Directory& directory,
           Metrics& metrics)
    : m_name(std::move(name)), m_options(std::move(options)), m_epoch(now), m_directory(directory),
      m_metrics(metrics), m_now(now),
      m_replayWindow(std::chrono::milliseconds(directory.limits().replayWindowMs)) {
    mergeInto(m_properties, m_options.properties);
    m_metrics.rooms.fetch_add(1, std::memory_order_relaxed);
}

double Room::serverTime(Clock::time_point now) const {
    return std::chrono::duration<double>(now - m_epoch).count();
}

// ---- joining --------------------------------------------------------------------------------
void Room::admit(const std::shared_ptr<Peer>& peer, const MemberIdentity& who, std::int32_t requestId,
                 bool isCreator, Clock::time_point now) {
    noteTime(now);
    if (m_finished) {
        // The directory seat was claimed just as the room ended; the client may simply retry.
        refuse(peer, requestId, ErrorCode::NoSuchRoom, "the room has just closed");
        peer->detached(this);
        return;
    }
    Member m;
    m.info.actor = m_nextActor++;
    m.info.nickname = who.nickname;
    m.info.userId = who.userId;
    m.info.isVerified = who.isVerified;
    m.peerId = peer->peerId();
    m.peer = peer;
    m.secret = makeRejoinSecret();
    m.joinedAtSeq = m_seq;
    m_members.push_back(std::move(m));
    m_emptySince.reset();
    m_othersEntered = m_othersEntered || !isCreator;
    const std::int32_t actor = m_members.back().info.actor;
    broadcast(PlayerEnteredEvent{m_members.back().info, false}, actor);
    const bool masterChanged = m_master == 0;
    electMasterIfNone();
    const Member& added = *findByActor(actor);
    sendTo(added, frameOf(joinedFor(added, requestId, false, isCreator, now)));
    if (masterChanged && m_members.size() > 1)
        broadcast(MasterChangedEvent{m_master}, actor);
}

void Room::rejoin(const std::shared_ptr<Peer>& peer, const MemberIdentity& who, const RejoinRequest& request,
                  Clock::time_point now) {
    noteTime(now);
    Member* m = findByActor(request.actor);
    // The secret alone is not the seat: the session must also be of the user the seat belongs to,
    // so a member that learnt another's secret still cannot take its place.
    if (m_finished || !m || m->info.isActive || m->secret != request.secret || m->info.userId != who.userId ||
        m->info.isVerified != who.isVerified) {
        refuse(peer, request.requestId, ErrorCode::RejoinRefused,
               "no inactive seat with that actor and secret for this user");
        peer->detached(this);
        return;
    }
    // What the client last received, when it says so: events sent while its connection was
    // already dead but not yet noticed are replayed too. Otherwise what came after the drop.
    const std::int64_t after =
        request.lastSeq ? std::clamp(*request.lastSeq, m->joinedAtSeq, m_seq) : m->inactiveAtSeq;
    const auto missed = replayFor(m->info.actor, after);
    m->info.isActive = true;
    m->peerId = peer->peerId();
    m->peer = peer;
    m_emptySince.reset();
    const std::int32_t actor = m->info.actor;
    broadcast(PlayerEnteredEvent{m->info, true}, actor);
    const bool masterChanged = m_master == 0;
    electMasterIfNone();
    if (masterChanged)
        broadcast(MasterChangedEvent{m_master}, actor);
    m = findByActor(actor);
    JoinedEvent joined = joinedFor(*m, request.requestId, true, false, now);
    // When events were let go the snapshot alone is sent: the tables are right, the history is not.
    joined.missed = missed ? static_cast<std::int32_t>(missed->size()) : 0;
    sendTo(*m, frameOf(joined));
    if (missed)
        for (const auto& frame : *missed)
            sendTo(*m, frame);
}

// ---- leaving --------------------------------------------------------------------------------
void Room::leave(const std::shared_ptr<Peer>& peer, std::int32_t requestId, bool becomeInactive,
                 Clock::time_point now) {
    noteTime(now);
    Member* m = findByPeer(peer->peerId());
    if (!m || !m->info.isActive) {
        refuse(peer, requestId, ErrorCode::NotInRoom, "not a member of this room");
        return;
    }
    const std::int32_t actor = m->info.actor;
    sendTo(peer, LeftRoomEvent{requestId});
    if (becomeInactive && m_options.playerTtlMs > 0)
        deactivate(*m, now);
    else
        remove(actor, now);
    peer->detached(this);
}

void Room::connectionLost(std::uint64_t peerId, Clock::time_point now) {
    noteTime(now);
    Member* m = findByPeer(peerId);
    if (!m || !m->info.isActive)
        return;
    if (m_options.playerTtlMs > 0)
        deactivate(*m, now);
    else
        remove(m->info.actor, now);
}

void Room::deactivate(Member& m, Clock::time_point now) {
    m.info.isActive = false;
    m.peer.reset();
    m.peerId = 0;
    m.inactiveUntil = now + std::chrono::milliseconds(m_options.playerTtlMs);
    m.inactiveAtSeq = m_seq;
    m.keepAfterSeq = m_forgotSeq;
    for (const auto& sent : m_sent)
        if (sent.at + m_replayWindow < now)
            m.keepAfterSeq = sent.seq;
    const std::int32_t actor = m.info.actor;
    broadcast(PlayerLeftEvent{actor, true}, actor);
    afterActiveLeft(actor, now);
}

void Room::remove(std::int32_t actor, Clock::time_point now) {
    auto it = std::find_if(m_members.begin(), m_members.end(),
                           [&](const Member& m) { return m.info.actor == actor; });
    if (it == m_members.end())
        return;
    const bool wasActive = it->info.isActive;
    m_members.erase(it);
    m_directory.releaseSeat(m_name);
    broadcast(PlayerLeftEvent{actor, false});
    if (m_members.empty()) {
        // Nobody is left to rejoin: the kept events serve no one.
        m_sent.clear();
        m_sentBytes = 0;
        m_forgotSeq = m_seq;
    }
    if (wasActive)
        afterActiveLeft(actor, now);
}

void Room::afterActiveLeft(std::int32_t actor, Clock::time_point now) {
    if (m_master == actor) {
        m_master = 0;
        electMasterIfNone();
        broadcast(MasterChangedEvent{m_master});
    }
    if (activeCount() == 0 && !m_emptySince)
        m_emptySince = now;
}

// ---- writes ---------------------------------------------------------------------------------
void Room::setRoomProperties(const std::shared_ptr<Peer>& peer, const PropertyList& props,
                             Clock::time_point origin, const PropertyList& expected, std::int32_t requestId) {
    noteTime(origin);
    Member* writer = activeWriter(peer);
    if (!writer)
        return;
    // The room takes one write at a time, so the check and the write below are one step in the
    // order every member sees: of two writers expecting the same value, only the first applies.
    // Values compare by type and value, as matchmaking compares them (an int32 1 is not a float 1).
    for (const auto& [key, value] : expected) {
        const Value* held = findValue(m_properties, key);
        if (!held || *held != value)
            return refuse(peer, requestId, ErrorCode::ConditionFailed,
                          "room property \"" + key + "\" does not hold the expected value");
    }
    if (!fitsLimits(m_properties, props))
        return refuse(peer, requestId, ErrorCode::TooLarge, "the room table would exceed its limits");
    if (!m_directory.listedValuesFit(m_options.lobbyProperties, props))
        return refuse(peer, requestId, ErrorCode::TooLarge, "a listed value is longer than this node allows");
    mergeInto(m_properties, props);
    broadcast(RoomPropertiesEvent{writer->info.actor, props}, 0, origin, true);
    bool listed = false;
    for (const auto& [k, v] : props)
        listed =
            listed || std::count(m_options.lobbyProperties.begin(), m_options.lobbyProperties.end(), k) > 0;
    if (listed)
        syncDirectory();
}

void Room::setPlayerProperties(const std::shared_ptr<Peer>& peer, std::int32_t actor,
                               const PropertyList& props, Clock::time_point origin) {
    noteTime(origin);
    Member* writer = activeWriter(peer);
    if (!writer)
        return;
    const std::int32_t writerActor = writer->info.actor;
    Member* target = findByActor(actor);
    if (!target)
        return refuse(peer, 0, ErrorCode::NoSuchActor,
                      "no member " + std::to_string(actor) + " in this room");
    if (!fitsLimits(target->info.properties, props))
        return refuse(peer, 0, ErrorCode::TooLarge, "the player table would exceed its limits");
    mergeInto(target->info.properties, props);
    broadcast(PlayerPropertiesEvent{actor, writerActor, props}, 0, origin, true);
}

void Room::setFlags(const std::shared_ptr<Peer>& peer, const SetRoomFlagsRequest& request) {
    if (!activeWriter(peer))
        return;
    if (request.isOpen)
        m_options.isOpen = *request.isOpen;
    if (request.isVisible)
        m_options.isVisible = *request.isVisible;
    syncDirectory();
    broadcast(RoomFlagsEvent{m_options.isOpen, m_options.isVisible});
}

void Room::loadScene(const std::shared_ptr<Peer>& peer, const std::string& scene) {
    Member* writer = activeWriter(peer);
    if (!writer)
        return;
    m_scene = scene;
    broadcast(SceneEvent{scene, writer->info.actor});
}

// ---- time-to-live ---------------------------------------------------------------------------
std::optional<Clock::time_point> Room::nextDeadline() const {
    if (m_finished)
        return std::nullopt;
    std::optional<Clock::time_point> next;
    for (const auto& m : m_members)
        if (!m.info.isActive && (!next || m.inactiveUntil < *next))
            next = m.inactiveUntil;
    // The empty room's end matters only once no inactive seat is left: while one is, the room
    // lives on for it anyway, and a deadline already past would make the timer fire in a loop.
    if (m_emptySince && m_members.empty())
        next = *m_emptySince + std::chrono::milliseconds(emptyTtlMs());
    return next;
}

void Room::expire(Clock::time_point now) {
    noteTime(now);
    std::vector<std::int32_t> expired;
    for (const auto& m : m_members)
        if (!m.info.isActive && m.inactiveUntil <= now)
            expired.push_back(m.info.actor);
    for (auto actor : expired)
        remove(actor, now);
    const bool emptyOver = m_emptySince && *m_emptySince + std::chrono::milliseconds(emptyTtlMs()) <= now;
    if (m_members.empty() && emptyOver && m_directory.removeIfEmpty(m_name)) {
        m_finished = true;
        m_metrics.rooms.fetch_sub(1, std::memory_order_relaxed);
    }
}

// A room that nobody but its creator ever entered has no game to come back to once its creator is
// gone: it lives a short time, so rooms made and left cannot pile up for their whole emptyTtl.
std::int32_t Room::emptyTtlMs() const {
    return m_othersEntered ? m_options.emptyRoomTtlMs
                           : std::min(m_options.emptyRoomTtlMs, m_directory.limits().abandonedRoomTtlMs);
}

void Room::shutdown() {
    if (!m_finished)
        m_metrics.rooms.fetch_sub(1, std::memory_order_relaxed);
    m_members.clear();
    m_finished = true;
}

std::size_t Room::activeCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_members.begin(), m_members.end(), [](const Member& m) { return m.info.isActive; }));
}

// ---- helpers --------------------------------------------------------------------------------
namespace {

std::size_t valueBytes(const Value& v) {
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v).size() : 4;
}

} // namespace

// Whether the table stays within its key count and byte size once the write is merged, worked out
// without building the merged table (this runs for every write).
bool Room::fitsLimits(const Table& table, const PropertyList& write) {
    std::size_t keys = table.size();
    std::size_t bytes = tableBytes(table);
    for (std::size_t i = 0; i < write.size(); ++i) {
        const auto& [key, value] = write[i];
        auto it = table.find(key);
        if (it == table.end()) {
            ++keys;
            bytes += key.size() + valueBytes(value);
        } else {
            bytes = bytes - valueBytes(it->second) + valueBytes(value);
        }
    }
    return keys <= limits::maxKeysPerTable && bytes <= limits::maxTableBytes;
}

Room::Member* Room::findByPeer(std::uint64_t peerId) {
    for (auto& m : m_members)
        if (m.info.isActive && m.peerId == peerId)
            return &m;
    return nullptr;
}

Room::Member* Room::findByActor(std::int32_t actor) {
    for (auto& m : m_members)
        if (m.info.actor == actor)
            return &m;
    return nullptr;
}

// The sender of a write is its connection: a peer that is no active member is refused.
Room::Member* Room::activeWriter(const std::shared_ptr<Peer>& peer) {
    Member* m = findByPeer(peer->peerId());
    if (!m)
        refuse(peer, 0, ErrorCode::NotMember, "only active members of the room may write its tables");
    return m;
}

// Encoded into a scratch buffer of the loop's thread and copied once at its exact size: a frame
// that the history keeps carries no slack of a growing buffer (up to half of it otherwise).
OutFramePtr Room::frameOf(const Event& event, Clock::time_point origin, bool isNotification) const {
    thread_local std::string scratch;
    scratch.clear();
    encodeEvent(event, scratch);
    return std::make_shared<const OutFrame>(OutFrame{std::string(scratch), origin, isNotification});
}

void Room::sendTo(const Member& m, const OutFramePtr& frame) {
    if (auto peer = m.peer.lock())
        peer->send(frame);
}

void Room::sendTo(const std::shared_ptr<Peer>& peer, const Event& event) {
    peer->send(frameOf(event));
}

void Room::refuse(const std::shared_ptr<Peer>& peer, std::int32_t requestId, ErrorCode code,
                  std::string message) {
    m_metrics.errors.fetch_add(1, std::memory_order_relaxed);
    sendTo(peer, ErrorEvent{requestId, code, std::move(message)});
}

// ---- events and their replay ----------------------------------------------------------------
// One shared frame for every recipient; the same frame is kept for replays. Inactive members are
// sent nothing: a rejoin replays what they missed from the kept events.
void Room::broadcast(Event event, std::int32_t exceptActor, Clock::time_point origin, bool isNotification) {
    const std::int64_t seq = ++m_seq;
    std::visit(
        [seq](auto& e) {
            if constexpr (requires { e.seq; })
                e.seq = seq;
        },
        event);
    auto frame = frameOf(event, origin, isNotification);
    for (auto& m : m_members)
        if (m.info.actor != exceptActor && m.info.isActive)
            sendTo(m, frame);
    remember(Sent{seq, exceptActor, std::move(frame), m_now});
}

// What keeping one event holds on the heap, as the allocator counts it: its slot in the deque
// (with the deque's share of block bookkeeping), the frame's one block from make_shared (the
// control block and the OutFrame) and its bytes unless they fit in the string itself. A heap
// block costs its size plus an 8-byte header, rounded up to 16 bytes, at least 32 (glibc).
std::size_t Room::keptCost(const OutFrame& frame) {
    constexpr auto block = [](std::size_t n) { return std::max<std::size_t>(32, (n + 8 + 15) / 16 * 16); };
    constexpr std::size_t slot = sizeof(Sent) + sizeof(Sent) / 4;
    constexpr std::size_t shared = 2 * sizeof(void*) + sizeof(OutFrame);
    constexpr std::size_t inPlace = 15; // the string's own room (libstdc++)
    const std::size_t capacity = frame.bytes.capacity();
    return slot + block(shared) + (capacity > inPlace ? block(capacity + 1) : 0);
}

// Kept whether or not anyone is inactive: a connection that died unnoticed was sent events that
// never arrived, and the client's rejoin asks for them by seq. A dead connection is noticed
// within the idle timeout, so an event older than the replay window (twice that) is let go
// unless an inactive member may still lack it; the count and byte bounds hold in any case.
void Room::remember(Sent sent) {
    m_sentBytes += keptCost(*sent.frame);
    m_sent.push_back(std::move(sent));
    while (m_sent.size() > limits::backlogMessages || m_sentBytes > limits::backlogBytes)
        forgetFront();
    std::int64_t needed = m_seq; // events after this are still owed to an inactive member
    for (const auto& m : m_members)
        if (!m.info.isActive)
            needed = std::min(needed, m.keepAfterSeq);
    while (!m_sent.empty() && m_sent.front().at + m_replayWindow < m_now && m_sent.front().seq <= needed)
        forgetFront();
}

void Room::forgetFront() {
    m_forgotSeq = m_sent.front().seq;
    m_sentBytes -= keptCost(*m_sent.front().frame);
    m_sent.pop_front();
}

void Room::noteTime(Clock::time_point now) {
    m_now = std::max(m_now, now);
}

std::optional<std::vector<OutFramePtr>> Room::replayFor(std::int32_t actor, std::int64_t afterSeq) const {
    if (m_forgotSeq > afterSeq)
        return std::nullopt;
    std::vector<OutFramePtr> frames;
    for (const auto& sent : m_sent)
        if (sent.seq > afterSeq && sent.exceptActor != actor)
            frames.push_back(sent.frame);
    return frames;
}

JoinedEvent Room::joinedFor(const Member& m, std::int32_t requestId, bool isRejoin, bool isCreator,
                            Clock::time_point now) const {
    JoinedEvent e;
    e.requestId = requestId;
    e.room = m_name;
    e.actor = m.info.actor;
    e.secret = m.secret;
    e.masterActor = m_master;
    e.isOpen = m_options.isOpen;
    e.isVisible = m_options.isVisible;
    e.maxPlayers = m_options.maxPlayers;
    e.playerTtlMs = m_options.playerTtlMs;
    e.emptyRoomTtlMs = m_options.emptyRoomTtlMs;
    e.properties = m_properties;
    e.lobbyProperties = m_options.lobbyProperties;
    e.scene = m_scene;
    for (const auto& member : m_members)
        e.members.push_back(member.info);
    e.serverTime = serverTime(now);
    e.isRejoin = isRejoin;
    e.isCreator = isCreator;
    e.seq = m_seq;
    return e;
}

void Room::electMasterIfNone() {
    if (m_master != 0)
        return;
    for (const auto& m : m_members)
        if (m.info.isActive) {
            m_master = m.info.actor;
            return;
        }
}

void Room::syncDirectory() {
    PropertyList listed;
    for (const auto& key : m_options.lobbyProperties)
        if (const Value* v = findValue(m_properties, key))
            listed.emplace_back(key, *v);
    m_directory.update(m_name, m_options.isOpen, m_options.isVisible, listed);
}

} // namespace nexo::server
