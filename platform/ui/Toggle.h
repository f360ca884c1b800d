#pragma once
// An on/off switch. A click flips it; its graphic (the check mark) is enabled while it is on. In a
// ToggleGroup only one toggle is on at a time.

#include "platform/ui/Event.h"
#include "platform/ui/Selectable.h"

namespace platform {

class ToggleGroup;

class Toggle final : public Selectable, public IPointerClickHandler, public EventOwner {
  public:
    Event<bool> onValueChanged;
    Graphic* graphic = nullptr; // shown while on

    bool isOn() const { return m_isOn; }
    // Sets the state; invokes onValueChanged when it changes (unless notify is false).
    void setIsOn(bool on, bool notify = true);
    void setIsOnWithoutNotify(bool on) { setIsOn(on, false); }
    ToggleGroup* group() const { return m_group; }
    void setGroup(ToggleGroup* group);

    void onPointerClick(PointerEventData& data) override;
    void onEnable() override;
    void onDestroy() override { setGroup(nullptr); }
    ~Toggle() override { setGroup(nullptr); }
    void forEachEvent(const std::function<void(std::string_view, const EventBase&)>& visit) const override {
        visit("onValueChanged", onValueChanged);
    }
    const ClassInfo& reflection() const override;

  private:
    friend class ToggleGroup;
    void setIsOnField(bool on) { setIsOn(on); }
    void refreshGraphic();
    bool m_isOn = false;
    ToggleGroup* m_group = nullptr;
};

} // namespace platform
