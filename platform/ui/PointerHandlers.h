#pragma once
// What the pointer event system delivers and the interfaces that receive it. A component receives
// an event by implementing the interface; the event goes to the first object, walking up from the
// object under the pointer, that has an active and enabled component implementing it (every such
// component on that object receives it).
//
// One gesture: pointer down → (movement beyond UiSystem::dragThreshold) begin drag → drag on every
// move → pointer up → drop (on the first ancestor of the object under the pointer accepting drops)
// → end drag. A press and release over the same click handler without a drag in between is a click.

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace platform {

class GameObject;

struct PointerEventData {
    Vec2 position;      // reference-canvas pixels, y down
    Vec2 delta;         // since the previous event of this pointer
    Vec2 pressPosition; // where the pointer went down
    int pointerId = 0;
    bool dragging = false;
    GameObject* pointerEnter = nullptr; // the object under the pointer (raycast hit), if any
    GameObject* pointerPress = nullptr; // the object that received the pointer down (or the click target)
    GameObject* pointerDrag = nullptr;  // the object being dragged, if any
};

class IPointerDownHandler {
  public:
    virtual ~IPointerDownHandler() = default;
    virtual void onPointerDown(PointerEventData& data) = 0;
};

class IPointerUpHandler {
  public:
    virtual ~IPointerUpHandler() = default;
    virtual void onPointerUp(PointerEventData& data) = 0;
};

class IPointerClickHandler {
  public:
    virtual ~IPointerClickHandler() = default;
    virtual void onPointerClick(PointerEventData& data) = 0;
};

class IBeginDragHandler {
  public:
    virtual ~IBeginDragHandler() = default;
    virtual void onBeginDrag(PointerEventData& data) = 0;
};

class IDragHandler {
  public:
    virtual ~IDragHandler() = default;
    virtual void onDrag(PointerEventData& data) = 0;
};

class IEndDragHandler {
  public:
    virtual ~IEndDragHandler() = default;
    virtual void onEndDrag(PointerEventData& data) = 0;
};

class IDropHandler {
  public:
    virtual ~IDropHandler() = default;
    virtual void onDrop(PointerEventData& data) = 0;
};

} // namespace platform
