// The level play of GameManager: board layout, dealing, the per-frame step with the clock and the
// back key, the end of the level and the end controls.
#include "board/GameManager.h"
#include "core/NullSafe.h"

#include <cmath>

#include "board/CardsInventory.h"
#include "board/LevelRules.h"
#include "board/LevelSelection.h"
#include "core/GameEvents.h"
#include "core/Instance.h"
#include "core/PlayerInfo.h"
#include "core/ProductInfo.h"
#include "core/Sounds.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace zarvello {

// Runs one level from the first deal to the end screen. onStart lays out the board and
// initializeLevel deals a card; update then compares the deck's inventory text with the shown
// card's id each frame, and acceptMatch leads through waitForOneSecond to the next deal or through
// waitForAnimation to OnLevelEnd. tickClock reaches the same end when time runs out. isGameStarted
// gates this: while it is false, update only refreshes the result texts. Being static, it outlives
// the instance, so onDestroy clears it.
GameManager* GameManager::instance = nullptr;
bool GameManager::isVerticalCard = false;
bool GameManager::isGameStarted = false;

namespace {
void activate(platform::GameObject* object, bool on = true) {
    if (object)
        object->setActive(on);
}
using core::setText;
// Slot outlines reappear at every deal: every image below the table.
void enableImagesBelow(platform::GameObject& table) {
    for (auto* image : table.getComponentsInChildren<platform::Image>())
        image->setEnabled(true);
}
} // namespace

void GameManager::onCreate() {
    core::playSound([](SoundController& s) { s.changeMusicType(false); });
}

void GameManager::onStart() {
    core::publishInstance(instance, this);
    layoutBoard();
    initializeLevel();
}

void GameManager::onDestroy() {
    core::retractInstance(instance, this);
    isGameStarted = false;
}

void GameManager::returnCupsHome() {
    // Slot i takes back cup i; the loop stops at the shorter list, and a null on either side
    // leaves that pair alone.
    for (std::size_t i = 0; i < cards.size() && i < cardParentSlot.size(); ++i)
        if (cards[i] && cardParentSlot[i])
            cards[i]->setParent(cardParentSlot[i]);
}

// Nothing here keeps the previous card from being drawn again. Without a deck the size counts as
// 0, and showCard tests for the missing card.
void GameManager::dealCard() {
    int deckSize =
        cardInventoryScript ? static_cast<int>(cardInventoryScript->cardsInventoryItems.size()) : 0;
    currentCard = engine().random().range(0, deckSize);
}

void GameManager::setColumnSpacing(platform::Vec2 spacing) {
    if (CupsOnTheTableVertical)
        if (auto* grid = CupsOnTheTableVertical->getComponent<platform::GridLayoutGroup>())
            grid->spacing = spacing;
}

// Puts the card on show on its picture and table. A deal after the first also resets the column,
// brings the slot outlines back and restarts the card's appearance.
void GameManager::showCard(bool resetTable) {
    const card* shown = shownCard();
    ZV_FAIL_IF(!shown, , "GameManager has no card to show (empty deck?)");
    isVerticalCard = shown->isVertical;
    platform::GameObject* picture = isVerticalCard ? verticalCard : horizontalCard;
    platform::GameObject* table = isVerticalCard ? CupsOnTheTableVertical : CupsOnTheTableHorizontal;
    if (resetTable && isVerticalCard)
        setColumnSpacing({0, 0});
    if (picture)
        if (auto* image = picture->getComponent<platform::Image>())
            image->sprite = shown->cardSprite;
    activate(table);
    activate(picture);
    if (resetTable) {
        if (table)
            enableImagesBelow(*table);
        if (picture) {
            picture->setActive(false);
            picture->setActive(true);
        }
    }
}

