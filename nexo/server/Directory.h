#pragma once
// The matchmaking directory of one node: every room, its free seats and an index of the rooms that
// can be joined. All seat claims go through one mutex, so two players never take the last seat of
// one room and a create never leaves two lonely rooms with the same filter side by side.
//
// The index keeps matchmaking from scanning rooms under that mutex: a joinable room (open,
// visible, a free seat) is filed under every subset of its listed key/value pairs, keyed by app
// version, maximum and the subset's canonical encoding, in creation order. A join random is then
// one lookup (32 with "any maximum") and the oldest room of the bucket is the oldest match. A room
// lists at most 8 keys, so at most 256 buckets hold it; a duel room, listing one key, sits in two.
//
// Thread safety: every member function may be called from any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "nexo/protocol/Messages.h"
#include "nexo/protocol/Result.h"

namespace nexo::server {

class RoomHost;

// Who asks for a room, as far as the node's limits count it. A connection id of 0 and empty
// names count nothing (tests, rooms the node makes itself).
struct RoomCreator {
    RoomCreator(std::uint64_t connectionId = 0, std::string userId = {}, std::string sourceAddress = {})
        : connection(connectionId), user(std::move(userId)), address(std::move(sourceAddress)) {}
    std::uint64_t connection = 0;
    std::string user;
    std::string address;
};

// What several nodes share of one room: its seats, whether matchmaking may offer it (open and
// visible), and the index buckets it is filed under while it has a free seat (the same keys as
// this node's own index, the twin bucket of a create included).
struct RoomRecord {
    std::string name;
    std::int32_t maxPlayers = 0;
    std::int32_t seats = 0;
    bool joinable = false;
    std::vector<std::string> buckets;
};

// Told of the changes that only this node sees, so that a directory shared with other nodes
// follows them. Calls are made under the directory's lock, in the order of the changes: an
// implementation queues them and returns.
class DirectoryMirror {
  public:
    virtual ~DirectoryMirror() = default;
    virtual void indexed(const RoomRecord& record) = 0; // flags or listed values changed
    virtual void seatReleased(const std::string& name) = 0;
    virtual void removed(const std::string& name) = 0;
};

// What the node allows rooms to take; ServerSettings fills it from [limits].
struct DirectoryLimits {
    std::size_t maxRooms = 10000;            // rooms on this node, all states
    std::size_t maxRoomsPerCreator = 8;      // rooms one connection created that still exist
    std::int32_t maxEmptyRoomTtlMs = 300000; // a longer emptyTtl is cut to this
    // How long a room keeps an event for a member whose dead connection is not noticed yet
    // (twice the idle timeout); rooms read it here, as the node's other room limits.
    int replayWindowMs = 6000;
    std::size_t maxRoomsPerUser = 8;     // rooms one user id created that still exist, any connection
    std::size_t maxRoomsPerAddress = 64; // ... one source address (Quotas.h), any user id
    // What matchmaking files a room under grows as 2^keys × their bytes: both are bounded.
    std::size_t maxListedKeys = 4;
    std::size_t maxListedValueBytes = 64;
    // An empty room that nobody but its creator ever entered lives at most this long.
    std::int32_t abandonedRoomTtlMs = 5000;
};

class Directory {
  public:
    struct Claim {
        std::shared_ptr<RoomHost> room;
        std::string name;
        bool isNew = false;
        std::optional<Error> refusal; // a create that may not go ahead: the answer to send
    };

    explicit Directory(DirectoryLimits limits = {}) : m_limits(limits) {}

    // A seat in the oldest open, visible room of this app version whose listed properties equal
    // every expected one (and whose maximum equals maxPlayers unless it is 0). Null when none.
    Claim claimRandom(const std::string& appVersion, const PropertyList& expected, std::int32_t maxPlayers);

    // Claims a seat in a waiting room with the same maximum, listed keys and listed values unless
    // options.alwaysNew; otherwise registers the room that makeRoom(name, options) builds, with
    // the options as the node's limits leave them, and gives its creator the first seat. Refused
    // when the initial table is past its limits, or a new room would exceed the node's rooms or
    // those of `creator` (a connection; 0: not counted).
    template <typename MakeRoom>
    Claim claimOrCreate(const std::string& appVersion, const RoomOptions& requested,
                        const RoomCreator& creator, MakeRoom makeRoom) {
        RoomOptions options = requested;
        if (options.emptyRoomTtlMs > m_limits.maxEmptyRoomTtlMs)
            options.emptyRoomTtlMs = m_limits.maxEmptyRoomTtlMs;
        std::lock_guard lock(m_mutex);
        if (auto early = beforeCreateLocked(appVersion, options, creator))
            return *early;
        Entry& entry = addLocked(appVersion, options, creator);
        entry.room = makeRoom(entry.name, options);
        Claim claim{entry.room, entry.name, true, std::nullopt};
        reindexLocked(entry);
        return claim;
    }

