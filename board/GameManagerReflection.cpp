// GameManager's table: the fields the scene fills, its run-time state, and the operations that
// buttons, tweens and the driver call by name.
#include "board/CardsInventory.h"
#include "board/GameManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace zarvello {

// Binds text names to GameManager's members, so that code holding only a string can read a field
// or call an operation. The results code depends on this: its tweens name "onUpdateCountCards",
// "onUpdateCountTime", "onUpdateCountPlayerLevelCards" and "playCountingSound" as strings, and
// those operations are registered here. The table is built on the first call and shared by later
// ones, and reflection() hands out the same object for an instance. A string is not checked
// against its member by the compiler, so renaming one means changing the entry and its users
// together.
const platform::ClassInfo& GameManager::table() {
    // The lambda runs once, when control first reaches this line, and C++ makes that
    // initialization thread-safe. Building on demand also avoids depending on the order in which
    // statics of different source files are initialized.
    static const platform::ClassInfo info = [] {
        platform::Reflect<GameManager> r("GameManager");
        // The layout fields of the base board go in first, and the chain then continues on the
        // same builder with the scene references, the run-time state and the operations. The three
        // class-wide values use staticField and nextLevelOpen uses staticOp, since they belong to
        // no instance. The coroutines, such as waitForOneSecond and activeStars, have no entry:
        // they are started from code with startRoutine, not by name.
        powerUpBoardLayoutFields(r)
            .field("verticalCard", &GameManager::verticalCard)
            .field("horizontalCard", &GameManager::horizontalCard)
            .field("CupsOnTheTableHorizontal", &GameManager::CupsOnTheTableHorizontal)
            .field("CupsOnTheTableVertical", &GameManager::CupsOnTheTableVertical)
            .field("levelNumberText", &GameManager::levelNumberText)
            .field("levelTargetText", &GameManager::levelTargetText)
            .field("levelTimerText", &GameManager::levelTimerText)
            .field("cardParentSlot", &GameManager::cardParentSlot)
            .field("inGameUiScreen", &GameManager::inGameUiScreen)
            .field("pauseScreen", &GameManager::pauseScreen)
            .field("playerProfile", &GameManager::playerProfile)
            .field("levelCompletedScreen", &GameManager::levelCompletedScreen)
            .field("levelFailedScreen", &GameManager::levelFailedScreen)
            .field("stars", &GameManager::stars)
            .field("levelCompletedUiButtons", &GameManager::levelCompletedUiButtons)
            .field("levelCompletedCardsCount", &GameManager::levelCompletedCardsCount)
            .field("levelCompletedTimeCount", &GameManager::levelCompletedTimeCount)
            .field("levelFailedCardsCount", &GameManager::levelFailedCardsCount)
            .field("levelFailedTimeCount", &GameManager::levelFailedTimeCount)
            .field("playerCurrentProgressText", &GameManager::playerCurrentProgressText)
            .field("progressSlider", &GameManager::progressSlider)
            .field("progressCardAnimationObject", &GameManager::progressCardAnimationObject)
            .staticField("instance", &GameManager::instance)
            .staticField("isVerticalCard", &GameManager::isVerticalCard)
            .staticField("isGameStarted", &GameManager::isGameStarted)
            .field("isGamePaused", &GameManager::isGamePaused)
            .field("timer", &GameManager::timer)
            .field("timeLeft", &GameManager::timeLeft)
            .field("levelTimeCounter", &GameManager::levelTimeCounter)
            .field("levelTarget", &GameManager::levelTarget)
            .field("cardCount", &GameManager::cardCount)
            .field("isCounterActive", &GameManager::isCounterActive)
            .field("additionalTime", &GameManager::additionalTime)
            .field("starcount", &GameManager::starcount)
            .field("starsToShow", &GameManager::starsToShow)
            .field("cardsToDisplay", &GameManager::cardsToDisplay)
            .field("timeToDisplay", &GameManager::timeToDisplay)
            .field("progressCardsToDisplay", &GameManager::progressCardsToDisplay)
            .field("currValue", &GameManager::currValue)
            .field("prevValue", &GameManager::prevValue)
            .op("initializeLevel", &GameManager::initializeLevel)
            .op("initializeCard", &GameManager::initializeCard)
            .op("OnLevelEnd", &GameManager::OnLevelEnd)
            .op("pauseGameButton", &GameManager::pauseGameButton)
            .op("resumeGameButton", &GameManager::resumeGameButton)
            .op("nextLevelButton", &GameManager::nextLevelButton)
            .op("replayButton", &GameManager::replayButton)
            .op("mainMenuButton", &GameManager::mainMenuButton)
            .op("testGameButton", &GameManager::testGameButton)
            .staticOp("nextLevelOpen", &GameManager::nextLevelOpen)
            .op("starsDisplay", &GameManager::starsDisplay)
            .op("UnLockNextLevel", &GameManager::UnLockNextLevel)
            .op("UpdateLevel", &GameManager::UpdateLevel)
            .op("showStars", &GameManager::showStars)
            .op("calculateTotalCards", &GameManager::calculateTotalCards)
            .op("onUpdateCountCards", &GameManager::onUpdateCountCards)
            .op("onUpdateCountTime", &GameManager::onUpdateCountTime)
            .op("onUpdateCountPlayerLevelCards", &GameManager::onUpdateCountPlayerLevelCards)
            .op("playCountingSound", &GameManager::playCountingSound)
            .op("updateUISLider", &GameManager::updateUISLider)
            .op("playCashSound", &GameManager::playCashSound);
        // Adds to the same builder r, so it has to come before build() turns the collected entries
        // into the finished table.
        powerUpBoardFields(r);
        return r.build();
    }();
    // Returning a reference is sound because a function-local static lives until the program ends;
    // callers can keep it without owning it.
    return info;
}

} // namespace zarvello
