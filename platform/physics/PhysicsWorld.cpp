// The physics world on Box2D 2.4: the engine's pump steps it, bodies are created lazily from their
// objects' rectangles, and the contact listener only records sensor overlaps, which are delivered
// once the steps are over (Box2D forbids changing the world from inside its callbacks, and game
// code called from there could do exactly that).
//
// Index: registry | contact reports | world | steps (prepare, step, write back, deliver).

#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/physics/Box2dSlot.h"
#include "platform/physics/Trigger.h"

namespace platform {

// ---- registry ---------------------------------------------------------------------------------

namespace {
// One world per engine. A handful of engines live at once at most (tests), so a list will do.
std::vector<std::pair<const Engine*, PhysicsWorld*>>& registry() {
    static std::vector<std::pair<const Engine*, PhysicsWorld*>> worlds;
    return worlds;
}

PhysicsWorldDef checked(PhysicsWorldDef def) {
    PhysicsWorldDef defaults;
    if (!(def.pixelsPerMetre > 0)) {
        debugLog("error: PhysicsWorldDef::pixelsPerMetre must be positive; using 100");
        def.pixelsPerMetre = defaults.pixelsPerMetre;
    }
    if (!(def.fixedStep > 0)) {
        debugLog("error: PhysicsWorldDef::fixedStep must be positive; using 1/60 s");
        def.fixedStep = defaults.fixedStep;
    }
    def.maxStepsPerFrame = std::max(1, def.maxStepsPerFrame);
    def.velocityIterations = std::max(1, def.velocityIterations);
    def.positionIterations = std::max(1, def.positionIterations);
    return def;
}
} // namespace

PhysicsWorld* PhysicsWorld::of(const Engine& engine) {
    for (auto& [owner, world] : registry())
        if (owner == &engine)
            return world;
    return nullptr;
}

// ---- contact reports --------------------------------------------------------------------------

struct PhysicsWorld::Impl final : b2ContactListener {
    struct Report {
        Ref<PhysicsBody> sensor;
        Handle other;
        Ref<GameObject> otherObject;
        bool isBegin = false;
    };

    explicit Impl(Vec2 gravityMetres) : world({gravityMetres.x, gravityMetres.y}) {
        world.SetContactListener(this);
    }
    ~Impl() override { world.SetContactListener(nullptr); }

    void BeginContact(b2Contact* contact) override { record(*contact, true); }
    void EndContact(b2Contact* contact) override { record(*contact, false); }

    // Box2D also ends contacts while a body is destroyed, outside a step: those reports wait for
    // the next delivery like the others.
    void record(b2Contact& contact, bool isBegin) {
        b2Fixture* a = contact.GetFixtureA();
        b2Fixture* b = contact.GetFixtureB();
        if (a->IsSensor())
            recordFor(*a, *b, isBegin);
        if (b->IsSensor())
            recordFor(*b, *a, isBegin);
    }
    void recordFor(b2Fixture& sensor, b2Fixture& other, bool isBegin) {
        auto* sensorSlot = reinterpret_cast<Slot*>(sensor.GetUserData().pointer);
        auto* otherSlot = reinterpret_cast<Slot*>(other.GetUserData().pointer);
        PhysicsBody* otherBody = otherSlot->body.get();
        reports.push_back({sensorSlot->body, otherSlot->body.handle(),
                           otherBody ? Ref<GameObject>(&otherBody->gameObject()) : Ref<GameObject>(),
                           isBegin});
    }

