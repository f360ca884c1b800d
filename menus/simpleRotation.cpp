#include "menus/simpleRotation.h"

#include <cmath>

#include "platform/engine/Object.h"

namespace zarvello {

void simpleRotation::update() {
    if (!isLoaderActive || !_mainIcon)
        return;
    // Kept within one turn, so a spinner left on for hours keeps its float precision.
    _mainIcon->rect.rotation = std::fmod(_mainIcon->rect.rotation + _oneStepAngle, 360.0f);
}

const platform::ClassInfo& simpleRotation::table() {
    static const platform::ClassInfo info = platform::Reflect<simpleRotation>("simpleRotation")
                                                .field("_mainIcon", &simpleRotation::_mainIcon)
                                                .field("_oneStepAngle", &simpleRotation::_oneStepAngle)
                                                .field("isLoaderActive", &simpleRotation::isLoaderActive)
                                                .build();
    return info;
}

} // namespace zarvello
