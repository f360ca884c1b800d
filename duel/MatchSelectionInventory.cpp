/*
 * Turns the stake table into lobby buttons and passes a press on to the lobby script.
 * useStakeTable fills three parallel arrays, onStart builds one button per row from them, and each
 * button keeps its row index and card count for StartMatchButton. The arrays must be filled before
 * onStart runs, because the buttons are built only there.
 */
#include "duel/MatchSelectionInventory.h"

#include <algorithm>

#include "core/Amount.h"
#include "core/Instance.h"
#include "duel/MultiplayerLobbyScript.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/ui/Text.h"

namespace zarvello {

MatchSelectionInventory* MatchSelectionInventory::instance = nullptr;

void MatchSelectionButton::StartMatchButton() {
    // A press while no lobby instance is set does nothing. The fee is not passed, only the row
    // index and the card count.
    if (MultiplayerLobbyScript::instance)
        MultiplayerLobbyScript::instance->ApplyMatchMakingAndJoiOrCreateRoom(buttonId, totalCards);
}

const platform::ClassInfo& MatchSelectionButton::reflection() const {
    using B = MatchSelectionButton;
    static const platform::ClassInfo info = platform::Reflect<B>("MatchSelectionButton")
                                                .field("prizeValueText", &B::prizeValueText)
                                                .field("entryFeeValueText", &B::entryFeeValueText)
                                                .field("totalCardsValueText", &B::totalCardsValueText)
                                                .field("buttonId", &B::buttonId)
                                                .field("totalCards", &B::totalCards)
                                                .op("StartMatchButton", &B::StartMatchButton)
                                                .build();
    return info;
}

void MatchSelectionInventory::useStakeTable() {
    // Clearing first lets the function run again without appending the rows a second time.
    prize.clear();
    entryFee.clear();
    cards.clear();
    for (const StakeRow& row : stakeTable) {
        prize.push_back(row.prize);
        entryFee.push_back(row.entryFee);
        cards.push_back(row.cards);
    }
}

void MatchSelectionInventory::onCreate() {
    core::publishInstance(instance, this);
}

void MatchSelectionInventory::onDestroy() {
    core::retractInstance(instance, this);
}

void MatchSelectionInventory::onStart() {
    // Both are needed below: calling an empty std::function throws, and the parent is dereferenced
    // for each button.
    if (!buttonPrefab || !buttonParent) {
        platform::debugLog("error: MatchSelectionInventory has no button template or parent");
        return;
    }
    // A table shorter than buttonsCount builds the rows it has: a button past the table would
    // offer a stake nobody set.
    std::size_t rows = std::min({prize.size(), entryFee.size(), cards.size()});
    // The shortest array sets the limit, so index i is valid in all three. With the four rows of
    // stakeTable and buttonsCount at 27, count is 4 and the shortfall is logged; a count of zero
    // or less builds nothing.
    int count = std::min(buttonsCount, static_cast<int>(rows));
    if (count < buttonsCount)
        platform::debugLog("MatchSelectionInventory: " + std::to_string(rows) + " stake rows for " +
                           std::to_string(buttonsCount) + " buttons; building " + std::to_string(count));
    for (int i = 0; i < count; ++i) {
        MatchSelectionButton& button = buttonPrefab(*buttonParent);
        // Each label is optional, so a template may leave one out and still get its id and card
        // count.
        if (button.prizeValueText)
            button.prizeValueText->text = core::amountText(prize[i]);
        if (button.entryFeeValueText)
            button.entryFeeValueText->text = core::amountText(entryFee[i]);
        if (button.totalCardsValueText)
            button.totalCardsValueText->text = std::to_string(cards[i]);
        // This index is what the lobby receives on a press, so the row order of the arrays must
        // match what the lobby expects.
        button.buttonId = i;
        button.totalCards = cards[i];
        button.gameObject().setName(std::to_string(i));
    }
}

const platform::ClassInfo& MatchSelectionInventory::table() {
    using M = MatchSelectionInventory;
    // Built once, on the first call, and shared by every later one. buttonPrefab is not listed, so
    // it has to be set from code.
    static const platform::ClassInfo info = platform::Reflect<M>("MatchSelectionInventory")
                                                .staticField("instance", &M::instance)
                                                .field("prize", &M::prize)
                                                .field("entryFee", &M::entryFee)
                                                .field("cards", &M::cards)
                                                .field("buttonParent", &M::buttonParent)
                                                .field("buttonsCount", &M::buttonsCount)
                                                .build();
    return info;
}

} // namespace zarvello
