#include "nexo/server/Directory.h"

#include <algorithm>

namespace nexo::server {

PropertyList Directory::lobbyValues(const RoomOptions& options) {
    PropertyList values;
    for (const auto& key : options.lobbyProperties)
        for (const auto& [k, v] : options.properties)
            if (k == key)
                values.emplace_back(k, v);
    return values;
}

namespace {

bool hasValue(const PropertyList& list, const Property& wanted) {
    for (const auto& p : list)
        if (p == wanted)
            return true;
    return false;
}

} // namespace

Directory::Claim Directory::claimLocked(const std::string& appVersion, const PropertyList& expected,
                                        std::int32_t maxPlayers, const std::vector<std::string>* sameKeys) {
    for (const auto& name : m_order) {
        Entry& e = m_rooms.at(name);
        if (!e.isOpen || !e.isVisible || e.appVersion != appVersion || e.seatsTaken >= e.maxPlayers)
            continue;
        if (maxPlayers != 0 && e.maxPlayers != maxPlayers)
            continue;
        if (sameKeys && e.lobbyKeys != *sameKeys)
            continue;
        bool matches = true;
        for (const auto& p : expected)
            matches = matches && hasValue(e.lobbyValues, p);
        if (!matches)
            continue;
        ++e.seatsTaken;
        return Claim{e.room, e.name, false};
    }
    return {};
}

Directory::Claim Directory::claimRandom(const std::string& appVersion, const PropertyList& expected,
                                        std::int32_t maxPlayers) {
    std::lock_guard lock(m_mutex);
    return claimLocked(appVersion, expected, maxPlayers, nullptr);
}

std::shared_ptr<RoomHost> Directory::find(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(name);
    return it == m_rooms.end() ? nullptr : it->second.room;
}

void Directory::releaseSeat(const std::string& name) {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(name);
    if (it != m_rooms.end() && it->second.seatsTaken > 0)
        --it->second.seatsTaken;
}

void Directory::update(const std::string& name, bool isOpen, bool isVisible, const PropertyList& values) {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(name);
    if (it == m_rooms.end())
        return;
    it->second.isOpen = isOpen;
    it->second.isVisible = isVisible;
    for (const auto& [k, v] : values)
        for (auto& stored : it->second.lobbyValues)
            if (stored.first == k)
                stored.second = v;
}

bool Directory::removeIfEmpty(const std::string& name) {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(name);
    if (it == m_rooms.end())
        return true;
    if (it->second.seatsTaken > 0)
        return false;
    m_rooms.erase(it);
    m_order.erase(std::find(m_order.begin(), m_order.end(), name));
    return true;
}

void Directory::clear() {
    std::lock_guard lock(m_mutex);
    m_rooms.clear();
    m_order.clear();
}

std::size_t Directory::roomCount() const {
    std::lock_guard lock(m_mutex);
    return m_rooms.size();
}

} // namespace nexo::server