    b2World world;
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<Report> reports;
    double accumulator = 0;
    long long steps = 0;
};

// ---- world ------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine, const PhysicsWorldDef& def)
    : m_engine(engine), m_def(checked(def)),
      m_impl(std::make_unique<Impl>(Vec2{toMetres(m_def.gravity.x), toMetres(m_def.gravity.y)})) {
    if (of(engine)) {
        debugLog("error: this engine already has a physics world; the new one stays idle");
        return;
    }
    registry().emplace_back(&engine, this);
    m_pump = engine.addPump([this] { advance(m_engine.time().deltaTime()); });
    // Bodies enabled before the world existed join it now.
    for (GameObject* root : engine.roots())
        for (PhysicsBody* body : root->getComponentsInChildren<PhysicsBody>(false))
            if (body->isActiveAndEnabled() && body->lifecycle().enabledCalled && !body->m_slot)
                body->onEnable();
}

PhysicsWorld::~PhysicsWorld() {
    auto& worlds = registry();
    worlds.erase(
        std::remove(worlds.begin(), worlds.end(), std::pair<const Engine*, PhysicsWorld*>(&m_engine, this)),
        worlds.end());
    if (m_pump)
        m_engine.removePump(m_pump);
    // The bodies keep their objects where they are and forget the world; Box2D frees its own.
    for (auto& slot : m_impl->slots)
        if (PhysicsBody* body = slot->body.get())
            body->m_slot = nullptr;
}

long long PhysicsWorld::stepCount() const {
    return m_impl->steps;
}

std::size_t PhysicsWorld::bodyCount() const {
    return static_cast<std::size_t>(std::count_if(m_impl->slots.begin(), m_impl->slots.end(),
                                                  [](auto& slot) { return slot->simulated != nullptr; }));
}

PhysicsWorld::Slot* PhysicsWorld::attach(PhysicsBody& body) {
    auto slot = std::make_unique<Slot>();
    slot->body = &body;
    m_impl->slots.push_back(std::move(slot));
    return m_impl->slots.back().get();
}

void PhysicsWorld::detach(Slot* slot) {
    auto& slots = m_impl->slots;
    auto it = std::find_if(slots.begin(), slots.end(), [slot](auto& s) { return s.get() == slot; });
    if (it == slots.end())
        return;
    if (slot->simulated)
        m_impl->world.DestroyBody(slot->simulated); // ends its contacts: exits are reported
    slots.erase(it);
}

// ---- steps ------------------------------------------------------------------------------------

namespace {

b2BodyType b2TypeOf(BodyType type) {
    switch (type) {
    case BodyType::staticBody:
        return b2_staticBody;
    case BodyType::kinematicBody:
        return b2_kinematicBody;
    case BodyType::dynamicBody:
        break;
    }
    return b2_dynamicBody;
}

Vec2 pivotOf(const GameObject& object) {
    Vec3 p = object.position();
    return {p.x, p.y};
}

bool hasMoved(const PhysicsWorld::Slot& slot, Vec2 position, float rotation) {
    // Reading a position back after writing it can differ in the last bits; a hundredth of a
    // pixel or of a degree is far below anything game code moves an object by.
    constexpr float tolerance = 0.01f;
    return std::abs(position.x - slot.lastPosition.x) > tolerance ||
           std::abs(position.y - slot.lastPosition.y) > tolerance ||
           std::abs(rotation - slot.lastRotation) > tolerance;
}

} // namespace

void PhysicsWorld::advance(float scaledSeconds) {
    Impl& impl = *m_impl;
    impl.accumulator += std::max(0.0f, scaledSeconds);
    int due = 0;
    while (impl.accumulator >= m_def.fixedStep && due < m_def.maxStepsPerFrame) {
        impl.accumulator -= m_def.fixedStep;
        ++due;
    }
    if (due == m_def.maxStepsPerFrame)
        impl.accumulator = std::fmod(impl.accumulator, static_cast<double>(m_def.fixedStep));

    if (due > 0) {
        for (auto& slot : impl.slots)
            prepare(*slot);
        for (int i = 0; i < due; ++i) {
            impl.world.Step(m_def.fixedStep, m_def.velocityIterations, m_def.positionIterations);
            ++impl.steps;
        }
        for (auto& slot : impl.slots)
            writeBack(*slot);
    }
    deliverReports();
}

// Creates a body enabled since the last step, or follows its object if game code moved it.
void PhysicsWorld::prepare(Slot& slot) {
    PhysicsBody* body = slot.body.get();
    if (!body || slot.isRefused)
        return;
    GameObject& object = body->gameObject();
    Vec2 position = pivotOf(object);
    float rotation = object.rect.rotation;
    if (!slot.simulated) {
        create(slot, *body);
        return;
    }
    if (!hasMoved(slot, position, rotation))
        return;
    slot.simulated->SetTransform(box2d::toMetres(position, m_def.pixelsPerMetre),
                                 rotation / box2d::degreesPerRadian);
    slot.simulated->SetAwake(true);
    slot.lastPosition = position;
    slot.lastRotation = rotation;
}

void PhysicsWorld::create(Slot& slot, PhysicsBody& body) {
    GameObject& object = body.gameObject();
    Rect area = object.worldRect();
    float width = area.w * std::abs(object.rect.scale.x);
    float height = area.h * std::abs(object.rect.scale.y);
    // Box2D cannot give an empty shape a mass; a body on an unsized object is a builder's slip.
    if (!(width >= 1 && height >= 1)) {
        slot.isRefused = true;
        debugLog("error: the physics body of " + object.path() +
                 " has an empty rectangle; give the object a size before enabling its body");
        return;
    }
    const float scale = m_def.pixelsPerMetre;
    Vec2 position = pivotOf(object);
    float rotation = object.rect.rotation;

    b2BodyDef def;
    def.type = b2TypeOf(body.type);
    def.position = box2d::toMetres(position, scale);
    def.angle = rotation / box2d::degreesPerRadian;
    def.linearVelocity = box2d::toMetres(body.m_pendingVelocity, scale);
    def.angularVelocity = body.m_pendingAngularVelocity / box2d::degreesPerRadian;
    def.gravityScale = body.gravityScale;
    def.linearDamping = body.linearDamping;
    def.angularDamping = body.angularDamping;
    def.fixedRotation = body.fixedRotation;
    def.bullet = body.isBullet;
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&slot);
    b2Body* simulated = m_impl->world.CreateBody(&def);

