#pragma once
// The deck of a board and the reading of the cup placement into the arrangement string. The
// string is rebuilt from the scene on every notification: the component keeps no other state.

#include <array>
#include <vector>

#include "board/Card.h"
#include "board/IHasChanged.h"
#include "platform/engine/Component.h"

namespace platform {
class Text;
}

namespace zarvello {

class CardsInventory final : public platform::Component, public IHasChanged {
  public:
    // Its text is the current arrangement string.
    platform::Text* inventoryText = nullptr;
    // 0: the row for side-by-side cards, 1: the column for stacked cards. Direct children are slots.
    std::array<platform::GameObject*, 2> slots{};
    std::vector<card> cardsInventoryItems;
    // Which controller's orientation flag applies: the duel board's when true.
    static bool isMultPlayerMode;
    // Whether the board's slots take drops. The controller turns it off while the card on show is
    // solved and waits for the next deal, so that moving the solved cups cannot count it again.
    bool acceptsDrops = true;

    void onStart() override { HasChanged(); }
    void HasChanged() override;

    // The arrangement string of a slot container as it stands (what HasChanged writes).
    static std::string readArrangement(const platform::GameObject& container);

    const platform::ClassInfo& reflection() const override { return table(); }
    // The table without an instance (the driver's {"static":"CardsInventory"}).
    static const platform::ClassInfo& table();
};

// Where the duel board plugs in its orientation flag (the single-player flag is read directly).
// Null until the duel board exists.
extern bool* multiplayerIsVerticalCard;

} // namespace zarvello
