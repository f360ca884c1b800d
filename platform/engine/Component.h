#pragma once
// The component base. Lifecycle, in this order: onCreate (when created, or when its object first
// becomes active), onEnable (each time it becomes active), onStart (once, before its first frame),
// update (each frame), lateUpdate (after every update), onDisable, onDestroy. All hooks are empty by
// default; a component overrides what it uses and owns its routines.

#include <string>

#include "platform/engine/Handle.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"

namespace platform {

class GameObject;
class Engine;

class Component : public Trackable {
  public:
    ~Component() override;

    GameObject& gameObject() const { return *m_object; }
    Engine& engine() const;

    // The component's own switch; update runs only while it and its object are active.
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;

    // Reflection table of the most derived class (type name, fields, operations).
    virtual const ClassInfo& reflection() const;
    const std::string& typeName() const { return reflection().name; }

    // Routines owned by this component: cancelled when it is destroyed or its object deactivated.
    int startRoutine(Routine routine);
    void stopRoutine(int id) { m_routines.stop(id); }
    void stopAllRoutines() { m_routines.stopAll(); }
    RoutineRunner& routines() { return m_routines; }

    // Lifecycle hooks.
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onStart() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    // Engine bookkeeping (public for GameObject and Engine; game code does not call these).
    struct State {
        bool created = false;
        bool started = false;
        bool enabledCalled = false; // onEnable ran without a matching onDisable
        bool destroyed = false;
    };
    State& lifecycle() { return m_state; }

  protected:
    Component() = default;

  private:
    friend class GameObject;
    GameObject* m_object = nullptr;
    bool m_enabled = true;
    State m_state;
    RoutineRunner m_routines;
};

} // namespace platform
