#pragma once
// A pressable button: a click while interactable invokes onClick. A click on a button that is not
// interactable is swallowed (it does not reach the objects behind or above it).

#include "platform/ui/Event.h"
#include "platform/ui/Selectable.h"

namespace platform {

class Button final : public Selectable, public IPointerClickHandler, public EventOwner {
  public:
    Event<> onClick;

    // What a click does: invokes onClick when interactable. Returns whether it did.
    bool press();

    void onPointerClick(PointerEventData& data) override { press(); }
    void forEachEvent(const std::function<void(std::string_view, const EventBase&)>& visit) const override {
        visit("onClick", onClick);
    }
    const ClassInfo& reflection() const override;
};

} // namespace platform
