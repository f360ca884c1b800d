#pragma once
// A rigid body for a scene object: dynamic (moved by gravity, contacts and velocities), kinematic
// (moved by its velocity only, pushes dynamic bodies, is not pushed) or static (moved only by game
// code). Its collider is a box or a circle sized from the object's rectangle when the body is first
// simulated; all values are in reference-canvas units (see PhysicsWorld.h for the scale to metres).
//
//   auto& ball = scene.create("Ball");
//   ball.rect = RectTransform::fixed(100, 100, 40, 40);
//   auto& body = ball.addComponent<PhysicsBody>();
//   body.shape = ColliderShape::circle;
//
// The body origin is the object's pivot (GameObject::position()); the collider covers the
// rectangle (times the rect's scale) around its centre. A circle's diameter is the rectangle's
// shorter side. After each step the world writes a moving body's position and rotation to its
// object (RectTransform::rotation: degrees, clockwise). An object moved by game code between steps
// takes its body along (a teleport).
//
// The settings are read when the body is first simulated, at the first step after it is enabled;
// to change them later, disable and enable the component. Disabling it (or its object) removes the
// body from the world; enabling it again starts it afresh from the object's place, at rest.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/physics/PhysicsWorld.h"

namespace platform {

enum class BodyType { staticBody, kinematicBody, dynamicBody };
enum class ColliderShape { box, circle };

class PhysicsBody : public Component {
  public:
    PhysicsBody() = default;
    ~PhysicsBody() override;

    BodyType type = BodyType::dynamicBody;
    ColliderShape shape = ColliderShape::box;
    float density = 1;     // kilograms per square metre
    float friction = 0.3f; // 0 (ice) to 1
    float restitution = 0; // bounciness: 0 (none) to 1 (keeps its speed)
    float gravityScale = 1;
    float linearDamping = 0;
    float angularDamping = 0;
    bool fixedRotation = false; // true: contacts never turn it
    bool isBullet = false;      // continuous collision against other moving bodies (fast balls)

    // True while the world simulates this body (from the first step after it was enabled).
    bool isSimulated() const;
    PhysicsWorld* world() const { return m_world.get(); }

    // Velocity in canvas pixels per second; angular velocity in degrees per second, clockwise.
    // Before the body is simulated they read zero and a set velocity is kept for its first step.
    Vec2 velocity() const;
    void setVelocity(Vec2 pixelsPerSecond);
    float angularVelocity() const;
    void setAngularVelocity(float degreesPerSecond);
    // An impulse at the centre of mass, in kilogram·canvas pixels per second.
    void applyImpulse(Vec2 impulse);

    // Moves the object and its body to a place (canvas pixels of the pivot) and rotation (degrees)
    // at once, with the velocities cleared and the body awake.
    void teleport(Vec2 position, float rotationDegrees);

    // Canvas pixels in metres of this body's world (or of the default scale without a world).
    float toMetres(float pixels) const;

    void onEnable() override;
    void onDisable() override;
    const ClassInfo& reflection() const override;

    // Whether the world's collider for this body is a sensor (a Trigger).
    virtual bool isSensor() const { return false; }

  private:
    friend class PhysicsWorld;
    Ref<PhysicsWorld> m_world;
    PhysicsWorld::Slot* m_slot = nullptr;
    // Velocities set before the body is simulated, applied when it is.
    Vec2 m_pendingVelocity{};
    float m_pendingAngularVelocity = 0;
};

// Adds the body's settings to a derived component's reflection table.
template <class T> Reflect<T>& reflectBodyFields(Reflect<T>& table) {
    return table.template field<BodyType>("type", &PhysicsBody::type)
        .template field<ColliderShape>("shape", &PhysicsBody::shape)
        .template field<float>("density", &PhysicsBody::density)
        .template field<float>("friction", &PhysicsBody::friction)
        .template field<float>("restitution", &PhysicsBody::restitution)
        .template field<float>("gravityScale", &PhysicsBody::gravityScale)
        .template field<float>("linearDamping", &PhysicsBody::linearDamping)
        .template field<float>("angularDamping", &PhysicsBody::angularDamping)
        .template field<bool>("fixedRotation", &PhysicsBody::fixedRotation)
        .template field<bool>("isBullet", &PhysicsBody::isBullet);
}

} // namespace platform
