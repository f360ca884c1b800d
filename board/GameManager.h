#pragma once
// The controller of one single-player level in "SinglePlayer": deals cards, checks the arrangement
// each frame, runs the clock, pause and the end-of-level controls (GameManager.cpp), then scores,
// saves and animates the results (GameManagerResults.cpp). The rules themselves are in
// LevelRules; the power-up effects in PowerUpBoard. Every field is filled by the scene builder.

#include <array>
#include <vector>

#include "board/PowerUpBoard.h"
#include "platform/engine/Math.h"

namespace platform {
class Image;
class Text;
class Slider;
} // namespace platform

namespace zarvello {

class GameManager final : public PowerUpBoard {
  public:
    // --- scene references ----------------------------------------------------------------------
    // The card pictures (each with an Image and an Animator).
    platform::GameObject* verticalCard = nullptr;
    platform::GameObject* horizontalCard = nullptr;
    // The row and the column of target slots; the column has a GridLayoutGroup.
    platform::GameObject* CupsOnTheTableHorizontal = nullptr;
    platform::GameObject* CupsOnTheTableVertical = nullptr;
    platform::Text* levelNumberText = nullptr;
    platform::Text* levelTargetText = nullptr;
    platform::Text* levelTimerText = nullptr;
    // The tray's home slots; entry i is the home of cups entry i.
    std::vector<platform::GameObject*> cardParentSlot;
    platform::GameObject* inGameUiScreen = nullptr;
    platform::GameObject* pauseScreen = nullptr;
    platform::GameObject* playerProfile = nullptr;
    platform::GameObject* levelCompletedScreen = nullptr;
    platform::GameObject* levelFailedScreen = nullptr;
    // Results.
    std::vector<platform::GameObject*> stars;
    std::vector<platform::GameObject*> levelCompletedUiButtons;
    platform::Text* levelCompletedCardsCount = nullptr;
    platform::Text* levelCompletedTimeCount = nullptr;
    platform::Text* levelFailedCardsCount = nullptr;
    platform::Text* levelFailedTimeCount = nullptr;
    platform::Text* playerCurrentProgressText = nullptr;
    platform::Slider* progressSlider = nullptr;
    platform::GameObject* progressCardAnimationObject = nullptr;

    // The timer's red for the last seconds: a light red, which stands out from the dark blue
    // backdrop by more than 3:1 (pure red reaches only 2.6:1 there).
    static constexpr platform::Color lowTimeColor = platform::Color::rgb(0xFF6B6B);

    // --- run-time state ------------------------------------------------------------------------
    static GameManager* instance;
    static bool isVerticalCard;
    static bool isGameStarted;
    bool isGamePaused = false;
    float timer = 0;
    float timeLeft = 0;
    float levelTimeCounter = 0;
    float levelTarget = 0;
    int cardCount = 0;
    bool isCounterActive = false;
    float additionalTime = 0;
    // Results.
    int starcount = 0;
    int starsToShow = 0;
    int cardsToDisplay = 0;
    float timeToDisplay = 0;
    int progressCardsToDisplay = 0;
    int currValue = 0;
    int prevValue = 0;

    // The pause time scale.
    static constexpr float pausedTimeScale = 0.00001f;

    // --- lifecycle -----------------------------------------------------------------------------
    void onCreate() override;
    void onStart() override;
    void update() override;
    void onDestroy() override;

    // --- play (GameManager.cpp) ----------------------------------------------------------------
    void initializeLevel();
    void initializeCard();
    void OnLevelEnd();
    void pauseGameButton();
    void resumeGameButton();
    void nextLevelButton();
    void replayButton();
    void mainMenuButton();
    void testGameButton();
    // Whether "Next" may open the level after this one: only a level the selection shows
    // unlocked can be reached, so a locked or flagless level (26, 27) is never played through it.
    static bool nextLevelOpen();
    platform::Routine waitForOneSecond();
    platform::Routine waitForAnimation();
    platform::Routine timerCountDown();

    // --- results (GameManagerResults.cpp) ------------------------------------------------------
    void starsDisplay();
    void UnLockNextLevel();
    void UpdateLevel(int StarCount);
    void showStars(int star);
    void calculateTotalCards(float waitTime);
    platform::Routine activeStars();
    platform::Routine enableUiButtons(float waitTime);
    platform::Routine enableUI();
    void onUpdateCountCards(int value);
    void onUpdateCountTime(int value);
    void onUpdateCountPlayerLevelCards(int value);
    void playCountingSound();
    void updateUISLider();
    void playCashSound();
    // Refreshes the result texts (every frame while the level is not running).
    void refreshResultTexts();

    // The best-stars key of a zero-based level index: "Level 0" is level 1.
    static std::string levelKey(int levelIndex) { return "Level " + std::to_string(levelIndex); }

    const platform::ClassInfo& reflection() const override { return table(); }
    // The table without an instance (the driver's {"static":"GameManager"}).
    static const platform::ClassInfo& table();

  protected:
    bool boardRunning() const override { return isGameStarted; }
    bool boardVertical() const override { return isVerticalCard; }
    platform::GameObject* targetSlots(bool vertical) const override {
        return vertical ? CupsOnTheTableVertical : CupsOnTheTableHorizontal;
    }

  private:
    void returnCupsHome();
    void dealCard();
    void showCard(bool resetTable);
    void acceptMatch();
    void tickClock(float dt);
    void setColumnSpacing(platform::Vec2 spacing);
    float availableTime() const;
};

} // namespace zarvello
