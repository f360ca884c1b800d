#pragma once
// The board side of the power-ups, shared by the single-player level (GameManager) and the duel
// board: the zoomed card views and their gauge, the hint colours of the target slots and the
// auto-fill. A board controller derives from this, fills the fields in its scene, and says through
// boardRunning()/boardVertical() which of its static flags apply.
//
// The effects act on the card on show (currentCard of cardInventoryScript's deck).

#include <array>
#include <vector>

#include "board/Arrangement.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"

namespace platform {
class Image;
}

namespace zarvello {

class CardsInventory;
struct card;

class PowerUpBoard : public platform::Component {
  public:
    // Anchors of the two layouts: entry 0 for the power-up bar, entry 1 for the cup tray.
    std::array<platform::GameObject*, 2> rightPosition{}, leftPosition{};
    platform::GameObject* powerUpButtonsRect = nullptr;
    platform::GameObject* cupsInventoryRect = nullptr;
    // Large card views for stacked and side-by-side cards (each with an Image).
    platform::GameObject* zoomPowerUpVerticalCard = nullptr;
    platform::GameObject* zoomPowerUpHorizontalCard = nullptr;
    float zoomCardTimer = 0;
    bool isZoomStarted = false;
    platform::Image* zoomCardSlider = nullptr; // a fill bar: zoom time left
    // The outline images of the row slots and of the column slots, in slot order.
    std::vector<platform::Image*> horizontalCardSlots, verticalCardSlots;
    // Over each slot of the row and of the column, in slot order: the badge of the cup the hint
    // asks for there (its shape, number and pips), so that the hint does not rest on colour alone.
    // Hidden until a hint and again at every deal.
    std::vector<platform::Image*> horizontalHintBadges, verticalHintBadges;
    platform::Color whiteColor, redColor, blueColor, greenColor, yellowColor, blackColor;
    // The five cups: entry k is the cup named k+1.
    std::vector<platform::GameObject*> cards;
    int currentCard = 0;
    CardsInventory* cardInventoryScript = nullptr;

    // Puts the power-up bar and the cup tray on the player's chosen side (PlayerInfo::cupsPosition:
    // 0 the left layout, otherwise the right one).
    void layoutBoard();
    void zoomCardPowerUp();
    void updateZoomCard();
    void revealCardHintPowerUp();
    void hideCardHintPowerUp();
    void autoFillCardPowerUp();
    // The zoom countdown, one frame of dt seconds.
    void zoomCountdown(float dt);

    // Whether the card on show can still be worked on: false once it is solved, until the next
    // deal (the deck then takes no drops and the auto-fill does nothing).
    bool cardOpen() const;
    // Whether the level or duel is being played (the public face of boardRunning()).
    bool isRunning() const { return boardRunning(); }
    // The card on show, or null when the deck is empty or the index is out of range.
    const card* shownCard() const;
    board::CupColors cupColors() const { return {redColor, blueColor, greenColor, yellowColor, blackColor}; }

  protected:
    PowerUpBoard() = default;
    // Whether the level or duel is being played (its isGameStarted flag).
    virtual bool boardRunning() const = 0;
    // The orientation of the card on show (its isVerticalCard flag).
    virtual bool boardVertical() const = 0;
    // The slot containers of the current orientation (the row or the column of target slots).
    virtual platform::GameObject* targetSlots(bool vertical) const = 0;

    // Adds the layout's anchors and the two objects it moves to a derived controller's table.
    template <class T> static platform::Reflect<T>& powerUpBoardLayoutFields(platform::Reflect<T>& r) {
        using Anchors = std::array<platform::GameObject*, 2>;
        return r.field("rightPosition", static_cast<Anchors T::*>(&PowerUpBoard::rightPosition))
            .field("leftPosition", static_cast<Anchors T::*>(&PowerUpBoard::leftPosition))
            .field("powerUpButtonsRect",
                   static_cast<platform::GameObject * T::*>(&PowerUpBoard::powerUpButtonsRect))
            .field("cupsInventoryRect",
                   static_cast<platform::GameObject * T::*>(&PowerUpBoard::cupsInventoryRect));
    }
    // Adds the fields and effects above to a derived controller's table.
    template <class T> static platform::Reflect<T>& powerUpBoardFields(platform::Reflect<T>& r) {
        return r
            .field("zoomPowerUpVerticalCard",
                   static_cast<platform::GameObject * T::*>(&PowerUpBoard::zoomPowerUpVerticalCard))
            .field("zoomPowerUpHorizontalCard",
                   static_cast<platform::GameObject * T::*>(&PowerUpBoard::zoomPowerUpHorizontalCard))
            .field("zoomCardTimer", static_cast<float T::*>(&PowerUpBoard::zoomCardTimer))
            .field("isZoomStarted", static_cast<bool T::*>(&PowerUpBoard::isZoomStarted))
            .field("zoomCardSlider", static_cast<platform::Image * T::*>(&PowerUpBoard::zoomCardSlider))
            .field("horizontalCardSlots",
                   static_cast<std::vector<platform::Image*> T::*>(&PowerUpBoard::horizontalCardSlots))
            .field("verticalCardSlots",
                   static_cast<std::vector<platform::Image*> T::*>(&PowerUpBoard::verticalCardSlots))
            .field("horizontalHintBadges",
                   static_cast<std::vector<platform::Image*> T::*>(&PowerUpBoard::horizontalHintBadges))
            .field("verticalHintBadges",
                   static_cast<std::vector<platform::Image*> T::*>(&PowerUpBoard::verticalHintBadges))
            .field("whiteColor", static_cast<platform::Color T::*>(&PowerUpBoard::whiteColor))
            .field("redColor", static_cast<platform::Color T::*>(&PowerUpBoard::redColor))
            .field("blueColor", static_cast<platform::Color T::*>(&PowerUpBoard::blueColor))
            .field("greenColor", static_cast<platform::Color T::*>(&PowerUpBoard::greenColor))
            .field("yellowColor", static_cast<platform::Color T::*>(&PowerUpBoard::yellowColor))
            .field("blackColor", static_cast<platform::Color T::*>(&PowerUpBoard::blackColor))
            .field("cards", static_cast<std::vector<platform::GameObject*> T::*>(&PowerUpBoard::cards))
            .field("currentCard", static_cast<int T::*>(&PowerUpBoard::currentCard))
            .field("cardInventoryScript",
                   static_cast<CardsInventory * T::*>(&PowerUpBoard::cardInventoryScript))
            .op("zoomCardPowerUp", static_cast<void (T::*)()>(&PowerUpBoard::zoomCardPowerUp))
            .op("updateZoomCard", static_cast<void (T::*)()>(&PowerUpBoard::updateZoomCard))
            .op("revealCardHintPowerUp", static_cast<void (T::*)()>(&PowerUpBoard::revealCardHintPowerUp))
            .op("hideCardHintPowerUp", static_cast<void (T::*)()>(&PowerUpBoard::hideCardHintPowerUp))
            .op("autoFillCardPowerUp", static_cast<void (T::*)()>(&PowerUpBoard::autoFillCardPowerUp));
    }

  private:
    void showZoomFor(const card& shown);
};

} // namespace zarvello
