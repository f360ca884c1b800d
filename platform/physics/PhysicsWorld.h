#pragma once
// The physics world: rigid bodies for scene objects, stepped by the engine at a fixed step of
// scaled game time, and trigger entries delivered to their components on the main thread.
//
// Units. Game code speaks reference-canvas units everywhere (positions and sizes in canvas pixels,
// y down, rotations in degrees clockwise, as on RectTransform). The simulation runs in metres, at
// `pixelsPerMetre` canvas pixels to the metre (100 by default: a 1920-pixel-wide canvas is 19.2 m,
// and the simulator's sweet spot of 0.1 to 10 m covers objects of 10 to 1,000 pixels). Where a rule
// is given in "units" of the world (the pin's 0.05), it means metres: toMetres() converts.
//
// The frame. The world steps in the engine's completions step (a pump), after the input and before
// the start steps, per-frame steps, routines and late steps. It adds the frame's scaled time
// (engine.time().deltaTime()) to an accumulator and runs as many fixed steps as fit, at most
// `maxStepsPerFrame`; time beyond that is dropped so a long hitch does not snowball. With the
// level-pause time scale of 0.00001 a 60 Hz step needs about 100,000 frames to come due, so
// nothing moves. After the steps it writes the bodies' positions and rotations back to their
// objects, then delivers the trigger entries and exits recorded during them.
//
// Ownership. Whoever runs the engine creates the world next to it and keeps it alive while the
// engine runs (the app, or a test fixture), as with the services in platform::Services; it
// registers itself as that engine's world (PhysicsWorld::of) and its pump. Body components find it
// when they are enabled. Destroying the world first detaches every body (they then stay where they
// are); destroying a body's object first removes its body at once.
//
// The simulator (Box2D 2.4) is a private detail of platform/physics: no header here names it, and
// game code cannot include it (cmake/Layers.cmake).
//
// Thread safety: main thread only.

#include <memory>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace platform {

class Engine;
class PhysicsBody;

struct PhysicsWorldDef {
    // Canvas pixels per second², y down. The default is Earth's 9.8 m/s² at the default scale.
    Vec2 gravity{0, 980};
    // Canvas pixels to one metre of the simulation; must be positive.
    float pixelsPerMetre = 100;
    // Seconds of scaled game time per step; must be positive.
    float fixedStep = 1.0f / 60;
    // Steps at most per engine frame; what is left over is dropped.
    int maxStepsPerFrame = 8;
    // The solver's iterations per step (Box2D's recommended 8 and 3).
    int velocityIterations = 8;
    int positionIterations = 3;
};

class PhysicsWorld final : public Trackable {
  public:
    explicit PhysicsWorld(Engine& engine, const PhysicsWorldDef& def = {});
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The world registered for an engine, or null when there is none.
    static PhysicsWorld* of(const Engine& engine);

    const PhysicsWorldDef& def() const { return m_def; }
    float toMetres(float pixels) const { return pixels / m_def.pixelsPerMetre; }
    float toPixels(float metres) const { return metres * m_def.pixelsPerMetre; }

    // Fixed steps run so far, and bodies currently simulated (both for tests and the driver).
    long long stepCount() const;
    std::size_t bodyCount() const;

    // Adds `scaledSeconds` of game time and runs the steps that came due, then writes the bodies
    // back and delivers trigger reports. The engine's pump calls it with each frame's scaled time.
    void advance(float scaledSeconds);

    // Body bookkeeping: PhysicsBody calls these when it is enabled and disabled.
    struct Slot;
    Slot* attach(PhysicsBody& body);
    void detach(Slot* slot);

  private:
    friend class PhysicsBody;
    struct Impl;
    void prepare(Slot& slot);
    void create(Slot& slot, PhysicsBody& body);
    void writeBack(Slot& slot);
    void deliverReports();

    Engine& m_engine;
    PhysicsWorldDef m_def;
    std::unique_ptr<Impl> m_impl;
    int m_pump = 0;
};

} // namespace platform
