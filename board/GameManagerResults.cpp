// The results of GameManager: stars from the share of time used, unlocking and best stars, the
// counters of the result screens, player-level progress, and the end controls.
//
// Timeline with S stars, t = 0 at OnLevelEnd: stars at 0.5 s each; card and time counters from
// S to S + 2; progress counter from S + 3 to S + 4 (only with matched cards); then the end controls.
#include <string>

#include "board/GameManager.h"
#include "board/LevelRules.h"
#include "core/GameEvents.h"
#include "core/PlayerInfo.h"
#include "core/Sounds.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace zarvello {

// Turns a finished level's time and card count into stars, saved progress and animated counters.
// OnLevelEnd enters through starsDisplay, which records the result, starts the star chain and
// calls calculateTotalCards. The tweens started there write cardsToDisplay and timeToDisplay,
// which refreshResultTexts copies into the texts each frame. enableUiButtons then counts the cards
// into the player level, and enableUI waits for that count before showing the end controls.
float GameManager::availableTime() const {
    return additionalTime +
           board::LevelRules::timeLimit(PlayerInfo::currentLevel, PlayerInfo::levelTimeIncrement);
}

void GameManager::starsDisplay() {
    // activeStars uses starcount as the index of the next star, so it has to start from 0 before
    // showStars runs.
    starcount = 0;
    float total = availableTime();
    platform::debugLog("Total Time: " + board::formatNumber(total) +
                       " Time Consumed: " + board::formatNumber(levelTimeCounter / total));
    // For example, 45 s used of 60 is 75 per cent, which gives 2 stars.
    starsToShow = board::LevelRules::starsFor(board::LevelRules::percentUsed(levelTimeCounter, total));
    // Without stars the next level is not unlocked.
    if (starsToShow == 0) {
        UpdateLevel(0);
    } else {
        UnLockNextLevel();
        UpdateLevel(starsToShow);
        showStars(starsToShow);
    }
    calculateTotalCards(static_cast<float>(starsToShow));
}

void GameManager::UnLockNextLevel() {
    // Entry currentLevel is the next level's flag; past the last flag there is nothing to unlock.
    int next = PlayerInfo::currentLevel;
    if (next < 0 || next >= PlayerInfo::unlockedLevelCount)
        return;
    PlayerInfo::unlockedLevels[static_cast<std::size_t>(next)] = 1;
    PlayerInfo::SaveValues();
    platform::Prefs* prefs = PlayerInfo::prefs();
    if (!prefs)
        return;
    // The key takes a zero-based index: after level 3, next is 3 and "Level 3" belongs to level 4.
    // The default of -1 tells a missing key from a stored 0, so stars already earned there survive
    // a replay of this level.
    std::string key = levelKey(next);
    if (prefs->getInt(key, -1) == -1)
        prefs->setInt(key, 0);
}

// Keeps the best result: with 2 stars stored, a run with 1 changes nothing and a run with 3
// replaces it. A missing key reads as 0.
void GameManager::UpdateLevel(int StarCount) {
    platform::Prefs* prefs = PlayerInfo::prefs();
    if (!prefs)
        return;
    std::string key = levelKey(PlayerInfo::currentLevel - 1);
    if (prefs->getInt(key, 0) < StarCount)
        prefs->setInt(key, StarCount);
}

void GameManager::showStars(int star) {
    platform::debugLog("show stars:" + std::to_string(star));
    if (starcount < star)
        startRoutine(activeStars());
}

// Shows one star per run and starts itself again until starsToShow is reached. starcount advances
// even when the star object is missing, so the chain still ends.
platform::Routine GameManager::activeStars() {
    co_await platform::WaitSeconds{0.5};
    core::playSound([](SoundController& s) { s.playStarsSound(); });
    if (starcount >= 0 && starcount < static_cast<int>(stars.size()) &&
        stars[static_cast<std::size_t>(starcount)])
        stars[static_cast<std::size_t>(starcount)]->setActive(true);
    ++starcount;
    if (starcount < starsToShow)
        startRoutine(activeStars());
}

