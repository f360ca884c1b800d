/*
 * Decides by distance alone whether a pin is down: creation records the start pose, each update
 * measures the straight-line shift from it, and putBack returns the body there. Rotation is stored
 * for the return but never counts as movement.
 */
#include "duel/Pin.h"

#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/physics/PhysicsBody.h"

namespace zarvello {

void Pin::onCreate() {
    platform::Vec3 position = gameObject().position();
    m_startPosition = {position.x, position.y};
    m_startRotation = gameObject().rect.rotation;
}

// The physics step runs before the per-frame steps, so this sees where the frame's steps left it.
void Pin::update() {
    if (isKnockedDown || !body)
        return;
    platform::Vec3 position = gameObject().position();
    float moved = std::hypot(position.x - m_startPosition.x, position.y - m_startPosition.y);
    // The shift is converted from canvas pixels first: 6 across and 8 down give 10 pixels, 0.1 m
    // at the default scale, so the pin is down.
    if (body->toMetres(moved) > knockDownDistance)
        isKnockedDown = true;
}

void Pin::putBack() {
    isKnockedDown = false;
    ZV_FAIL_IF(!body, ,
               "Pin on " + gameObject().path() + " has no body: wire its PhysicsBody in the builder");
    // Without this move the next update would measure the old shift and set the flag again.
    body->teleport(m_startPosition, m_startRotation);
}

const platform::ClassInfo& Pin::reflection() const {
    static const platform::ClassInfo info = platform::Reflect<Pin>("Pin")
                                                .field("body", &Pin::body)
                                                .field("isKnockedDown", &Pin::isKnockedDown)
                                                .op("putBack", &Pin::putBack)
                                                .build();
    return info;
}

} // namespace zarvello
