/*
 * Ties a component to its slot in the physics world and converts between canvas units and Box2D's.
 * Enabling attaches a slot, but the simulated body appears only at a later world step; until then
 * velocities are kept in the pending fields and read back from there. The world owns the slot, and
 * this class holds a bare pointer that is cleared when the body is disabled or the world goes.
 */
#include "platform/physics/PhysicsBody.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/physics/Box2dSlot.h"

namespace platform {

PhysicsBody::~PhysicsBody() {
    // Normally onDisable has removed the body already; this covers a component freed without it.
    if (PhysicsWorld* world = m_world.get(); world && m_slot)
        world->detach(m_slot);
}

// The world's constructor calls this again for enabled bodies that have no slot, so finding no
// world here is not final.
void PhysicsBody::onEnable() {
    if (m_slot)
        return;
    PhysicsWorld* world = PhysicsWorld::of(engine());
    ZV_FAIL_IF(!world, ,
               "the physics body of " + gameObject().path() +
                   " has no world: create a platform::PhysicsWorld for this engine first");
    m_world = world;
    m_slot = world->attach(*this);
}

void PhysicsBody::onDisable() {
    if (PhysicsWorld* world = m_world.get(); world && m_slot)
        world->detach(m_slot);
    // detach has freed the slot, so the pointer must not survive it. Clearing the pending
    // velocities makes the next enable start at rest.
    m_slot = nullptr;
    m_world = {};
    m_pendingVelocity = {};
    m_pendingAngularVelocity = 0;
}

// A slot alone is not enough: it has no simulated body before its first step, or when the world
// refused an empty rectangle.
bool PhysicsBody::isSimulated() const {
    return m_world && m_slot && m_slot->simulated;
}

// At 100 pixels per metre, 250 pixels are 2.5 metres.
float PhysicsBody::toMetres(float pixels) const {
    if (PhysicsWorld* world = m_world.get())
        return world->toMetres(pixels);
    return pixels / PhysicsWorldDef{}.pixelsPerMetre;
}

Vec2 PhysicsBody::velocity() const {
    if (!isSimulated())
        return m_pendingVelocity;
    return box2d::toPixels(m_slot->simulated->GetLinearVelocity(), m_world->def().pixelsPerMetre);
}

void PhysicsBody::setVelocity(Vec2 pixelsPerSecond) {
    if (!isSimulated()) {
        m_pendingVelocity = pixelsPerSecond;
        return;
    }
    m_slot->simulated->SetLinearVelocity(box2d::toMetres(pixelsPerSecond, m_world->def().pixelsPerMetre));
}

float PhysicsBody::angularVelocity() const {
    if (!isSimulated())
        return m_pendingAngularVelocity;
    return m_slot->simulated->GetAngularVelocity() * box2d::degreesPerRadian;
}

void PhysicsBody::setAngularVelocity(float degreesPerSecond) {
    if (!isSimulated()) {
        m_pendingAngularVelocity = degreesPerSecond;
        return;
    }
    // 180 degrees per second become about 3.14 radians per second.
    m_slot->simulated->SetAngularVelocity(degreesPerSecond / box2d::degreesPerRadian);
}

// Unlike a velocity, an impulse is not kept for later. At 100 pixels per metre, an impulse of 300
// on a 2 kg body becomes 3 and adds 1.5 m/s, or 150 pixels per second.
void PhysicsBody::applyImpulse(Vec2 impulse) {
    ZV_FAIL_IF(!isSimulated(), ,
               "applyImpulse on " + gameObject().path() +
                   " before its body is simulated: "
                   "set a velocity instead");
    m_slot->simulated->ApplyLinearImpulseToCenter(box2d::toMetres(impulse, m_world->def().pixelsPerMetre),
                                                  true);
}

void PhysicsBody::teleport(Vec2 position, float rotationDegrees) {
    GameObject& object = gameObject();
    // The object is placed first, so a body not yet simulated is later created at this spot; z is
    // kept.
    object.setPosition({position.x, position.y, object.position().z});
    object.rect.rotation = rotationDegrees;
    m_pendingVelocity = {};
    m_pendingAngularVelocity = 0;
    if (!isSimulated())
        return;
    b2Body& simulated = *m_slot->simulated;
    simulated.SetTransform(box2d::toMetres(position, m_world->def().pixelsPerMetre),
                           rotationDegrees / box2d::degreesPerRadian);
    simulated.SetLinearVelocity({0, 0});
    simulated.SetAngularVelocity(0);
    simulated.SetAwake(true);
    // Recording the place as the object reports it keeps the next prepare from taking this move
    // for one made by game code and setting the transform again.
    Vec3 placed = object.position();
    m_slot->lastPosition = {placed.x, placed.y};
    m_slot->lastRotation = rotationDegrees;
}

const ClassInfo& PhysicsBody::reflection() const {
    // Built once, on the first call, and shared by all instances.
    static const ClassInfo info = [] {
        Reflect<PhysicsBody> table("PhysicsBody");
        reflectBodyFields(table);
        return table.build();
    }();
    return info;
}

} // namespace platform
