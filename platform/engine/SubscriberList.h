#pragma once
// SubscriberList<Handler>: the subscribers of one signal (a widget event, one type of the event
// hub), delivered to in the order they subscribed, safely while subscribers come and go:
//
// - a subscriber removed during a delivery (by itself, by an earlier one, or because its owner was
//   destroyed) is not called for the rest of it;
// - a subscriber added during a delivery is first called by the next one;
// - a delivery may start another one (a handler that publishes again): the inner one sees the
//   subscribers as they are then; changes wait until the outermost delivery ends.
//
// Subscribers carry ids, not only handlers, so a subscriber removed during a delivery and a new
// one that happens to look the same never share a turn. The list is always owned by a shared
// pointer (make()), because connections hold it weakly.
//
// Thread safety: main thread only.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/Connection.h"

namespace platform {

template <class Handler>
class SubscriberList final : public SubscriptionList,
                             public std::enable_shared_from_this<SubscriberList<Handler>> {
    struct Key {};

  public:
    static std::shared_ptr<SubscriberList> make() { return std::make_shared<SubscriberList>(Key{}); }
    explicit SubscriberList(Key) {}

    // Adds a subscriber that stays until unsubscribe(id) or a removeIf/clear that drops it.
    std::uint64_t add(Handler handler) {
        std::uint64_t id = m_nextId++;
        (m_delivering > 0 ? m_added : m_entries).push_back({id, std::move(handler), true});
        return id;
    }
    // Adds a subscriber that stays while the returned connection lives.
    ScopedConnection connect(Handler handler) {
        std::uint64_t id = add(std::move(handler));
        return ScopedConnection(this->weak_from_this(), id);
    }

    void unsubscribe(std::uint64_t id) override {
        removeIf([id](const Entry& e) { return e.id == id; });
    }
    bool isSubscribed(std::uint64_t id) const override {
        auto live = [id](const Entry& e) { return e.id == id && e.isLive; };
        return std::any_of(m_entries.begin(), m_entries.end(), live) ||
               std::any_of(m_added.begin(), m_added.end(), live);
    }
    // Removes every subscriber whose handler satisfies `pred`.
    template <class Pred> void removeHandlersIf(Pred pred) {
        removeIf([&](const Entry& e) { return pred(e.handler); });
    }
    void clear() {
        removeIf([](const Entry&) { return true; });
    }
    // Subscribers now registered (those added during a delivery included).
    std::size_t size() const {
        auto live = [](const Entry& e) { return e.isLive; };
        return static_cast<std::size_t>(std::count_if(m_entries.begin(), m_entries.end(), live) +
                                        std::count_if(m_added.begin(), m_added.end(), live));
    }

    // Calls f(handler) for every subscriber registered when the delivery began and still
    // registered when its turn comes. The list stays alive until the delivery ends, even when a
    // handler destroys its owner.
    template <class F> void forEach(F&& f) {
        auto keepAlive = this->shared_from_this();
        ++m_delivering;
        const std::size_t count = m_entries.size();
        for (std::size_t i = 0; i < count; ++i)
            if (m_entries[i].isLive)
                f(m_entries[i].handler);
        if (--m_delivering == 0)
            settle();
    }

  private:
    struct Entry {
        std::uint64_t id;
        Handler handler;
        bool isLive;
    };

    // While a delivery runs, entries are only marked: erasing would move the handler being called.
    template <class Pred> void removeIf(Pred pred) {
        if (m_delivering == 0) {
            std::erase_if(m_entries, pred);
            std::erase_if(m_added, pred);
            return;
        }
        for (auto* list : {&m_entries, &m_added})
            for (Entry& e : *list)
                if (e.isLive && pred(e)) {
                    e.isLive = false;
                    m_hasRemoved = true;
                }
    }
    void settle() {
        if (m_hasRemoved) {
            std::erase_if(m_entries, [](const Entry& e) { return !e.isLive; });
            std::erase_if(m_added, [](const Entry& e) { return !e.isLive; });
            m_hasRemoved = false;
        }
        for (Entry& e : m_added)
            m_entries.push_back(std::move(e));
        m_added.clear();
    }

    std::vector<Entry> m_entries;
    std::vector<Entry> m_added; // subscribed during a delivery: they join when it ends
    int m_delivering = 0;
    bool m_hasRemoved = false;
    std::uint64_t m_nextId = 1;
};

} // namespace platform
