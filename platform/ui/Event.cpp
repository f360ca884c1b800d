/*
 * Binds operations by name and runs them when an event fires. addCall() looks the operation up
 * once and keeps the result in the binding, so runCalls() needs no lookup by name. A binding that
 * failed stays in the list, where collectBindings() finds it by walking the object tree. The
 * process-wide failure count is separate from the lists: removing bindings does not lower it.
 */
#include "platform/ui/Event.h"

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

namespace platform {

namespace {
std::size_t s_totalUnresolved = 0;
}

bool EventBase::addCall(Component& target, std::string_view operation, ValueList arguments) {
    EventBinding b;
    b.target = Ref<Component>(&target);
    b.targetPath = target.gameObject().path();
    b.targetType = target.typeName();
    b.operation = std::string(operation);
    // Fixed arguments must match the operation; without them it takes none or the event's own.
    const ClassInfo& info = target.reflection();
    auto op = info.resolveOp(operation,
                             arguments.empty() ? ClassInfo::anyArity : static_cast<int>(arguments.size()));
    // The first lookup took any arity. An operation that wants arguments must match the event's
    // own count, so on an event without arguments a one-argument operation is looked up again with
    // arity 0.
    if (op.ok() && arguments.empty() && (*op)->arity != 0)
        op = info.resolveOp(operation, m_arity);
    // A matching name is not enough: when the table cannot give a self for this target, that error
    // replaces the operation found and the binding counts as unresolved.
    if (op.ok() && !info.selfOf(target).ok())
        op = info.selfOf(target).error();
    if (op.ok()) {
        b.op = *op;
        // An event with one argument passes it to a one-argument operation, while an operation
        // without arguments on the same event is called with none.
        b.useEventArguments = arguments.empty() && m_arity > 0 && b.op->arity == m_arity;
    } else {
        ++s_totalUnresolved;
        debugLog("error: unresolved event binding to " + b.targetPath + ": " + op.message());
    }
    b.arguments = std::move(arguments);
    m_bindings.push_back(std::move(b));
    return op.ok();
}

std::size_t EventBase::unresolvedCount() const {
    std::size_t n = 0;
    for (auto& b : m_bindings)
        n += b.resolved() ? 0 : 1;
    return n;
}

std::size_t EventBase::totalUnresolved() {
    return s_totalUnresolved;
}
void EventBase::resetTotalUnresolved() {
    s_totalUnresolved = 0;
}

// The pass works on the bindings as they stood at its start: one added by a call waits for the
// next invoke, and one removed still runs. A call that fails is logged and the rest go on.
void EventBase::runCalls(const ValueList& eventArguments) const {
    // Copied: a called operation may rebind this very event.
    auto bindings = m_bindings;
    static const ValueList none;
    for (auto& b : bindings) {
        // Fetched afresh for each binding, since an earlier call in this pass may have destroyed
        // the target.
        Component* target = b.target.get();
        if (!b.op || !target)
            continue;
        const ValueList& args = b.useEventArguments   ? eventArguments
                                : b.arguments.empty() ? none
                                                      : b.arguments;
        auto called = b.op->call(target->reflection().fromComponent(target), args);
        if (!called.ok())
            debugLog("error: " + b.targetPath + " " + b.operation + ": " + called.message());
    }
}

namespace {
void collect(const GameObject& object, std::vector<BindingReport>& out) {
    for (auto& c : object.components()) {
        auto* owner = dynamic_cast<const EventOwner*>(c.get());
        if (!owner)
            continue;
        owner->forEachEvent([&](std::string_view name, const EventBase& event) {
            for (auto& b : event.bindings())
                out.push_back({object.path() + " " + c->typeName() + "." + std::string(name),
                               b.targetPath + " " + b.targetType, b.operation, b.resolved()});
        });
    }
    for (auto& child : object.children())
        collect(*child, out);
}
} // namespace

std::vector<BindingReport> collectBindings(const GameObject& root) {
    std::vector<BindingReport> out;
    collect(root, out);
    return out;
}

} // namespace platform
