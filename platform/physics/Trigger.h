#pragma once
// A trigger: a sensor body sized from its object's rectangle that reports other bodies entering
// and leaving it, without pushing them. A derived component overrides the hooks:
//
//   class Goal : public platform::Trigger {
//       void onTriggerEnter(platform::GameObject& other) override { if (other.compareTag("Ball")) ... }
//   };
//
// Each entry is reported once: onTriggerEnter when another body first overlaps the sensor,
// onTriggerExit when it no longer does (it moved out, or it was disabled or destroyed: then the
// exit is reported only if its object still exists). Leaving and entering again reports a second
// entry. The reports come after the frame's physics steps, in the completions step, on the main
// thread; a hook may destroy, deactivate or move objects, its own included.
//
// By default a trigger is a static body that follows its object when game code moves it. As in the
// simulator, a sensor sees only bodies that can move on their own: a static or kinematic trigger
// reports dynamic bodies, a dynamic one reports every body.

#include <vector>

#include "platform/physics/PhysicsBody.h"

namespace platform {

class GameObject;

class Trigger : public PhysicsBody {
  public:
    Trigger() { type = BodyType::staticBody; }

    // The objects whose bodies overlap the sensor now, in the order they entered.
    std::vector<GameObject*> overlapping() const;

    bool isSensor() const override { return true; }
    void onDisable() override;
    const ClassInfo& reflection() const override;

  protected:
    virtual void onTriggerEnter(GameObject& other) {}
    virtual void onTriggerExit(GameObject& other) {}

  private:
    friend class PhysicsWorld;
    // Called by the world with each recorded begin or end of an overlap.
    void noteContact(Handle otherBody, GameObject* otherObject, bool isBegin);

    struct Overlap {
        Handle body;
        Ref<GameObject> object;
    };
    std::vector<Overlap> m_overlaps;
};

} // namespace platform
