/*
 * Carries out the power-up effects on the card on show: the zoomed view with its countdown, the
 * hint colours and badges, and the auto-fill. The effects find their card through shownCard() and
 * do nothing when it returns null; those started by a button also need boardRunning(). A zoom
 * spans many frames: zoomCardPowerUp() starts it, and zoomCountdown() must then be called every
 * frame to run the gauge and close the view. A hint stays until hideCardHintPowerUp() clears it.
 */
#include "board/PowerUpBoard.h"

#include "board/Arrangement.h"
#include "board/Card.h"
#include "board/CardsInventory.h"
#include "core/PlayerInfo.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace zarvello {

void PowerUpBoard::layoutBoard() {
    bool right = PlayerInfo::cupsPosition != 0;
    platform::debugLog(right ? "Right Position" : "Left Position");
    auto& anchors = right ? rightPosition : leftPosition;
    // The bar and the tray are handled separately, and each one stays where it is when it or its
    // anchor is missing.
    if (powerUpButtonsRect && anchors[0])
        powerUpButtonsRect->setPosition(anchors[0]->position());
    if (cupsInventoryRect && anchors[1])
        cupsInventoryRect->setPosition(anchors[1]->position());
}

namespace {
void setShown(platform::GameObject* object, bool shown) {
    if (object)
        object->setActive(shown);
}
} // namespace

const card* PowerUpBoard::shownCard() const {
    if (!cardInventoryScript)
        return nullptr;
    auto& deck = cardInventoryScript->cardsInventoryItems;
    if (currentCard < 0 || currentCard >= static_cast<int>(deck.size()))
        return nullptr;
    // Points into the deck itself, not at a copy, so use it at once and do not keep it across a
    // change of the deck.
    return &deck[static_cast<std::size_t>(currentCard)];
}

bool PowerUpBoard::cardOpen() const {
    // With no deck attached the card counts as open; the auto-fill still stops then, because
    // shownCard() is null.
    return !cardInventoryScript || cardInventoryScript->acceptsDrops;
}

void PowerUpBoard::showZoomFor(const card& shown) {
    platform::GameObject* view = shown.isVertical ? zoomPowerUpVerticalCard : zoomPowerUpHorizontalCard;
    platform::GameObject* other = shown.isVertical ? zoomPowerUpHorizontalCard : zoomPowerUpVerticalCard;
    if (view)
        if (auto* picture = view->getComponent<platform::Image>())
            picture->sprite = shown.cardSprite;
    setShown(view, true);
    setShown(other, false);
}

void PowerUpBoard::zoomCardPowerUp() {
    const card* shown = shownCard();
    if (!boardRunning() || !shown)
        return;
    showZoomFor(*shown);
    isZoomStarted = true;
    // A new zoom sets the full duration and does not add to time left over from an earlier one.
    zoomCardTimer = static_cast<float>(PlayerInfo::zoomPowerUpDuration);
}

void PowerUpBoard::updateZoomCard() {
    // Swaps view and picture without touching zoomCardTimer, so a zoom that spans a change of card
    // keeps its remaining time. isZoomStarted is not looked at here; that is left to the caller.
    if (const card* shown = shownCard())
        showZoomFor(*shown);
}

void PowerUpBoard::zoomCountdown(float dt) {
    if (!isZoomStarted)
        return;
    if (zoomCardSlider && !zoomCardSlider->enabled())
        zoomCardSlider->setEnabled(true);
    zoomCardTimer -= dt;
    if (zoomCardTimer <= 0) {
        isZoomStarted = false;
        setShown(zoomPowerUpVerticalCard, false);
        setShown(zoomPowerUpHorizontalCard, false);
        if (zoomCardSlider)
            zoomCardSlider->setEnabled(false);
        // Put back to 0 before the gauge is written below, so the last frame's overshoot does not
        // give a negative fill.
        zoomCardTimer = 0;
    }
    // The fill is the share of time left: 4 s of 10 s gives 0.4. The test on the duration also
    // prevents a division by zero.
    if (zoomCardSlider && PlayerInfo::zoomPowerUpDuration > 0)
        zoomCardSlider->setFillAmount(zoomCardTimer / static_cast<float>(PlayerInfo::zoomPowerUpDuration));
}

void PowerUpBoard::revealCardHintPowerUp() {
    const card* shown = shownCard();
    if (!boardRunning() || !shown)
        return;
    auto& slotImages = shown->isVertical ? verticalCardSlots : horizontalCardSlots;
    auto& badges = shown->isVertical ? verticalHintBadges : horizontalHintBadges;
    board::CupColors colours = cupColors();
    for (std::size_t i = 0; i < shown->id.size(); ++i) {
        auto colour = colours.of(shown->id[i]);
        if (!colour)
            continue; // not a cup: the slot is left as it is
        // Slots and badges are separate lists that may be shorter than the id or hold nulls, so
        // each is checked by itself.
        if (i < slotImages.size() && slotImages[i])
            slotImages[i]->color = *colour;
        if (i < badges.size() && badges[i]) {
            // The character is appended to the prefix, so '3' asks for the sprite "badge3".
            badges[i]->setSpriteByName(std::string("badge") + shown->id[i]);
            badges[i]->setEnabled(true);
        }
    }
}

void PowerUpBoard::hideCardHintPowerUp() {
    // Both arrays share the index; the column sets the length.
    for (std::size_t i = 0; i < verticalCardSlots.size(); ++i) {
        if (verticalCardSlots[i])
            verticalCardSlots[i]->color = whiteColor;
        if (i < horizontalCardSlots.size() && horizontalCardSlots[i])
            horizontalCardSlots[i]->color = whiteColor;
    }
    // Badges of both orientations are hidden, so the caller need not know which one the hint used.
    for (auto* badges : {&horizontalHintBadges, &verticalHintBadges})
        for (auto* badge : *badges)
            if (badge)
                badge->setEnabled(false);
}

void PowerUpBoard::autoFillCardPowerUp() {
    const card* shown = shownCard();
    if (!boardRunning() || !shown || !cardOpen())
        return;
    platform::GameObject* container = targetSlots(boardVertical());
    if (!container)
        return;
    // Stops at the shorter of the two: an id of five characters with three slots fills three.
    for (std::size_t i = 0; i < shown->id.size() && i < container->childCount(); ++i) {
        platform::GameObject& slot = *container->child(i);
        int cup = board::cupIndexOf(shown->id[i]);
        // A character that matches no cup moves nothing, yet the outline of its slot is still
        // switched off below.
        if (cup >= 0 && cup < static_cast<int>(cards.size()) && cards[static_cast<std::size_t>(cup)])
            cards[static_cast<std::size_t>(cup)]->setParent(&slot);
        if (auto* outline = slot.getComponent<platform::Image>())
            outline->setEnabled(false);
    }
    // Takes the card's whole id in one go, whatever number of slots the loop filled.
    if (cardInventoryScript && cardInventoryScript->inventoryText)
        cardInventoryScript->inventoryText->text = shown->id;
}

} // namespace zarvello
