#pragma once
// The value tween: animates a number from a start to an end value over a time after a delay,
// calling an update callback each frame with the current value as a whole number (the last call
// carries the end value) and a start callback on its first step. Callbacks are named operations of
// the target component (found through its reflection table when the tween is made) or functions.

#include <functional>
#include <list>
#include <string>

#include "platform/engine/Handle.h"

namespace platform {

class Component;
struct OpInfo;

class ValueTween {
  public:
    ValueTween& setDelay(float seconds) {
        m_delay = seconds;
        return *this;
    }
    // Named operations of the target, taking one int (update) or nothing (start). A name the target
    // does not have is logged and ignored.
    ValueTween& setOnUpdate(const std::string& operation);
    ValueTween& setOnStart(const std::string& operation);
    ValueTween& setOnUpdate(std::function<void(float)> fn) {
        m_updateFn = std::move(fn);
        return *this;
    }
    ValueTween& setOnStart(std::function<void()> fn) {
        m_startFn = std::move(fn);
        return *this;
    }
    ValueTween& setOnComplete(std::function<void()> fn) {
        m_completeFn = std::move(fn);
        return *this;
    }
    // Ignore the time scale (menus that animate while a level is paused).
    ValueTween& setIgnoreTimeScale(bool on) {
        m_unscaled = on;
        return *this;
    }

    bool finished() const { return m_finished; }
    int id() const { return m_id; }

  private:
    friend class TweenRunner;
    Ref<Component> m_target;
    bool m_hasTarget = false;
    float m_from = 0, m_to = 0, m_duration = 0, m_delay = 0, m_elapsed = 0;
    bool m_started = false, m_finished = false, m_unscaled = false;
    const OpInfo* m_updateOp = nullptr;
    const OpInfo* m_startOp = nullptr;
    std::function<void(float)> m_updateFn;
    std::function<void()> m_startFn, m_completeFn;
    int m_id = 0;
};

class TweenRunner {
  public:
    // A tween whose callbacks are operations of `target`; it dies with the target.
    ValueTween& value(Component& target, float from, float to, float duration);
    // A tween driven by functions only.
    ValueTween& value(float from, float to, float duration);
    void cancel(int id);
    void cancelAll();
    // Advances every tween by one frame.
    void step(float scaledDelta, float unscaledDelta);
    std::size_t count() const { return m_tweens.size(); }

  private:
    void callUpdate(ValueTween& t, float v);
    std::list<ValueTween> m_tweens;
    int m_nextId = 1;
};

} // namespace platform
