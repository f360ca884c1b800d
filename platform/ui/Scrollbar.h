#pragma once
// A scroll position 0…1 with a handle whose length is `size` of the track. A scroll view reads and
// writes it; dragging the handle moves it.

#include "platform/ui/Event.h"
#include "platform/ui/LayoutController.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Slider.h"

namespace platform {

class Scrollbar final : public Selectable, public IDragHandler, public ILayoutController, public EventOwner {
  public:
    Event<float> onValueChanged;
    GameObject* handleRect = nullptr;
    SlideDirection direction = SlideDirection::LeftToRight;
    int numberOfSteps = 0; // 0 or 1: continuous; else the value snaps to that many positions

    float value() const { return m_value; }
    // Clamps to 0…1 (and snaps to steps); invokes onValueChanged when it changes.
    void setValue(float v) { set(v, true); }
    void setValueWithoutNotify(float v) { set(v, false); }
    float size() const { return m_size; }
    void setSize(float s) { m_size = clamp01(s); }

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
    float m_value = 0, m_size = 0.2f;
};

} // namespace platform
