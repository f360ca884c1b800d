/*
 * Works out the overlap of two rectangles, and builds the mask's reflection table on first use.
 */
#include "platform/ui/RectMask.h"

#include <algorithm>

#include "platform/ui/UiReflect.h"

namespace platform {

const ClassInfo& RectMask::reflection() const {
    static const ClassInfo info = Reflect<RectMask>("RectMask").enabledProperty().build();
    return info;
}

Rect intersection(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    // Rectangles 5 apart would otherwise give a width of -5.
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

} // namespace platform
