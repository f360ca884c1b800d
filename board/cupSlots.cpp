#include "board/cupSlots.h"

#include "board/CardsInventory.h"
#include "board/DragHandler.h"
#include "board/IHasChanged.h"
#include "platform/engine/Object.h"
#include "platform/ui/Image.h"

namespace zarvello {

platform::GameObject* cupSlots::item() const {
    return gameObject().child(0);
}

bool cupSlots::isHomeSlot() const {
    return gameObject().compareTag(homeTag);
}

void cupSlots::setOutlineShown(bool shown) {
    if (!shown && isHomeSlot())
        return;
    if (auto* outline = gameObject().getComponent<platform::Image>())
        outline->setEnabled(shown);
}

void hideOutlineUnlessHome(platform::GameObject& slot) {
    if (auto* s = slot.getComponent<cupSlots>())
        s->setOutlineShown(false);
    else if (!slot.compareTag(cupSlots::homeTag))
        if (auto* outline = slot.getComponent<platform::Image>())
            outline->setEnabled(false);
}

void cupSlots::onDrop(platform::PointerEventData& data) {
    platform::GameObject* dragged = DragHandler::itemBeingDragged;
    if (!dragged)
        return; // something else was dragged here (a scroll), not a cup
    // A board whose card is solved takes no drops until the next deal: the cup goes back.
    if (auto* deck = gameObject().getComponentInParent<CardsInventory>(); deck && !deck->acceptsDrops)
        return;
    auto* handler = dragged->getComponent<DragHandler>();
    if (item()) {
        // The held cup goes where the dragged one came from: the two swap slots.
        for (auto& child : gameObject().children())
            if (child->getComponent<DragHandler>()) {
                if (handler && handler->startParent)
                    child->setParent(handler->startParent);
                break;
            }
        // The slot the dragged cup left holds the swapped cup now.
        if (auto* from = dragged->getComponentInParent<cupSlots>())
            from->setOutlineShown(false);
    }
    dragged->setParent(&gameObject());
    raiseHasChanged(gameObject());
    setOutlineShown(false);
}

const platform::ClassInfo& cupSlots::reflection() const {
    static const platform::ClassInfo info =
        platform::Reflect<cupSlots>("cupSlots").op("item", &cupSlots::item).build();
    return info;
}

} // namespace zarvello
