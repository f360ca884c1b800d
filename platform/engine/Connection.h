#pragma once
// ScopedConnection keeps one subscription alive for as long as it lives. Every subscription in the
// engine and the game hands one back: widget events (platform/ui/Event.h), room client listeners
// (platform/room/RoomClient.h) and the event hub (platform/engine/EventHub.h). Keep it as a member
// of the subscriber: when the subscriber goes, its subscription goes with it, so a destroyed
// controller is never called back.
//
// A connection knows its list only weakly, so it may outlive the list (a widget destroyed before
// the controller that listened to it, a room client gone before the scene): disconnecting then
// does nothing. It is move-only; moving hands the subscription over, assigning over a connection
// ends the subscription it held.
//
// Thread safety: main thread only, like the lists it points into.

#include <cstdint>
#include <memory>
#include <utility>

namespace platform {

// The list side of a connection: whatever keeps subscribers by id.
class SubscriptionList {
  public:
    virtual ~SubscriptionList() = default;
    // Removes the subscriber; an unknown id (already removed) is ignored.
    virtual void unsubscribe(std::uint64_t id) = 0;
    virtual bool isSubscribed(std::uint64_t id) const = 0;
};

class [[nodiscard]] ScopedConnection {
  public:
    ScopedConnection() = default;
    ScopedConnection(std::weak_ptr<SubscriptionList> list, std::uint64_t id)
        : m_list(std::move(list)), m_id(id) {}
    ~ScopedConnection() { disconnect(); }

    ScopedConnection(ScopedConnection&& other) noexcept
        : m_list(std::move(other.m_list)), m_id(std::exchange(other.m_id, 0)) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            m_list = std::move(other.m_list);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;

    // Ends the subscription now (safe to repeat, and after the list is gone).
    void disconnect() {
        if (auto list = m_list.lock())
            list->unsubscribe(m_id);
        m_list.reset();
        m_id = 0;
    }
    // True while the list exists and still holds this subscription (the list may drop it on its
    // own: a room client's removeListener, a widget's removeAllListeners).
    bool isConnected() const {
        auto list = m_list.lock();
        return list && list->isSubscribed(m_id);
    }

  private:
    std::weak_ptr<SubscriptionList> m_list;
    std::uint64_t m_id = 0;
};

} // namespace platform
