#include "platform/room/RoomClient.h"

#include <algorithm>
#include <sstream>

#include "platform/engine/Engine.h"

namespace platform {

namespace detail {
// Entries carry ids, not only pointers: a listener destroyed during a dispatch and a new one
// allocated at the same address must not inherit the rest of that dispatch.
struct RoomListenerRegistry final : SubscriptionList {
    std::vector<std::pair<std::uint64_t, RoomListener*>> entries;
    std::uint64_t nextId = 1;

    void unsubscribe(std::uint64_t id) override {
        entries.erase(std::remove_if(entries.begin(), entries.end(), [id](auto& e) { return e.first == id; }),
                      entries.end());
    }
    bool isSubscribed(std::uint64_t id) const override {
        return std::any_of(entries.begin(), entries.end(), [id](auto& e) { return e.first == id; });
    }
};
} // namespace detail

// ---- values and tables ----------------------------------------------------------------------
namespace {
template <class T> const T* typed(const RoomTable& table, const std::string& key) {
    auto it = table.find(key);
    return it == table.end() ? nullptr : std::get_if<T>(&it->second);
}

void printValue(std::ostream& out, const RoomValue& value) {
    std::visit([&](const auto& v) { out << v; }, value);
}
} // namespace

const std::int32_t* roomInt(const RoomTable& table, const std::string& key) {
    return typed<std::int32_t>(table, key);
}
const float* roomFloat(const RoomTable& table, const std::string& key) {
    return typed<float>(table, key);
}
const std::string* roomString(const RoomTable& table, const std::string& key) {
    return typed<std::string>(table, key);
}

const RoomValue* changedValue(const RoomPropertyList& changed, const std::string& key) {
    for (auto it = changed.rbegin(); it != changed.rend(); ++it)
        if (it->first == key)
            return &it->second;
    return nullptr;
}

const char* roomConnectionStateName(RoomConnectionState state) {
    switch (state) {
    case RoomConnectionState::Disconnected:
        return "Disconnected";
    case RoomConnectionState::Connecting:
        return "Connecting";
    case RoomConnectionState::ConnectedToMaster:
        return "ConnectedToMaster";
    case RoomConnectionState::Joining:
        return "Joining";
    case RoomConnectionState::InRoom:
        return "InRoom";
    case RoomConnectionState::Leaving:
        return "Leaving";
    case RoomConnectionState::Disconnecting:
        return "Disconnecting";
    }
    return "?";
}

// ---- room view ------------------------------------------------------------------------------
std::string RoomMember::toString() const {
    std::ostringstream out;
    out << '#' << actorNumber << " '" << nickname << "' user=" << userId;
    if (isLocal)
        out << " local";
    if (!isActive)
        out << " inactive";
    out << " {";
    bool first = true;
    for (const auto& [key, value] : properties) {
        out << (first ? "" : ", ") << key << '=';
        printValue(out, value);
        first = false;
    }
    out << '}';
    return out.str();
}

const RoomMember* RoomInfo::member(std::int32_t actorNumber) const {
    for (const auto& m : members)
        if (m.actorNumber == actorNumber)
            return &m;
    return nullptr;
}

int RoomInfo::memberCount() const {
    return static_cast<int>(
        std::count_if(members.begin(), members.end(), [](const RoomMember& m) { return m.isActive; }));
}

// ---- RoomClient -----------------------------------------------------------------------------
RoomClient::RoomClient() : m_listeners(std::make_shared<detail::RoomListenerRegistry>()) {}
RoomClient::~RoomClient() = default;

ScopedConnection RoomClient::addListener(RoomListener& listener) {
    const auto id = m_listeners->nextId++;
    m_listeners->entries.emplace_back(id, &listener);
    return ScopedConnection(m_listeners, id);
}

void RoomClient::removeListener(RoomListener& listener) {
    auto& entries = m_listeners->entries;
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [&](auto& e) { return e.second == &listener; }),
        entries.end());
}

std::vector<std::uint64_t> RoomClient::listenerIds() const {
    std::vector<std::uint64_t> ids;
    ids.reserve(m_listeners->entries.size());
    for (const auto& e : m_listeners->entries)
        ids.push_back(e.first);
    return ids;
}

RoomListener* RoomClient::listenerIfRegistered(std::uint64_t id) const {
    for (const auto& e : m_listeners->entries)
        if (e.first == id)
            return e.second;
    return nullptr;
}

bool RoomClient::isConnected() const {
    const auto s = state();
    return s == RoomConnectionState::ConnectedToMaster || s == RoomConnectionState::Joining ||
           s == RoomConnectionState::InRoom || s == RoomConnectionState::Leaving;
}

int RoomClient::memberCount() const {
    const RoomInfo* room = currentRoom();
    return room ? room->memberCount() : 0;
}

bool RoomClient::isMasterClient() const {
    const RoomInfo* room = currentRoom();
    return room && room->masterActorNumber == room->localActorNumber;
}

const RoomMember* RoomClient::masterClient() const {
    const RoomInfo* room = currentRoom();
    return room ? room->member(room->masterActorNumber) : nullptr;
}

const RoomMember* RoomClient::localPlayer() const {
    const RoomInfo* room = currentRoom();
    return room ? room->localMember() : nullptr;
}

RoomClient* roomClient(Engine& engine) {
    return engine.services().room;
}
void setRoomClient(Engine& engine, RoomClient* client) {
    engine.services().room = client;
}

} // namespace platform
