/*
 * Takes one card at a time across the duel table: initializeCard opens the tray and shows the
 * picture and table of the card's orientation, BuzzerButton judges the arrangement, and
 * CardAchieved closes the tray and plays the win for either side. A correct press scores at once
 * against the bot, but against a human it only sends a claim through MultiplayerGameplayScript.
 * The static orientation chosen by the last initializeCard steers the later steps, so that call
 * has to come first. Delayed effects run as routines that look their object up again after the
 * wait. UpdateMultCoinsUI separately redraws the balances.
 */
#include "duel/MultiplayerGameManager.h"
#include "core/Amount.h"
#include "core/NullSafe.h"

#include "board/CardsInventory.h"
#include "core/Instance.h"
#include "core/PlayerInfo.h"
#include "core/Sounds.h"
#include "duel/MultiplayerBotScript.h"
#include "duel/MultiplayerChatMessaging.h"
#include "duel/MultiplayerGameplayScript.h"
#include "economy/EconomyEvents.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EventHub.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/Text.h"

namespace zarvello {

MultiplayerGameManager* MultiplayerGameManager::instance = nullptr;
bool MultiplayerGameManager::isVerticalCard = false;
bool MultiplayerGameManager::isGameStarted = false;

namespace {
using core::show;
} // namespace

void MultiplayerGameManager::onCreate() {
    CardsInventory::isMultPlayerMode = true;
    // Hands out the address and not the value, so a later change made by initializeCard is seen
    // through the pointer. The target is static and stays valid after this component is destroyed.
    multiplayerIsVerticalCard = &isVerticalCard;
    core::publishInstance(instance, this);
}

void MultiplayerGameManager::onStart() {
    layoutBoard();
}

void MultiplayerGameManager::onDestroy() {
    core::retractInstance(instance, this);
    // The single-player board reads its own orientation again once the duel is gone.
    CardsInventory::isMultPlayerMode = false;
}

void MultiplayerGameManager::update() {
    // isGameStarted turns true at the end of initializeCard, so the zoom's time does not run down
    // before a first card is on the table.
    if (isGameStarted && isZoomStarted)
        zoomCountdown(engine().time().deltaTime());
}

void MultiplayerGameManager::resetCards() {
    // Card i goes home to slot i, and the loop ends with the shorter list: 8 cards and 6 slots
    // move cards 0 to 5. A null on either side skips that pair only.
    for (std::size_t i = 0; i < cards.size() && i < cardParentSlot.size(); ++i)
        if (cards[i] && cardParentSlot[i])
            cards[i]->setParent(cardParentSlot[i]);
}

void MultiplayerGameManager::setColumnSpacing(platform::Vec2 spacing) {
    if (CupsOnTheTableVertical)
        if (auto* grid = CupsOnTheTableVertical->getComponent<platform::GridLayoutGroup>())
            grid->spacing = spacing;
}

void MultiplayerGameManager::playOn(platform::GameObject* object, const char* clip) {
    if (object)
        if (auto* animator = object->getComponent<platform::Animator>())
            animator->play(clip);
}

// Sends the cups home first, so the new card starts with none left on the table, then switches
// tray, orientation, pictures and zoom in that order.
void MultiplayerGameManager::initializeCard(int cardID) {
    resetCards();
    currentCard = cardID;
    const card* shown = shownCard();
    // An unknown id ends the call here. The cups are already home and currentCard already holds
    // the new id, but the tray, the orientation and the pictures stay as they were.
    ZV_FAIL_IF(!shown, , "MultiplayerGameManager: card " + std::to_string(cardID) + " is not in the deck");
    // Reopens the tray, which BuzzerButton or CardAchieved closed on the previous card.
    if (cardInventoryScript)
        cardInventoryScript->acceptsDrops = true;
    // Must be set before the choices below, and before anything asks boardVertical() or
    // targetSlots() about this card.
    isVerticalCard = shown->isVertical;
    platform::GameObject* picture = isVerticalCard ? verticalCard : horizontalCard;
    platform::GameObject* other = isVerticalCard ? horizontalCard : verticalCard;
    platform::GameObject* table = isVerticalCard ? CupsOnTheTableVertical : CupsOnTheTableHorizontal;
    platform::GameObject* otherTable = isVerticalCard ? CupsOnTheTableHorizontal : CupsOnTheTableVertical;
    // Undoes the -95 spacing that CardAchieved leaves on the vertical table after a local win;
    // otherwise the next vertical card would start with its rows drawn together.
    if (isVerticalCard)
        setColumnSpacing({0, 0});
    if (picture)
        if (auto* image = picture->getComponent<platform::Image>())
            image->sprite = shown->cardSprite;
    show(otherTable, false);
    show(table, true);
    if (table)
        for (auto* image : table->getComponentsInChildren<platform::Image>())
            image->setEnabled(true);
    show(other, false);
    // Hidden and shown again: the card's appearance starts over.
    show(picture, false);
    show(picture, true);
    // A zoom still running carries over to the new card, so it is updated once the new picture and
    // table are showing.
    if (isZoomStarted)
        updateZoomCard();
    hideCardHintPowerUp();
    isGameStarted = true;
}

// The arrangement is right when the tray's text equals the card's id exactly. A missing card, tray
// or text counts as wrong, so the buzzer then takes the invalidCombination path.
bool MultiplayerGameManager::checkCardStatus() const {
    const card* shown = shownCard();
    return shown && cardInventoryScript && cardInventoryScript->inventoryText &&
           cardInventoryScript->inventoryText->text == shown->id;
}

bool MultiplayerGameManager::botAnswersAfter(int count) {
    return count == 2 || count == 4 || count == 5 || count == 7 || count == 9;
}

void MultiplayerGameManager::BuzzerButton() {
    if (!checkCardStatus()) {
        invalidCombination();
        return;
    }
    auto* controller = MultiplayerGameplayScript::instance;
    if (!PlayerInfo::isBotModeActive) {
        // A human duel: the card is won only when the room has the claim first (DuelClaim.h); the
        // controller then plays it and scores it.
        if (cardInventoryScript)
            cardInventoryScript->acceptsDrops = false;
        // The outcome comes back later through the controller: a won claim goes on to be scored,
        // and one refused by the room's rules can reopen the card while it is still unclaimed.
        if (controller)
            controller->requestClaim();
        return;
    }
    counter += 1;
    MultiplayerBotScript::isPlayerTurnTimerStarted = false;
    MultiplayerBotScript::isPlayerPlayedCard = true;
    // From a fresh start, claims 2, 5 and 9 get a chat line and claims 4 and 7 an emote. Five
    // answers leave tempCheck flipped, so the next cycle of ten begins with an emote at claim 2.
    if (botAnswersAfter(counter)) {
        if (!tempCheck) {
            tempCheck = true;
            startRoutine(waitToSendChatMessage());
        } else {
            tempCheck = false;
            startRoutine(waitToSendEmote());
        }
    }
    // Wraps after the test above, so the tenth claim is tested as 10, gets no answer, and the next
    // one counts as 1.
    if (counter >= 10)
        counter = 0;
    CardAchieved(true);
    if (controller)
        controller->AddPlayerCard(1);
}

// Only a local win empties the tray's text and raises localPLayerCardCount. A remote win leaves
// the text alone but still closes the tray, so no more cups are accepted until initializeCard
// deals again.
void MultiplayerGameManager::CardAchieved(bool isLocalPlayerCard) {
    if (isLocalPlayerCard) {
        if (cardInventoryScript) {
            if (cardInventoryScript->inventoryText)
                cardInventoryScript->inventoryText->text.clear();
            cardInventoryScript->acceptsDrops = false;
        }
        if (isVerticalCard) {
            setColumnSpacing({0, -95});
            playOn(verticalCard, "VerticalCardAchievedMultLocalAnim");
        } else {
            playOn(horizontalCard, "HorizontalCardAchievedMultLocalAnim");
        }
        localPLayerCardCount += 1;
    } else {
        if (cardInventoryScript)
            cardInventoryScript->acceptsDrops = false;
        // Picture and clip are chosen by the same flag, so the clip plays on the animator of the
        // card that is showing.
        playOn(isVerticalCard ? verticalCard : horizontalCard, isVerticalCard
                                                                   ? "VerticalCardAchievedMultRemoteAnim"
                                                                   : "HorizontalCardAchievedMultRemoteAnim");
    }
    core::playSound([](SoundController& s) { s.playCoinHit(); });
}

// Feedback only: the cups, the tray and the scores are untouched, so the player can rearrange and
// press again.
void MultiplayerGameManager::invalidCombination() {
    platform::GameObject* target = isVerticalCard ? CupsOnTheTableVertical : CupsOnTheTableHorizontal;
    if (!target)
        return;
    // The tint is an object of its own over the table, so that each wrong press has its own and
    // loses it 1 s later whatever the other presses do. It lies just under the table's slots, the
    // size of the table: it reddens the table and not the cups, whose colours are the player's
    // cue (red over blue would read as purple).
    platform::GameObject* under = target->parent();
    if (!under)
        return;
    auto& tint = under->addChild("WrongTint");
    // Taking the table's own index moves the table up by one: with the table at 3, the tint gets 3
    // and the table becomes 4, drawn over it.
    tint.setSiblingIndex(target->siblingIndex());
    tint.rect = target->rect;
    // Keeps a layout group on the parent from giving the tint a cell of its own and shifting the
    // table.
    tint.addComponent<platform::LayoutElement>().ignoreLayout = true;
    auto& image = tint.addComponent<platform::Image>();
    image.color = platform::Color{1, 0, 0, 0.3f};
    image.raycastTarget = false;
    playOn(target, isVerticalCard ? "ShakeAnimationVertical" : "ShakeAnimationHorizontal");
    startRoutine(DisableComponent(&tint));
}

// The Ref is held by value across the wait. If the tint has gone by then, for instance with its
// scene, get() gives null and nothing is destroyed twice.
platform::Routine MultiplayerGameManager::DisableComponent(platform::Ref<platform::GameObject> tint) {
    co_await platform::WaitSeconds{tintSeconds};
    if (auto* object = tint.get())
        object->destroy();
}

// The chat is looked up after the wait, since it may have gone in the meantime. An empty list ends
// the routine before an index is drawn from it.
platform::Routine MultiplayerGameManager::waitToSendChatMessage() {
    co_await platform::WaitSeconds{botAnswerDelay};
    auto* chat = MultiplayerChatMessaging::instance;
    if (!chat || chat->inGameMessage.empty())
        co_return;
    int entry = chat->inGameMessage[static_cast<std::size_t>(
        engine().random().range(0, static_cast<int>(chat->inGameMessage.size())))];
    platform::debugLog("Chat message id is: " + std::to_string(entry));
    // What is sent is the id stored in the list, not the random position it was found at.
    chat->chatMessageBot(entry);
}

platform::Routine MultiplayerGameManager::waitToSendEmote() {
    co_await platform::WaitSeconds{botAnswerDelay};
    auto* chat = MultiplayerChatMessaging::instance;
    if (!chat || chat->inGameEmotes.empty())
        co_return;
    int entry = chat->inGameEmotes[static_cast<std::size_t>(
        engine().random().range(0, static_cast<int>(chat->inGameEmotes.size())))];
    platform::debugLog("Chat message id is: " + std::to_string(entry));
    chat->emoteMessageBot(entry);
}

// Built once, on the first call, and shared by every instance. The quoted names are what by-name
// users look up, so renaming a member leaves them working only while its string stays the same.
const platform::ClassInfo& MultiplayerGameManager::table() {
    static const platform::ClassInfo info = [] {
        platform::Reflect<MultiplayerGameManager> r("MultiplayerGameManager");
        powerUpBoardLayoutFields(r)
            .field("verticalCard", &MultiplayerGameManager::verticalCard)
            .field("horizontalCard", &MultiplayerGameManager::horizontalCard)
            .field("CupsOnTheTableVertical", &MultiplayerGameManager::CupsOnTheTableVertical)
            .field("CupsOnTheTableHorizontal", &MultiplayerGameManager::CupsOnTheTableHorizontal)
            .field("cardParentSlot", &MultiplayerGameManager::cardParentSlot)
            .staticField("instance", &MultiplayerGameManager::instance)
            .staticField("isVerticalCard", &MultiplayerGameManager::isVerticalCard)
            .staticField("isGameStarted", &MultiplayerGameManager::isGameStarted)
            .field("localPLayerCardCount", &MultiplayerGameManager::localPLayerCardCount)
            .field("counter", &MultiplayerGameManager::counter)
            .field("tempCheck", &MultiplayerGameManager::tempCheck)
            .op("BuzzerButton", &MultiplayerGameManager::BuzzerButton)
            .op("checkCardStatus", &MultiplayerGameManager::checkCardStatus)
            .op("CardAchieved", &MultiplayerGameManager::CardAchieved)
            .op("invalidCombination", &MultiplayerGameManager::invalidCombination)
            .op("initializeCard", &MultiplayerGameManager::initializeCard)
            .op("resetCards", &MultiplayerGameManager::resetCards);
        powerUpBoardFields(r);
        return r.build();
    }();
    return info;
}

// Events report later changes only, so the current balances are drawn here too. Subscribing first
// leaves no gap in which a change could be missed.
void UpdateMultCoinsUI::onEnable() {
    m_onChanged = engine().events().subscribe(*this, &UpdateMultCoinsUI::onBalancesChanged);
    refresh();
}

void UpdateMultCoinsUI::onDisable() {
    m_onChanged.disconnect();
}

// Reads the totals from PlayerInfo and not from the event, so it gives the same result whether
// called by onEnable, by an event or by name.
void UpdateMultCoinsUI::refresh() {
    if (coinsText)
        coinsText->text = core::amountText(PlayerInfo::coins);
    if (diamondsText)
        diamondsText->text = core::amountText(PlayerInfo::gems);
}

const platform::ClassInfo& UpdateMultCoinsUI::reflection() const {
    static const platform::ClassInfo info = platform::Reflect<UpdateMultCoinsUI>("UpdateMultCoinsUI")
                                                .field("coinsText", &UpdateMultCoinsUI::coinsText)
                                                .field("diamondsText", &UpdateMultCoinsUI::diamondsText)
                                                .op("refresh", &UpdateMultCoinsUI::refresh)
                                                .build();
    return info;
}

} // namespace zarvello