    // The collider covers the rectangle around its centre, which sits off the pivot unless the
    // pivot is the centre.
    Vec2 pivot = object.rect.pivot;
    b2Vec2 centre = box2d::toMetres({(0.5f - pivot.x) * width, (0.5f - pivot.y) * height}, scale);
    b2PolygonShape box;
    box.SetAsBox(width / 2 / scale, height / 2 / scale, centre, 0);
    b2CircleShape circle;
    circle.m_p = centre;
    circle.m_radius = std::min(width, height) / 2 / scale;

    b2FixtureDef fixture;
    fixture.shape = body.shape == ColliderShape::circle ? static_cast<const b2Shape*>(&circle) : &box;
    fixture.density = body.density;
    fixture.friction = body.friction;
    fixture.restitution = body.restitution;
    fixture.isSensor = body.isSensor();
    fixture.userData.pointer = reinterpret_cast<std::uintptr_t>(&slot);
    simulated->CreateFixture(&fixture);

    slot.simulated = simulated;
    body.m_pendingVelocity = {};
    body.m_pendingAngularVelocity = 0;
    slot.lastPosition = position;
    slot.lastRotation = rotation;
}

// Moves a body's object to where the steps left the body.
void PhysicsWorld::writeBack(Slot& slot) {
    PhysicsBody* body = slot.body.get();
    if (!body || !slot.simulated || slot.simulated->GetType() == b2_staticBody)
        return;
    GameObject& object = body->gameObject();
    Vec2 position = box2d::toPixels(slot.simulated->GetPosition(), m_def.pixelsPerMetre);
    object.setPosition({position.x, position.y, object.position().z});
    object.rect.rotation = slot.simulated->GetAngle() * box2d::degreesPerRadian;
    slot.lastPosition = pivotOf(object);
    slot.lastRotation = object.rect.rotation;
}

// Hands the recorded overlaps to their triggers. A hook may disable bodies (whose exits are then
// recorded for the next delivery) or destroy objects (deferred to the end of the frame), so the
// reports are taken out first and every target is looked up again through its handle.
void PhysicsWorld::deliverReports() {
    if (m_impl->reports.empty())
        return;
    auto reports = std::move(m_impl->reports);
    m_impl->reports.clear();
    for (auto& report : reports) {
        auto* trigger = dynamic_cast<Trigger*>(report.sensor.get());
        if (!trigger || !trigger->isActiveAndEnabled())
            continue;
        trigger->noteContact(report.other, report.otherObject.get(), report.isBegin);
    }
}

} // namespace platform
