#pragma once
// A value between minValue and maxValue, shown by a fill and a handle that the layout step places
// from the value. Pressing or dragging on it sets the value from the pointer.

#include "platform/ui/Event.h"
#include "platform/ui/LayoutController.h"
#include "platform/ui/Selectable.h"

namespace platform {

class GameObject;

// The axis of sliders and scrollbars; y grows downwards, so BottomToTop fills upwards.
enum class SlideDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider final : public Selectable, public IDragHandler, public ILayoutController, public EventOwner {
  public:
    Event<float> onValueChanged;
    GameObject* fillRect = nullptr;   // stretched from the start to the value
    GameObject* handleRect = nullptr; // placed at the value
    SlideDirection direction = SlideDirection::LeftToRight;

    float minValue() const { return m_min; }
    float maxValue() const { return m_max; }
    bool wholeNumbers() const { return m_wholeNumbers; }
    float value() const { return m_value; }
    // The range setters re-clamp the value (notifying when it changes), as a value must lie inside.
    void setMinValue(float v);
    void setMaxValue(float v);
    void setWholeNumbers(bool on);
    // Clamps to the range (and rounds with wholeNumbers); invokes onValueChanged when it changes.
    void setValue(float v) { set(v, true); }
    void setValueWithoutNotify(float v) { set(v, false); }
    float normalizedValue() const;
    void setNormalizedValue(float t);

    void onPointerDown(PointerEventData& data) override;
    void onDrag(PointerEventData& data) override;
    void applyLayout(const Rect& rect) override;
    Component& layoutComponent() override { return *this; }
    void onEnable() override { registerLayout(); }
    void onDisable() override;
    void forEachEvent(const std::function<void(std::string_view, const EventBase&)>& visit) const override {
        visit("onValueChanged", onValueChanged);
    }
    const ClassInfo& reflection() const override;

  private:
    void set(float v, bool notify);
    void setFromPointer(Vec2 position);
    float m_min = 0, m_max = 1, m_value = 0;
    bool m_wholeNumbers = false;
};

// Shared by Slider and Scrollbar: fraction t along a direction inside rect, and back.
float slideFraction(SlideDirection direction, const Rect& rect, Vec2 point);
bool slideIsVertical(SlideDirection direction);
// Anchors along the direction's axis: from a to b (fractions of the start-to-end axis).
void setSlideAnchors(GameObject& object, SlideDirection direction, float a, float b);

} // namespace platform
