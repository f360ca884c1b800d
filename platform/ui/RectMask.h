#pragma once
// Clips everything below its object to the object's rectangle, on screen and for the pointer: a
// scroll view's viewport carries one, so the items scrolled out of view are neither drawn nor hit.
// Masks nest (the visible part is the intersection); rotation inside a mask is clipped to the
// rotated item's bounding box.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace platform {

class RectMask final : public Component {
  public:
    const ClassInfo& reflection() const override;
};

// The overlap of two rectangles (empty, w or h 0, when they do not meet).
Rect intersection(const Rect& a, const Rect& b);

} // namespace platform
