#pragma once
// A pin, a physics prop: a body that counts as knocked down once it has moved more than 0.05
// units (metres of the physics world: 5 canvas pixels at the default scale) from where it stood
// when it was created (the builder has placed it by then, and no physics step has run), and that
// can be put back. Knocked down stays knocked down until putBack(),
// even if the pin rolls back to its place.
//
// The builder wires `body`, the pin's own body (a dynamic PhysicsBody on the same object).

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace platform {
class PhysicsBody;
}

namespace zarvello {

class Pin final : public platform::Component {
  public:
    // How far the pin may move before it is down, in metres of the physics world.
    static constexpr float knockDownDistance = 0.05f;

    platform::PhysicsBody* body = nullptr;
    bool isKnockedDown = false;

    // Back to where it started: position and rotation restored, velocities cleared, standing.
    void putBack();

    void onCreate() override;
    void update() override;
    const platform::ClassInfo& reflection() const override;

    // The start it is measured from, in canvas pixels and degrees.
    platform::Vec2 startPosition() const { return m_startPosition; }
    float startRotation() const { return m_startRotation; }

  private:
    platform::Vec2 m_startPosition{};
    float m_startRotation = 0;
};

} // namespace zarvello
