/*
 * Keeps a value between 0 and 1, turns drags into changes of it and turns it into the handle's
 * anchors. Changes go through set, which ignores a value equal to the current one; the handle
 * follows when applyLayout next runs.
 */
#include "platform/ui/Scrollbar.h"

#include <cmath>

#include "platform/engine/Object.h"
#include "platform/ui/UiReflect.h"

namespace platform {

void Scrollbar::set(float v, bool notify) {
    // NaN compares unequal to everything, so it would pass the change test below and be stored.
    v = std::isnan(v) ? 0 : clamp01(v);
    // 5 steps have 4 gaps between them, so 0.3 becomes round(1.2) / 4 = 0.25.
    if (numberOfSteps > 1)
        v = std::round(v * static_cast<float>(numberOfSteps - 1)) / static_cast<float>(numberOfSteps - 1);
    if (v == m_value)
        return;
    m_value = v;
    if (notify)
        onValueChanged.invoke(v);
}

void Scrollbar::onDisable() {
    Selectable::onDisable();
    unregisterLayout();
}

void Scrollbar::onDrag(PointerEventData& data) {
    if (!isInteractable())
        return;
    GameObject* track = handleRect && handleRect->parent() ? handleRect->parent() : &gameObject();
    const Rect& r = track->cachedRect();
    // The handle can travel only the part of the track it does not cover: 160 on a track of 200
    // with size 0.2. Without steps, a drag of 16 then changes the value by 0.1.
    float length = (slideIsVertical(direction) ? r.h : r.w) * (1 - m_size);
    if (length <= 0)
        return;
    float along = slideIsVertical(direction) ? data.delta.y : data.delta.x;
    bool reversed = direction == SlideDirection::RightToLeft || direction == SlideDirection::BottomToTop;
    setValue(m_value + (reversed ? -along : along) / length);
}

void Scrollbar::applyLayout(const Rect&) {
    if (!handleRect)
        return;
    float start = m_value * (1 - m_size);
    setSlideAnchors(*handleRect, direction, start, start + m_size);
}

const ClassInfo& Scrollbar::reflection() const {
    static const ClassInfo info = [] {
        Reflect<Scrollbar> r("Scrollbar");
        selectableFields(r)
            .field("handleRect", &Scrollbar::handleRect)
            .field("direction", &Scrollbar::direction)
            .field("numberOfSteps", &Scrollbar::numberOfSteps)
            .op("setValue", &Scrollbar::setValue);
        return r.property("value", &Scrollbar::value, &Scrollbar::setValue)
            .property("size", &Scrollbar::size, &Scrollbar::setSize)
            .enabledProperty()
            .build();
    }();
    return info;
}

} // namespace platform
