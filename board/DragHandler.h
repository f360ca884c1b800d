#pragma once
// The drag of one cup: picked up from its slot, follows the pointer, and either a slot takes it
// (cupSlots::onDrop) or it goes back where it started. The cup's CanvasGroup is its switch for
// catching pointer hits: off while dragged, so the slot under the pointer is found.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/ui/PointerHandlers.h"

namespace zarvello {

class DragHandler final : public platform::Component,
                          public platform::IBeginDragHandler,
                          public platform::IDragHandler,
                          public platform::IEndDragHandler {
  public:
    // The cup being dragged; none when no drag is in progress.
    static platform::GameObject* itemBeingDragged;
    platform::Vec3 startPosition;
    platform::GameObject* startParent = nullptr;

    void onBeginDrag(platform::PointerEventData& data) override;
    void onDrag(platform::PointerEventData& data) override;
    void onEndDrag(platform::PointerEventData& data) override;
    void onDestroy() override;

    const platform::ClassInfo& reflection() const override { return table(); }
    // The table without an instance (the driver's {"static":"DragHandler"}).
    static const platform::ClassInfo& table();

  private:
    void setCatchesHits(bool on);
};

} // namespace zarvello
