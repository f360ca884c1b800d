#pragma once
// Widget events (a button's onClick, a slider's onValueChanged): listeners added in code and calls
// of a target component's operation by name, as scene builders bind buttons to controllers.
//
// A call is resolved through the target's reflection table when it is added, so a misspelt
// operation shows up at once: it is logged, kept as an unresolved binding and counted, and scene
// tests assert that collectBindings() reports none unresolved. Calls run before listeners, each
// in the order added.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Connection.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/SubscriberList.h"
#include "platform/engine/Value.h"

namespace platform {

class GameObject;

struct EventBinding {
    Ref<Component> target;
    std::string targetPath; // the target object's path when bound (for reports)
    std::string targetType; // the target's reflection name
    std::string operation;
    ValueList arguments; // fixed arguments; empty: the event's own arguments, or none
    bool useEventArguments = false;
    const OpInfo* op = nullptr; // null: unresolved, never called
    bool resolved() const { return op != nullptr; }
};

class EventBase {
  public:
    virtual ~EventBase() = default;

    // Binds target's operation `operation`. With `arguments` the operation is called with them;
    // without, it is called with the event's own arguments when its arity matches them, else with
    // none. Returns false (logged, counted, kept as unresolved) when no such operation fits.
    bool addCall(Component& target, std::string_view operation, ValueList arguments = {});
    const std::vector<EventBinding>& bindings() const { return m_bindings; }
    std::size_t unresolvedCount() const;
    void removeAllCalls() { m_bindings.clear(); }

    // Process-wide count of bindings that failed to resolve (scene tests read it).
    static std::size_t totalUnresolved();
    static void resetTotalUnresolved();

  protected:
    explicit EventBase(int arity) : m_arity(arity) {}
    void runCalls(const ValueList& eventArguments) const;

  private:
    int m_arity;
    std::vector<EventBinding> m_bindings;
};

template <class... Args> class Event final : public EventBase {
  public:
    using Listener = std::function<void(Args...)>;

    Event() : EventBase(static_cast<int>(sizeof...(Args))) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Returns an id for removeListener(); the listener stays until removed.
    int addListener(Listener listener) { return static_cast<int>(listeners().add(std::move(listener))); }
    void removeListener(int id) {
        if (m_listeners)
            m_listeners->unsubscribe(static_cast<std::uint64_t>(id));
    }
    // A listener that lives as long as the returned connection (and the event).
    [[nodiscard]] ScopedConnection connect(Listener listener) {
        return listeners().connect(std::move(listener));
    }
    void removeAllListeners() {
        if (m_listeners)
            m_listeners->clear();
    }
    std::size_t listenerCount() const { return m_listeners ? m_listeners->size() : 0; }

    void invoke(Args... args) {
        if (!bindings().empty())
            runCalls(ValueList{detail::toValue(args)...});
        // The list outlives its delivery: a listener may add or remove listeners, or destroy the
        // widget; one removed is not called for the rest of it.
        if (m_listeners)
            m_listeners->forEach([&](const Listener& fn) {
                if (fn)
                    fn(args...);
            });
    }

  private:
    // Made on the first listener: most widgets only ever have calls bound by the scene builder, and
    // an allocation per widget spreads a scene's objects over more memory.
    SubscriberList<Listener>& listeners() {
        if (!m_listeners)
            m_listeners = SubscriberList<Listener>::make();
        return *m_listeners;
    }
    std::shared_ptr<SubscriberList<Listener>> m_listeners;
};

// Components that own events (widgets, and controllers that publish their own) list them here, so
// collectBindings() can report every binding of a scene.
class EventOwner {
  public:
    virtual ~EventOwner() = default;
    virtual void
    forEachEvent(const std::function<void(std::string_view name, const EventBase& event)>& visit) const = 0;
};

struct BindingReport {
    std::string source; // "/Canvas/Play Button.onClick"
    std::string target; // "/Managers GameManager"
    std::string operation;
    bool resolved = false;
};

// Every call binding below root (inactive objects included).
std::vector<BindingReport> collectBindings(const GameObject& root);

} // namespace platform
