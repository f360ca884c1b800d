/*
 * Turns the cups lying in the scene's slots into the arrangement text. A change notice climbs the
 * object tree to a handler; the inventory's handler picks the row or the column by the orientation
 * flag in force, reads its slots and overwrites the text.
 */
#include "board/CardsInventory.h"

#include <optional>

#include "board/Arrangement.h"
#include "board/GameManager.h"
#include "board/cupSlots.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/ui/Text.h"

namespace zarvello {

bool CardsInventory::isMultPlayerMode = false;
bool* multiplayerIsVerticalCard = nullptr;

// The search starts at the object itself and stops at the nearest handler, so handlers further up
// are not told. False means that no object up to the root had one.
bool raiseHasChanged(platform::GameObject& from) {
    for (platform::GameObject* o = &from; o; o = o->parent())
        if (auto* target = o->getComponent<IHasChanged>()) {
            target->HasChanged();
            return true;
        }
    return false;
}

// Child order is slot order, so reordering the children changes the result. A child without
// cupSlots counts as empty: cups "3", none, "1" read as "31".
std::string CardsInventory::readArrangement(const platform::GameObject& container) {
    std::vector<std::optional<std::string>> items;
    items.reserve(container.childCount());
    for (auto& child : container.children()) {
        auto* slot = child->getComponent<cupSlots>();
        platform::GameObject* item = slot ? slot->item() : nullptr;
        items.push_back(item ? std::optional<std::string>(item->name()) : std::nullopt);
    }
    return board::arrangementOf(items);
}

void CardsInventory::HasChanged() {
    // In multiplayer mode a pointer still null counts as not vertical, which selects the row,
    // slots[0].
    bool vertical = isMultPlayerMode ? (multiplayerIsVerticalCard && *multiplayerIsVerticalCard)
                                     : GameManager::isVerticalCard;
    platform::GameObject* container = slots[vertical ? 1 : 0];
    ZV_FAIL_IF(!container || !inventoryText, , "CardsInventory needs both slot containers and inventoryText");
    inventoryText->text = readArrangement(*container);
}

const platform::ClassInfo& CardsInventory::table() {
    static const platform::ClassInfo info =
        platform::Reflect<CardsInventory>("CardsInventory")
            .field("inventoryText", &CardsInventory::inventoryText)
            .field("slots", &CardsInventory::slots)
            .field("cardsInventoryItems", &CardsInventory::cardsInventoryItems)
            .staticField("isMultPlayerMode", &CardsInventory::isMultPlayerMode)
            .staticState(&multiplayerIsVerticalCard)
            .field("acceptsDrops", &CardsInventory::acceptsDrops)
            .op("HasChanged", &CardsInventory::HasChanged)
            .build();
    return info;
}

} // namespace zarvello
