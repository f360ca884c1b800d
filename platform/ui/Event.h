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
#include "platform/engine/Handle.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Value.h"

namespace platform {

class GameObject;

// Removes its listener when it goes out of scope (keep it as a member of the subscriber).
class ScopedConnection {
  public:
    ScopedConnection() = default;
    explicit ScopedConnection(std::function<void()> disconnect) : m_disconnect(std::move(disconnect)) {}
    ScopedConnection(ScopedConnection&& other) noexcept
        : m_disconnect(std::exchange(other.m_disconnect, {})) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            m_disconnect = std::exchange(other.m_disconnect, {});
        }
        return *this;
    }
    ~ScopedConnection() { disconnect(); }
    void disconnect() {
        if (m_disconnect)
            std::exchange(m_disconnect, {})();
    }
    bool connected() const { return static_cast<bool>(m_disconnect); }

  private:
    std::function<void()> m_disconnect;
};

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
    int addListener(Listener listener) {
        int id = m_state->nextId++;
        m_state->listeners.emplace_back(id, std::move(listener));
        return id;
    }
    void removeListener(int id) {
        auto& l = m_state->listeners;
        for (auto it = l.begin(); it != l.end(); ++it)
            if (it->first == id) {
                l.erase(it);
                return;
            }
    }
    // A listener that lives as long as the returned connection (and the event).
    [[nodiscard]] ScopedConnection connect(Listener listener) {
        int id = addListener(std::move(listener));
        std::weak_ptr<State> weak = m_state;
        return ScopedConnection([weak, id] {
            if (auto state = weak.lock())
                std::erase_if(state->listeners, [id](auto& entry) { return entry.first == id; });
        });
    }
    void removeAllListeners() { m_state->listeners.clear(); }
    std::size_t listenerCount() const { return m_state->listeners.size(); }

    void invoke(Args... args) {
        if (!bindings().empty())
            runCalls(ValueList{detail::toValue(args)...});
        // A copy, so a listener may add or remove listeners (or destroy the widget) safely.
        auto state = m_state;
        auto listeners = state->listeners;
        for (auto& [id, fn] : listeners)
            if (fn)
                fn(args...);
    }

  private:
    struct State {
        std::vector<std::pair<int, Listener>> listeners;
        int nextId = 1;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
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