    // ---- a directory shared by several nodes ----
    // Set before any room exists. Names get `prefix` in front, so two nodes never name a room alike.
    void share(DirectoryMirror* mirror, std::string namePrefix);
    // The buckets a join random looks in: one, or one per maximum when maxPlayers is 0. Empty when
    // the expectation can match nothing.
    static std::vector<std::string> randomBuckets(const std::string& appVersion, const PropertyList& expected,
                                                  std::int32_t maxPlayers);
    // The bucket of the twin a create joins instead of making a room; empty when it looks for none.
    static std::string twinBucket(const std::string& appVersion, const RoomOptions& options);
    // Builds and registers a room whose creator holds its first seat, without offering it to
    // matchmaking here (the shared directory does that). Refused as claimOrCreate is. The room is
    // pending until confirmReserved(): records() leaves it out, so that a registration of this
    // node's rooms (Redis back after a restart) never offers a room whose own create has not been
    // answered yet, and which may still be dropped for a twin.
    template <typename MakeRoom>
    Claim reserve(const std::string& appVersion, const RoomOptions& requested, const RoomCreator& creator,
                  MakeRoom makeRoom) {
        RoomOptions options = requested;
        if (options.emptyRoomTtlMs > m_limits.maxEmptyRoomTtlMs)
            options.emptyRoomTtlMs = m_limits.maxEmptyRoomTtlMs;
        std::lock_guard lock(m_mutex);
        RoomOptions closed = options;
        closed.alwaysNew = true;
        if (auto early = beforeCreateLocked(appVersion, closed, creator))
            return *early;
        Entry& entry = addLocked(appVersion, options, creator);
        entry.room = makeRoom(entry.name, options);
        entry.isPending = true;
        return Claim{entry.room, entry.name, true, std::nullopt};
    }
    // The shared directory took a reserved room: from now on it is one of the node's rooms.
    void confirmReserved(const std::string& name);
    // Takes a seat that the shared directory gave out for a room of this node. Null when the room is
    // gone or full here.
    std::shared_ptr<RoomHost> admitClaimed(const std::string& name);
    // Forgets a reserved room that the shared directory did not take (a twin was joined instead).
    void dropReserved(const std::string& name);
    std::optional<RoomRecord> record(const std::string& name) const;
    // Every room but the pending reserved ones.
    std::vector<RoomRecord> records() const;

    std::shared_ptr<RoomHost> find(const std::string& name) const;
    // A member left for good: its seat is free again.
    void releaseSeat(const std::string& name);
    // Flags or listed properties of a room changed; `lobbyValues` holds every listed key the
    // room's table has, also those it did not have when it was created.
    void update(const std::string& name, bool isOpen, bool isVisible, const PropertyList& lobbyValues);
    // Whether a write of `props` keeps the listed values within the node's limits.
    bool listedValuesFit(const std::vector<std::string>& lobbyKeys, const PropertyList& props) const;
    // Removes a room when no seat is taken or claimed. False when a claim came in meanwhile.
    bool removeIfEmpty(const std::string& name);
    void clear();
    std::size_t roomCount() const;
    // Seats taken in every room (active and inactive members, and claims under way).
    std::size_t seatedCount() const;
    const DirectoryLimits& limits() const { return m_limits; }

  private:
    struct Entry {
        std::string name;
        std::string appVersion;
        std::int32_t maxPlayers = 0;
        bool isOpen = true;
        bool isVisible = true;
        std::vector<std::string> lobbyKeys;
        PropertyList lobbyValues; // one value per listed key present, sorted by key
        std::int32_t seatsTaken = 0;
        std::shared_ptr<RoomHost> room;
        std::uint64_t order = 0;          // creation order: the oldest waiting room is offered first
        RoomCreator creator;              // who created it (connection 0 and empty names: not counted)
        bool isPending = false;           // reserved, its create not answered by the shared directory
        std::vector<std::string> buckets; // the index buckets it is filed under
    };
    using Bucket = std::map<std::uint64_t, Entry*>;

    static PropertyList lobbyValues(const RoomOptions& options);
    std::optional<Claim> beforeCreateLocked(const std::string& appVersion, const RoomOptions& options,
                                            const RoomCreator& creator);
    Entry& addLocked(const std::string& appVersion, const RoomOptions& options, const RoomCreator& creator);
    Claim claimLocked(Entry& entry);
    Entry* oldestLocked(const std::string& bucket) const;
    void reindexLocked(Entry& entry);
    void unindexLocked(Entry& entry);
    void eraseLocked(std::unordered_map<std::string, Entry>::iterator it);
    RoomRecord recordLocked(const Entry& entry) const;
    static std::vector<std::string> bucketsOf(const Entry& entry);

    DirectoryLimits m_limits;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_rooms;
    std::unordered_map<std::string, Bucket> m_index;
    std::unordered_map<std::uint64_t, std::size_t> m_roomsByCreator;
    std::unordered_map<std::string, std::size_t> m_roomsByUser;
    std::unordered_map<std::string, std::size_t> m_roomsByAddress;
    std::uint64_t m_nextRoom = 0;
    DirectoryMirror* m_mirror = nullptr;
    std::string m_namePrefix;
};

} // namespace nexo::server
