/*
 * Keeps the listener list of the room client and answers the questions that follow from state()
 * and currentRoom() alone. Each registration gets its own id, and the connection handed back is
 * built from the shared registry and that id. For delivery, the notify template copies the ids
 * first and then looks each one up again just before its call, so a handler may change the list
 * while an event is going out.
 */
#include "platform/room/RoomClient.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace platform {

namespace detail {
// Entries carry ids, not only pointers: a listener destroyed during a dispatch and a new one
// allocated at the same address must not inherit the rest of that dispatch.
struct RoomListenerRegistry final : SubscriptionList {
    // Kept in registration order, which is also the order of delivery; erasing an entry does not
    // reorder the rest.
    std::vector<std::pair<std::uint64_t, nexo::ClientListener*>> entries;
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

// ---- RoomClient -----------------------------------------------------------------------------
RoomClient::RoomClient() : m_listeners(std::make_shared<detail::RoomListenerRegistry>()) {}
RoomClient::~RoomClient() = default;

// Adding the same listener twice makes two entries with different ids, so it is called twice per
// event.
ScopedConnection RoomClient::addListener(nexo::ClientListener& listener) {
    const auto id = m_listeners->nextId++;
    m_listeners->entries.emplace_back(id, &listener);
    return ScopedConnection(m_listeners, id);
}

// Matches by pointer, so it drops every registration of this listener, whereas a connection
// identifies just one by its id.
void RoomClient::removeListener(nexo::ClientListener& listener) {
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

// Null tells notify that the entry went away after the snapshot was taken, and the id is skipped.
nexo::ClientListener* RoomClient::listenerIfRegistered(std::uint64_t id) const {
    for (const auto& e : m_listeners->entries)
        if (e.first == id)
            return e.second;
    return nullptr;
}

bool RoomClient::isConnected() const {
    return nexo::isConnectedState(state());
}

int RoomClient::memberCount() const {
    const nexo::RoomView* room = currentRoom();
    return room ? room->memberCount() : 0;
}

bool RoomClient::isMasterClient() const {
    const nexo::RoomView* room = currentRoom();
    return room && room->isLocalMaster();
}

const nexo::Member* RoomClient::masterClient() const {
    const nexo::RoomView* room = currentRoom();
    return room ? room->masterMember() : nullptr;
}

const nexo::Member* RoomClient::localPlayer() const {
    const nexo::RoomView* room = currentRoom();
    return room ? room->localMember() : nullptr;
}

RoomClient* roomClient(Engine& engine) {
    return engine.services().room;
}
// The slot holds a plain pointer and owns nothing: NexoRoomClient sets it on attaching and, if it
// still points to itself, clears it on detaching.
void setRoomClient(Engine& engine, RoomClient* client) {
    engine.services().room = client;
}

} // namespace platform
