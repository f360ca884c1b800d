/*
 * Moves a cup with the pointer and puts it back if its parent is unchanged when the drag ends.
 * onBeginDrag records the position and parent that onEndDrag relies on, so the two must come in
 * that order. The cup on the move is shared through the static itemBeingDragged.
 */
#include "board/DragHandler.h"

#include "board/cupSlots.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/ui/CanvasGroup.h"

namespace zarvello {

platform::GameObject* DragHandler::itemBeingDragged = nullptr;

// A cup without a CanvasGroup is left as it is.
void DragHandler::setCatchesHits(bool on) {
    if (auto* group = gameObject().getComponent<platform::CanvasGroup>())
        group->blocksRaycasts = on;
}

void DragHandler::onBeginDrag(platform::PointerEventData& data) {
    itemBeingDragged = &gameObject();
    startPosition = gameObject().position();
    startParent = gameObject().parent();
    setCatchesHits(false);
    if (auto* slot = startParent ? startParent->getComponent<cupSlots>() : nullptr)
        slot->setOutlineShown(true); // the slot looks empty while its cup is lifted
    platform::debugLog(startParent ? startParent->name() : std::string());
}

void DragHandler::onDrag(platform::PointerEventData& data) {
    gameObject().setPosition({data.position.x, data.position.y, 0});
}

void DragHandler::onEndDrag(platform::PointerEventData& data) {
    itemBeingDragged = nullptr;
    setCatchesHits(true);
    // An unchanged parent means no other slot took the cup, so it returns to its old position.
    // Under a new parent its position is left alone.
    if (gameObject().parent() == startParent) {
        platform::debugLog("i am in");
        gameObject().setPosition(startPosition);
        if (startParent)
            hideOutlineUnlessHome(*startParent);
    }
}

void DragHandler::onDestroy() {
    // A cup destroyed in mid-drag would leave a dangling pointer; the comparison keeps the drag of
    // another cup intact.
    if (itemBeingDragged == &gameObject())
        itemBeingDragged = nullptr;
}

const platform::ClassInfo& DragHandler::table() {
    static const platform::ClassInfo info =
        platform::Reflect<DragHandler>("DragHandler")
            .staticField("itemBeingDragged", &DragHandler::itemBeingDragged)
            .field("startPosition", &DragHandler::startPosition)
            .field("startParent", &DragHandler::startParent)
            .build();
    return info;
}

} // namespace zarvello
