#pragma once
// The matchmaking directory of one node: every open room and its free seats. All seat claims go
// through one mutex, so two players never take the last seat of one room and a create never
// leaves two lonely rooms with the same filter side by side.
//
// Thread safety: every member function may be called from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "nexo/protocol/Messages.h"

namespace nexo::server {

class RoomHost;

class Directory {
  public:
    struct Claim {
        std::shared_ptr<RoomHost> room;
        std::string name;
        bool isNew = false;
    };

    // A seat in the oldest open, visible room of this app version whose listed properties equal
    // every expected one (and whose maximum equals maxPlayers unless it is 0). Null when none.
    Claim claimRandom(const std::string& appVersion, const PropertyList& expected, std::int32_t maxPlayers);

    // Claims a seat in a matching waiting room unless options.alwaysNew; otherwise registers the
    // room that makeRoom(name) builds and gives its creator the first seat.
    template <typename MakeRoom>
    Claim claimOrCreate(const std::string& appVersion, const RoomOptions& options, MakeRoom makeRoom) {
        std::lock_guard lock(m_mutex);
        if (!options.alwaysNew && options.isOpen && options.isVisible) {
            Claim found =
                claimLocked(appVersion, lobbyValues(options), options.maxPlayers, &options.lobbyProperties);
            if (!found.name.empty())
                return found;
        }
        Entry entry;
        entry.name = "room-" + std::to_string(++m_nextRoom);
        entry.appVersion = appVersion;
        entry.maxPlayers = options.maxPlayers;
        entry.isOpen = options.isOpen;
        entry.isVisible = options.isVisible;
        entry.lobbyKeys = options.lobbyProperties;
        entry.lobbyValues = lobbyValues(options);
        entry.seatsTaken = 1;
        entry.room = makeRoom(entry.name);
        Claim claim{entry.room, entry.name, true};
        m_order.push_back(entry.name);
        m_rooms.emplace(entry.name, std::move(entry));
        return claim;
    }

    std::shared_ptr<RoomHost> find(const std::string& name) const;
    // A member left for good: its seat is free again.
    void releaseSeat(const std::string& name);
    // Flags or listed properties of a room changed.
    void update(const std::string& name, bool isOpen, bool isVisible, const PropertyList& lobbyValues);
    // Removes a room when no seat is taken or claimed. False when a claim came in meanwhile.
    bool removeIfEmpty(const std::string& name);
    void clear();
    std::size_t roomCount() const;

  private:
    struct Entry {
        std::string name;
        std::string appVersion;
        std::int32_t maxPlayers = 0;
        bool isOpen = true;
        bool isVisible = true;
        std::vector<std::string> lobbyKeys;
        PropertyList lobbyValues;
        std::int32_t seatsTaken = 0;
        std::shared_ptr<RoomHost> room;
    };
    static PropertyList lobbyValues(const RoomOptions& options);
    Claim claimLocked(const std::string& appVersion, const PropertyList& expected, std::int32_t maxPlayers,
                      const std::vector<std::string>* sameKeys);

    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_rooms;
    std::vector<std::string> m_order; // creation order: the oldest waiting room is offered first
    std::uint64_t m_nextRoom = 0;
};

} // namespace nexo::server