void GameManager::initializeLevel() {
    engine().events().publish(BannerWanted{.isShown = true});
    returnCupsHome();
    if (cardInventoryScript)
        cardInventoryScript->acceptsDrops = true;
    dealCard();
    showCard(false);
    levelTarget = board::LevelRules::cardsToMatch(PlayerInfo::currentLevel, PlayerInfo::levelTargetIncrement);
    // timer keeps the fractions while timeLeft holds whole seconds. At level 3 with an increment
    // of 20, both begin at 60 and the opening text is "60S".
    timer = timeLeft = board::LevelRules::timeLimit(PlayerInfo::currentLevel, PlayerInfo::levelTimeIncrement);
    setText(levelTimerText, board::LevelRules::openingTimerText(static_cast<int>(timeLeft)));
    setText(levelTargetText, board::LevelRules::targetText(cardCount, levelTarget));
    setText(levelNumberText, board::LevelRules::levelText(PlayerInfo::currentLevel));
    // Set once target, clock and texts are ready, because update starts matching and counting as
    // soon as it is true.
    isGameStarted = true;
    engine().events().publish(LevelStarted{PlayerInfo::currentLevel});
}

void GameManager::initializeCard() {
    returnCupsHome();
    if (cardInventoryScript)
        cardInventoryScript->acceptsDrops = true;
    dealCard();
    showCard(true);
    if (isZoomStarted)
        updateZoomCard();
    hideCardHintPowerUp();
    isGameStarted = true;
}

void GameManager::acceptMatch() {
    // Empties the text that update compares with the card's id. Left in place, it would match
    // again on the next frame and count the same card repeatedly while the next deal is pending.
    cardInventoryScript->inventoryText->text.clear();
    cardInventoryScript->acceptsDrops = false; // until the next deal
    if (isVerticalCard) {
        // The negative spacing draws the column's slots together; showCard(true) sets it back to 0
        // at the next vertical deal.
        setColumnSpacing({0, -95});
        if (auto* animator = verticalCard ? verticalCard->getComponent<platform::Animator>() : nullptr)
            animator->play("VerticalCardAchievedAnim");
    } else if (auto* animator =
                   horizontalCard ? horizontalCard->getComponent<platform::Animator>() : nullptr) {
        animator->play("HorizontalCardAchievedAnim");
    }
    core::playSound([](SoundController& s) { s.playCoinHit(); });
    ++cardCount;
    setText(levelTargetText, board::LevelRules::targetText(cardCount, levelTarget));
    // Exact float comparison works because the target is a whole number converted from int and
    // cardCount grows by one. With a target of 3, two matches lead to new deals and the third ends
    // the level.
    if (static_cast<float>(cardCount) != levelTarget) {
        startRoutine(waitForOneSecond());
    } else {
        isGameStarted = false;
        startRoutine(waitForAnimation());
    }
}

void GameManager::tickClock(float dt) {
    timer -= dt;
    levelTimeCounter += dt;
    // Rounding down makes 9.4 s read as 9, which is red, and 0.6 s read as 0, which is white
    // again. The value turns negative only once timer drops below 0, so "0s" stays up for the last
    // second.
    timeLeft = std::floor(timer);
    int whole = static_cast<int>(timeLeft);
    bool red = board::LevelRules::timerIsRed(whole);
    if (levelTimerText)
        levelTimerText->color = red ? lowTimeColor : platform::colors::white;
    // The flag lets one countdown run at a time; without it each red frame would start another.
    if (red && !isCounterActive) {
        isCounterActive = true;
        startRoutine(timerCountDown());
    }
    // A level whose last card was matched this frame has already ended: it cannot also time out.
    if (timeLeft < 0) {
        if (isGameStarted) {
            isGameStarted = false;
            startRoutine(waitForAnimation());
        }
        // Leaving here keeps "-1s" off the timer.
        return;
    }
    setText(levelTimerText, board::LevelRules::timerText(whole));
}

void GameManager::update() {
    if (!isGameStarted) {
        refreshResultTexts();
        return;
    }
    const card* shown = shownCard();
    if (shown && cardInventoryScript->inventoryText && cardInventoryScript->inventoryText->text == shown->id)
        acceptMatch();
    if (engine().input().backKeyDown()) {
        // The time scale decides which way the key toggles. pauseGameButton changes the scale but
        // not isGamePaused, so the flag that holds tickClock back is set here.
        if (engine().time().timeScale() == 1.0f) {
            isGamePaused = true;
            pauseGameButton();
        } else {
            resumeGameButton();
            isGamePaused = false;
        }
    }
    float dt = engine().time().deltaTime();
    if (!isGamePaused)
        tickClock(dt);
    zoomCountdown(dt);
}