void GameManager::calculateTotalCards(float waitTime) {
    engine().time().setTimeScale(1);
    auto& tweens = engine().tweens();
    tweens.value(*this, 0, static_cast<float>(cardCount), 2)
        .setDelay(waitTime)
        .setOnUpdate("onUpdateCountCards")
        .setOnStart("playCountingSound");
    tweens.value(*this, 0, levelTimeCounter, 2)
        .setDelay(waitTime)
        .setOnUpdate("onUpdateCountTime")
        .setOnStart("playCountingSound");
    // The two counters start after waitTime and run for 2 s, so with 2 stars this routine goes on
    // at 4 s, just as they finish.
    startRoutine(enableUiButtons(waitTime + 2));
    // Added for failed levels as well, since OnLevelEnd calls starsDisplay in both cases.
    PlayerInfo::playerCardsCollected += cardCount;
    PlayerInfo::SaveValues();
}

platform::Routine GameManager::enableUiButtons(float waitTime) {
    co_await platform::WaitSeconds{waitTime};
    // With no matched cards no tween starts. progressCardsToDisplay is then still 0 and equals
    // cardCount, so enableUI passes its loop at once.
    if (cardCount > 0) {
        if (progressCardAnimationObject)
            progressCardAnimationObject->setActive(true);
        engine()
            .tweens()
            .value(*this, 0, static_cast<float>(cardCount), 1)
            .setDelay(1)
            .setOnUpdate("onUpdateCountPlayerLevelCards")
            .setOnStart("playCountingSound");
    }
    startRoutine(enableUI());
}

platform::Routine GameManager::enableUI() {
    // Relies on the tween's last update delivering exactly cardCount; until then the controls stay
    // hidden.
    while (progressCardsToDisplay != cardCount)
        co_await platform::NextFrame{};
    // The mark is there while the progress is counted, and goes with the count.
    if (progressCardAnimationObject)
        progressCardAnimationObject->setActive(false);
    engine().events().publish(SkippableVideoWanted{});
    for (auto* control : levelCompletedUiButtons)
        if (control)
            control->setActive(true);
}

void GameManager::onUpdateCountCards(int value) {
    cardsToDisplay = value;
}
void GameManager::onUpdateCountTime(int value) {
    timeToDisplay = static_cast<float>(value);
}

void GameManager::onUpdateCountPlayerLevelCards(int value) {
    progressCardsToDisplay = currValue = value;
    platform::debugLog("curr value: " + std::to_string(value));
    // A tween can report the same value on several frames. Comparing with prevValue gives a
    // repeated value no second point, and the starting 0 gives none.
    if (currValue != prevValue && currValue != 0) {
        prevValue = currValue;
        updateUISLider();
    }
}

void GameManager::updateUISLider() {
    platform::debugLog("update ui fun");
    // Works on a copy and writes it back afterwards. At level 1 with 9/10 and an increment of 10,
    // one point gives level 2 and the text "0/20".
    board::LevelProgress progress{PlayerInfo::player_Level, PlayerInfo::playerLevelCurrentProgress,
                                  PlayerInfo::playerLevelTargetProgress};
    bool isLevelUp = progress.addPoint(PlayerInfo::playerLevelTargetIncrement);
    if (isLevelUp)
        platform::debugLog("level changed");
    PlayerInfo::player_Level = progress.level;
    PlayerInfo::playerLevelCurrentProgress = progress.current;
    PlayerInfo::playerLevelTargetProgress = progress.target;
    if (playerCurrentProgressText)
        playerCurrentProgressText->text = progress.text();
    if (progressSlider)
        progressSlider->setValue(static_cast<float>(progress.current));
    PlayerInfo::SaveValues();
    // Delivery is immediate: the profile holds the new level before its views hear of it.
    if (isLevelUp)
        engine().events().publish(ProfileChanged{});
}

void GameManager::playCountingSound() {
    core::playSound([](SoundController& s) { s.playCoinCountingSound(); });
}

void GameManager::playCashSound() {
    core::playSound([](SoundController& s) { s.PlayCashSound(); });
}

void GameManager::refreshResultTexts() {
    std::string time = board::LevelRules::resultTimeText(timeToDisplay);
    if (levelTimerText)
        levelTimerText->text = time;
    std::string cardsText = board::LevelRules::resultCardsText(cardsToDisplay, levelTarget);
    for (auto* text : {levelCompletedCardsCount, levelFailedCardsCount})
        if (text)
            text->text = cardsText;
    // The spaces are added here because the same time string also goes to levelTimerText without
    // them; resultCardsText brings its own.
    for (auto* text : {levelCompletedTimeCount, levelFailedTimeCount})
        if (text)
            text->text = "   " + time;
}

} // namespace zarvello
