#pragma once
// EventHub: parts of the game publish what happened as small event structs (a level started, the
// profile changed), and other parts subscribe to the types they care about, so neither side needs
// to know the other. The game's events are declared in core/GameEvents.h; the hub itself knows no
// event type. The engine owns one (engine.events()); tests may build their own.
//
//   m_onPaused = engine().events().subscribe(*this, &AdsManager::onLevelPaused);
//   engine().events().publish(LevelPaused{PlayerInfo::currentLevel});
//
// Delivery is synchronous: publish() calls every subscriber of the type before it returns, in the
// order they subscribed. Subscribing or disconnecting while an event is being delivered is safe
// (see SubscriberList): a subscriber disconnected (or destroyed with its connection) is not called
// for the rest of the delivery, and one added during it is first called by the next event. A
// publish with no subscriber does nothing, so a part can publish before its listeners exist.
//
// Thread safety: main thread only. Work that finishes on another thread reaches the main thread
// through the engine's pumps first.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Connection.h"
#include "platform/engine/SubscriberList.h"

namespace platform {

class EventHub {
  public:
    EventHub() = default;
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    template <class E> using Handler = std::function<void(const E&)>;

    // Calls `handler` with every E published while the returned connection lives.
    template <class E> [[nodiscard]] ScopedConnection subscribe(Handler<E> handler) {
        return channel<E>().connect(std::move(handler));
    }
    // The same for a member function: subscribe(*this, &Panel::onProfileChanged).
    template <class E, class T>
    [[nodiscard]] ScopedConnection subscribe(T& receiver, void (T::*handler)(const E&)) {
        return subscribe<E>([&receiver, handler](const E& event) { (receiver.*handler)(event); });
    }

    template <class E> void publish(const E& event) {
        // The list is held while it delivers: a handler may subscribe to a new type and so grow
        // m_channels.
        if (auto list = find<E>())
            list->forEach([&event](const Handler<E>& handler) { handler(event); });
    }

    template <class E> std::size_t subscriberCount() const {
        auto list = find<E>();
        return list ? list->size() : 0;
    }

  private:
    template <class E> using List = SubscriberList<Handler<E>>;
    // One tag per event type: its address names the type without run-time type information.
    template <class E> static inline const char s_typeTag = 0;

    struct Channel {
        const void* type;
        std::shared_ptr<void> list; // a List<E> for the type tagged `type`
    };

    template <class E> std::shared_ptr<List<E>> find() const {
        for (const Channel& c : m_channels)
            if (c.type == &s_typeTag<E>)
                return std::static_pointer_cast<List<E>>(c.list);
        return nullptr;
    }
    template <class E> List<E>& channel() {
        if (auto list = find<E>())
            return *list;
        auto list = List<E>::make();
        m_channels.push_back({&s_typeTag<E>, list});
        return *list;
    }

    std::vector<Channel> m_channels;
};

} // namespace platform