platform::Routine GameManager::waitForOneSecond() {
    // The wait is 1.3 s, whatever the name says. Drops stay refused until initializeCard allows
    // them again.
    co_await platform::WaitSeconds{1.3};
    initializeCard();
}

platform::Routine GameManager::waitForAnimation() {
    co_await platform::WaitSeconds{1.0};
    OnLevelEnd();
}

platform::Routine GameManager::timerCountDown() {
    // The fallback when there is no sound controller or no clip. Otherwise the wait lasts as long
    // as the clip, after which tickClock can start the next countdown if the clock is still red.
    double length = 1.0;
    if (SoundController::Static) {
        SoundController::Static->PlayTimeCountDownSound();
        if (SoundController::Static->timeCountDownSound)
            length = SoundController::Static->timeCountDownSound->length();
    }
    co_await platform::WaitSeconds{length};
    isCounterActive = false;
}

void GameManager::OnLevelEnd() {
    activate(inGameUiScreen, false);
    bool failed = levelTarget > static_cast<float>(cardCount);
    activate(failed ? levelCompletedScreen : levelFailedScreen, false);
    activate(failed ? levelFailedScreen : levelCompletedScreen, true);
    activate(playerProfile, true);
    if (failed)
        core::playSound([](SoundController& s) { s.playLevelFailedSound(); });
    else
        core::playSound([](SoundController& s) { s.playLevelCompletedSound(); });
    // Must come before the event, because it computes the starsToShow that LevelEnded carries.
    starsDisplay();
    engine().events().publish(
        LevelEnded{PlayerInfo::currentLevel, cardCount, static_cast<int>(levelTarget), starsToShow});
}

void GameManager::pauseGameButton() {
    core::clickSound();
    activate(pauseScreen);
    activate(playerProfile);
    engine().events().publish(SkippableVideoWanted{});
    engine().time().setTimeScale(pausedTimeScale);
    engine().events().publish(LevelPaused{PlayerInfo::currentLevel});
}

void GameManager::resumeGameButton() {
    engine().time().setTimeScale(1);
    isGamePaused = false;
    core::clickSound();
    activate(playerProfile, false);
    activate(pauseScreen, false);
    engine().events().publish(LevelResumed{PlayerInfo::currentLevel});
}

bool GameManager::nextLevelOpen() {
    // Level N + 1 has the zero-based index N.
    return LevelButtonScript::isUnlocked(PlayerInfo::currentLevel);
}

// Raises currentLevel before the load, since initializeLevel derives the new target and time from
// it. The time scale needs no reset here: calculateTotalCards put it back to 1 when the level
// ended.
void GameManager::nextLevelButton() {
    if (!nextLevelOpen()) {
        platform::debugLog("next level " + std::to_string(PlayerInfo::currentLevel + 1) + " is locked");
        return;
    }
    core::clickSound();
    core::clickSound();
    PlayerInfo::currentLevel += 1;
    engine().scenes().load(ProductInfo::SinglePlayer);
}

void GameManager::replayButton() {
    // A level left while paused would otherwise carry pausedTimeScale into the reloaded scene.
    engine().time().setTimeScale(1);
    core::clickSound();
    core::clickSound();
    engine().scenes().load(ProductInfo::SinglePlayer);
}

void GameManager::mainMenuButton() {
    engine().time().setTimeScale(1);
    core::clickSound();
    engine().events().publish(BannerWanted{.isShown = false});
    engine().scenes().load(ProductInfo::MainMenu);
}

void GameManager::testGameButton() {
    // Lifting the count to the target makes OnLevelEnd take the completed branch; the stars still
    // depend on the time used.
    cardCount = static_cast<int>(levelTarget);
    OnLevelEnd();
}

} // namespace zarvello
