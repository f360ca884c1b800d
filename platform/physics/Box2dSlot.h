#pragma once
// Inside platform/physics only: a body's place in the Box2D world and the unit conversions between
// the canvas (pixels, y down, degrees clockwise) and the simulation (metres, radians). Because the
// canvas's y axis points down, a positive Box2D angle turns clockwise on screen, as
// RectTransform::rotation does, so angles convert by their unit alone.
//
// Game code never includes this file; if it tried, <box2d/box2d.h> below would stop its compile
// (cmake/Layers.cmake).

#include <box2d/box2d.h>

#include "platform/physics/PhysicsBody.h"

namespace platform {

struct PhysicsWorld::Slot {
    Ref<PhysicsBody> body;
    b2Body* simulated = nullptr; // created at the first step after the body was enabled
    bool isRefused = false;      // could not be created (an empty rectangle): not retried
    // Where the world last put the object (or found it): a different place means game code moved it.
    Vec2 lastPosition{};
    float lastRotation = 0;
};

namespace box2d {

constexpr float degreesPerRadian = 57.29577951308232f;

inline b2Vec2 toMetres(Vec2 pixels, float pixelsPerMetre) {
    return {pixels.x / pixelsPerMetre, pixels.y / pixelsPerMetre};
}
inline Vec2 toPixels(b2Vec2 metres, float pixelsPerMetre) {
    return {metres.x * pixelsPerMetre, metres.y * pixelsPerMetre};
}

} // namespace box2d
} // namespace platform
