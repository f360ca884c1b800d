/*
 * Keeps a value inside a range and converts between the value, a fraction of the track, and
 * anchors. A pointer position becomes a fraction in slideFraction and then a value in
 * setNormalizedValue; applyLayout goes the other way, from value to fraction to anchors. Value
 * changes pass through set, so limits, rounding and the change event are handled in one place.
 */
#include "platform/ui/Slider.h"

#include <cmath>

#include "platform/engine/Object.h"
#include "platform/ui/UiReflect.h"

namespace platform {

bool slideIsVertical(SlideDirection d) {
    return d == SlideDirection::BottomToTop || d == SlideDirection::TopToBottom;
}

float slideFraction(SlideDirection d, const Rect& r, Vec2 p) {
    switch (d) {
    case SlideDirection::LeftToRight:
        return r.w > 0 ? clamp01((p.x - r.x) / r.w) : 0;
    case SlideDirection::RightToLeft:
        // Measured back from the right edge: with x 100, w 200 and the pointer at 250, this is 50
        // / 200 = 0.25. A rectangle without width gives 0 instead of a division by zero.
        return r.w > 0 ? clamp01((r.x + r.w - p.x) / r.w) : 0;
    case SlideDirection::TopToBottom:
        return r.h > 0 ? clamp01((p.y - r.y) / r.h) : 0;
    case SlideDirection::BottomToTop:
        return r.h > 0 ? clamp01((r.y + r.h - p.y) / r.h) : 0;
    }
    return 0;
}

void setSlideAnchors(GameObject& o, SlideDirection d, float a, float b) {
    RectTransform& t = o.rect;
    switch (d) {
    case SlideDirection::LeftToRight:
        t.anchorMin = {a, 0};
        t.anchorMax = {b, 1};
        break;
    case SlideDirection::RightToLeft:
        // Mirroring swaps the two ends, which keeps the minimum below the maximum: 0 to 0.3
        // becomes 0.7 to 1.
        t.anchorMin = {1 - b, 0};
        t.anchorMax = {1 - a, 1};
        break;
    case SlideDirection::TopToBottom:
        t.anchorMin = {0, a};
        t.anchorMax = {1, b};
        break;
    case SlideDirection::BottomToTop:
        t.anchorMin = {0, 1 - b};
        t.anchorMax = {1, 1 - a};
        break;
    }
}

void Slider::set(float v, bool notify) {
    // std::clamp would let NaN through, as its comparisons with NaN are false.
    if (std::isnan(v))
        v = m_min;
    // std::clamp requires lo <= hi, so a reversed range such as 10 to 0 is put in order first.
    float lo = std::min(m_min, m_max), hi = std::max(m_min, m_max);
    v = std::clamp(v, lo, hi);
    if (m_wholeNumbers)
        v = std::round(v);
    if (v == m_value)
        return;
    m_value = v;
    if (notify)
        onValueChanged.invoke(v);
}

void Slider::setMinValue(float v) {
    // The limit is stored first because setValue clamps against it: raising the minimum from 0 to
    // 5 turns a value of 2 into 5.
    m_min = v;
    setValue(m_value);
}

void Slider::setMaxValue(float v) {
    m_max = v;
    setValue(m_value);
}

void Slider::setWholeNumbers(bool on) {
    m_wholeNumbers = on;
    setValue(m_value);
}

float Slider::normalizedValue() const {
    // An empty range reads as 0 instead of dividing by zero. A reversed range works too: from 10
    // to 0, the value 8 gives -2 / -10 = 0.2.
    return m_max == m_min ? 0 : clamp01((m_value - m_min) / (m_max - m_min));
}

void Slider::setNormalizedValue(float t) {
    setValue(lerp(m_min, m_max, clamp01(t)));
}

void Slider::onDisable() {
    Selectable::onDisable();
    unregisterLayout();
}

void Slider::setFromPointer(Vec2 position) {
    // The pointer is measured against the parent of the handle, or else of the fill, since the
    // anchors set in applyLayout are fractions of that parent.
    GameObject* track = handleRect && handleRect->parent() ? handleRect->parent()
                        : fillRect && fillRect->parent()   ? fillRect->parent()
                                                           : &gameObject();
    setNormalizedValue(slideFraction(direction, track->cachedRect(), position));
}

void Slider::onPointerDown(PointerEventData& data) {
    Selectable::onPointerDown(data);
    if (isInteractable())
        setFromPointer(data.position);
}

void Slider::onDrag(PointerEventData& data) {
    if (isInteractable())
        setFromPointer(data.position);
}

void Slider::applyLayout(const Rect&) {
    float t = normalizedValue();
    if (fillRect)
        setSlideAnchors(*fillRect, direction, 0, t);
    if (handleRect)
        setSlideAnchors(*handleRect, direction, t, t);
}

const ClassInfo& Slider::reflection() const {
    static const ClassInfo info = [] {
        Reflect<Slider> r("Slider");
        selectableFields(r)
            .field("fillRect", &Slider::fillRect)
            .field("handleRect", &Slider::handleRect)
            .field("direction", &Slider::direction)
            .op("setValue", &Slider::setValue);
        return r.property("minValue", &Slider::minValue, &Slider::setMinValue)
            .property("maxValue", &Slider::maxValue, &Slider::setMaxValue)
            .property("wholeNumbers", &Slider::wholeNumbers, &Slider::setWholeNumbers)
            .property("value", &Slider::value, &Slider::setValue)
            .property("normalizedValue", &Slider::normalizedValue, &Slider::setNormalizedValue)
            .enabledProperty()
            .build();
    }();
    return info;
}

} // namespace platform
