/*
 * Runs value tweens frame by frame and routes their callbacks to reflected operations of a target
 * component, to plain functions, or to both. The value functions append a tween to a list and
 * return a reference for chaining; the setters that take a name resolve it at once, so the target
 * has to be set by then. step advances the clocks, calls start, update and complete in that order,
 * and sweeps out finished tweens at the end. Cancelling only sets the flag that this sweep reads.
 */
#include "platform/engine/Tween.h"

#include <algorithm>

#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

namespace platform {

namespace {
// Matches on name and argument count. A null result leaves the tween running without that
// callback; a found entry is kept as a bare pointer, so it has to outlive the tween.
const OpInfo* findOp(Component* target, const std::string& name, int arity) {
    if (!target) {
        debugLog("error: tween callback \"" + name + "\" has no target");
        return nullptr;
    }
    auto op = target->reflection().resolveOp(name, arity);
    if (!op.ok()) {
        debugLog("error: tween callback: " + op.message());
        return nullptr;
    }
    return *op;
}

// A failure to get the component's self is folded into the same Result as the call, so one log
// line covers both.
void callBack(const OpInfo& op, Component& target, const ValueList& args) {
    auto self = target.reflection().selfOf(target);
    auto called = self.ok() ? op.call(*self, args) : Result<Value>(self.error());
    if (!called.ok())
        debugLog("error: tween callback \"" + op.name + "\": " + called.message());
}
} // namespace

ValueTween& ValueTween::setOnUpdate(const std::string& operation) {
    m_updateOp = findOp(m_target.get(), operation, 1);
    return *this;
}

ValueTween& ValueTween::setOnStart(const std::string& operation) {
    m_startOp = findOp(m_target.get(), operation, 0);
    return *this;
}

ValueTween& TweenRunner::value(Component& target, float from, float to, float duration) {
    ValueTween& t = value(from, to, duration);
    t.m_target = &target;
    t.m_hasTarget = true;
    return t;
}

ValueTween& TweenRunner::value(float from, float to, float duration) {
    m_tweens.emplace_back();
    ValueTween& t = m_tweens.back();
    t.m_from = from;
    t.m_to = to;
    t.m_duration = duration;
    t.m_id = m_nextId++;
    return t;
}

// Marks instead of erasing, because a callback may cancel a tween while step is still walking the
// list.
void TweenRunner::cancel(int id) {
    for (auto& t : m_tweens)
        if (t.m_id == id)
            t.m_finished = true;
}

void TweenRunner::cancelAll() {
    for (auto& t : m_tweens)
        t.m_finished = true;
}

void TweenRunner::callUpdate(ValueTween& t, float v) {
    // The callback receives the whole-number part of the current value.
    if (t.m_updateOp)
        callBack(*t.m_updateOp, *t.m_target.get(), {Value(static_cast<int>(v))});
    // Functions get the fraction too: at 2.5 the operation above receives 2 and this receives 2.5.
    if (t.m_updateFn)
        t.m_updateFn(v);
}

void TweenRunner::step(float scaledDelta, float unscaledDelta) {
    // Index loop: a callback may start a new tween (appended, first stepped next frame).
    std::size_t count = m_tweens.size();
    // A std::list keeps this iterator and the reference below valid while callbacks append tweens;
    // a vector could reallocate under them.
    auto it = m_tweens.begin();
    for (std::size_t i = 0; i < count; ++i, ++it) {
        ValueTween& t = *it;
        if (t.m_finished)
            continue;
        // m_hasTarget tells a tween made without a target from one whose target is gone, as the
        // reference is empty in both. With an inactive target the clock stands still, so the tween
        // later resumes where it stopped.
        if (t.m_hasTarget && (!t.m_target || !t.m_target->isActiveAndEnabled())) {
            // The target is gone (or inactive): a tween never calls into a destroyed component.
            if (!t.m_target)
                t.m_finished = true;
            continue;
        }
        t.m_elapsed += t.m_unscaled ? unscaledDelta : scaledDelta;
        if (t.m_elapsed < t.m_delay)
            continue;
        if (!t.m_started) {
            t.m_started = true;
            if (t.m_startOp)
                callBack(*t.m_startOp, *t.m_target.get(), {});
            if (t.m_startFn)
                t.m_startFn();
        }
        // From 0 to 10 over 2 s with a 1 s delay, an elapsed time of 1.5 s gives progress 0.25 and
        // value 2.5. A duration of zero or less finishes on the first step past the delay, without
        // dividing by it.
        float progress = t.m_duration <= 0 ? 1.0f : std::min(1.0f, (t.m_elapsed - t.m_delay) / t.m_duration);
        // The end value is passed as it is, since a rounding error in lerp could turn 10 into
        // 9.9999 and the operation would receive 9.
        callUpdate(t, progress >= 1.0f ? t.m_to : lerp(t.m_from, t.m_to, progress));
        if (progress >= 1.0f) {
            t.m_finished = true;
            if (t.m_completeFn)
                t.m_completeFn();
        }
    }
    m_tweens.remove_if([](const ValueTween& t) { return t.m_finished; });
}

} // namespace platform
