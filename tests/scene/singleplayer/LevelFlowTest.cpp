// One level from the menu to the end controls, the star thresholds in play, the time-out and the
// back-key pause.
#include "SinglePlayerFixture.h"
#include "platform/render/ArtSvg.h"

using namespace sptest;
using zarvello::GameManager;
using zarvello::PlayerInfo;

namespace {

// Opens the menu, lets the strip build, and presses the level button of a zero-based index.
void chooseLevelInMenu(SinglePlayerFixture& f, platform::Engine& engine, int index) {
    engine.start();
    f.frames(2); // the strip, then each button's data
    auto* button = engine.find("/Canvas/LevelSelection/Viewport/Levels/" + std::to_string(index));
    ASSERT_NE(button, nullptr);
    platform::click(engine, *button);
}

} // namespace

TEST_F(SinglePlayerFixture, LevelOneFromTheMenuToTheEndControls) {
    chooseLevelInMenu(*this, engine, 0);
    frame(); // the click; the level loads at the end of this frame
    EXPECT_EQ(PlayerInfo::currentLevel, 1);
    EXPECT_EQ(PlayerInfo::gamePlayCounter, 1);
    EXPECT_EQ(pref("GAMEOVER"), 1);
    ASSERT_EQ(engine.scenes().active()->name(), "SinglePlayer");

    frame(); // the level's first frame
    ASSERT_NE(opening, nullptr);
    EXPECT_EQ(opening->timer, "15S");
    EXPECT_EQ(opening->target, "0/1");
    EXPECT_EQ(opening->level, "Level: 1");
    EXPECT_EQ(gm().levelTimerText->text, "14s");
    EXPECT_EQ(outside.banners, 1);
    EXPECT_TRUE(GameManager::isGameStarted);

    solveByDragging();
    EXPECT_EQ(gm().levelTargetText->text, "1/1");
    EXPECT_EQ(gm().cardCount, 1);
    EXPECT_FALSE(GameManager::isGameStarted);
    EXPECT_EQ(arrangement(), "");
    auto* cardObject = GameManager::isVerticalCard ? gm().verticalCard : gm().horizontalCard;
    EXPECT_EQ(cardObject->getComponent<platform::Animator>()->lastPlayed,
              GameManager::isVerticalCard ? "VerticalCardAchievedAnim" : "HorizontalCardAchievedAnim");

    // The level ends 1.0 s after the match.
    int toEnd = framesUntil([&] { return gm().levelCompletedScreen->activeSelf(); });
    EXPECT_NEAR(toEnd, 60, 1);
    EXPECT_FALSE(gm().inGameUiScreen->activeSelf());
    EXPECT_FALSE(gm().levelFailedScreen->activeSelf());
    EXPECT_TRUE(gm().playerProfile->activeSelf());

    // Finished within a few seconds of 15: three stars, the next level unlocked, records saved.
    EXPECT_EQ(gm().starsToShow, 3);
    EXPECT_EQ(PlayerInfo::unlockedLevels[1], 1);
    EXPECT_EQ(pref("unlockedLevels1"), 1);
    EXPECT_EQ(pref("Level 0"), 3);
    EXPECT_EQ(pref("Level 1"), 0);
    EXPECT_EQ(pref("playerCardsCollected"), 1);

    // Stars one by one at 0.5 s steps, counters from 3 s to 5 s, progress from 6 s to 7 s with its
    // mark on the profile card only while it counts, and the end controls once the progress
    // counter has delivered the one card.
    struct Step {
        double at;
        int starsShown;
        bool controls;
        bool progressMark;
    } timeline[] = {{0.45, 0, false, false}, {0.55, 1, false, false}, {1.05, 2, false, false},
                    {1.55, 3, false, false}, {6.9, 3, false, true},   {7.1, 3, true, false}};
    double elapsed = 0;
    for (auto step : timeline) {
        seconds(step.at - elapsed);
        elapsed = step.at;
        int shown = 0;
        for (auto* star : gm().stars)
            shown += star->activeSelf() ? 1 : 0;
        EXPECT_EQ(shown, step.starsShown) << "at " << step.at;
        for (auto* control : gm().levelCompletedUiButtons)
            EXPECT_EQ(control->activeSelf(), step.controls) << control->path() << " at " << step.at;
        EXPECT_EQ(gm().progressCardAnimationObject->activeSelf(), step.progressMark) << "at " << step.at;
    }
    EXPECT_EQ(gm().levelCompletedCardsCount->text, "   1/1");
    EXPECT_EQ(PlayerInfo::playerLevelCurrentProgress, 1);
    EXPECT_EQ(pref("playerLevelCurrentProgress"), 1);
    EXPECT_EQ(gm().playerCurrentProgressText->text, "1/10");
    EXPECT_EQ(outside.videos, 1);

    // Next level: level 2 in a fresh scene.
    click(*find("/Canvas/LevelCompleted/Panel/NextLevel").getComponent<platform::Button>());
    frame();
    EXPECT_EQ(PlayerInfo::currentLevel, 2);
    EXPECT_EQ(gm().levelTargetText->text, "0/2");
    EXPECT_EQ(opening->timer, "30S");
}

TEST_F(SinglePlayerFixture, StarsFollowTheShareOfTheTimeUsed) {
    // Level 1 has 15 s: 70, 80 and 90 per cent are 10.5, 12 and 13.5 s. The auto-fill solves
    // the card on the frame after the press.
    struct Case {
        double solveAt;
        int stars;
        bool unlocks;
    } cases[] = {{2.0, 3, true}, {10.0, 3, true}, {11.0, 2, true}, {12.6, 1, true}, {13.8, 0, false}};
    for (auto c : cases) {
        SCOPED_TRACE(c.solveAt);
        prefs.deleteAll();
        PlayerInfo::resetForTest();
        PlayerInfo::Init();
        startLevel(1);
        seconds(c.solveAt - 2 * frameTime);
        click(*bar().autoFillPowerUpButton);
        frame();
        ASSERT_EQ(gm().cardCount, 1);
        seconds(1.05);
        EXPECT_EQ(gm().starsToShow, c.stars);
        EXPECT_EQ(PlayerInfo::unlockedLevels[1], c.unlocks ? 1 : 0);
        EXPECT_EQ(pref("Level 0"), c.stars == 0 ? -99 : c.stars);
        EXPECT_EQ(pref("Level 1"), c.unlocks ? 0 : -99);
    }
}

TEST_F(SinglePlayerFixture, TimeOutFailsOnTheFirstFrameBelowZeroAndMatchedCardsStillCount) {
    startLevel(2); // 2 cards in 30 s
    click(*bar().autoFillPowerUpButton);
    frame();
    ASSERT_EQ(gm().cardCount, 1);
    bool sawZero = false;
    while (GameManager::isGameStarted) {
        frame();
        // The level runs while the time left is not below zero, and stops on the first frame it is.
        EXPECT_EQ(GameManager::isGameStarted, gm().timer >= 0) << gm().timer;
        if (GameManager::isGameStarted && gm().timeLeft == 0) {
            sawZero = true;
            EXPECT_EQ(gm().levelTimerText->text, "0s");
            EXPECT_EQ(gm().levelTimerText->color, platform::colors::white);
        }
        if (gm().timeLeft == 9) {
            EXPECT_EQ(gm().levelTimerText->color, GameManager::lowTimeColor);
        }
        ASSERT_LT(gm().levelTimeCounter, 40.0f);
    }
    EXPECT_TRUE(sawZero);
    seconds(1.05);
    EXPECT_TRUE(gm().levelFailedScreen->activeSelf());
    EXPECT_FALSE(gm().levelCompletedScreen->activeSelf());
    EXPECT_EQ(gm().starsToShow, 0);
    EXPECT_EQ(PlayerInfo::unlockedLevels[2], 0);
    EXPECT_EQ(pref("Level 1"), -99);
    EXPECT_EQ(pref("playerCardsCollected"), 1);
    seconds(4.1); // counters 0-2 s, progress 3-4 s
    EXPECT_EQ(gm().levelFailedCardsCount->text, "   1/2");
    EXPECT_EQ(PlayerInfo::playerLevelCurrentProgress, 1);
    for (auto* control : gm().levelCompletedUiButtons)
        EXPECT_TRUE(control->activeSelf()) << control->path();
}

TEST_F(SinglePlayerFixture, BackKeyPausesFreezesTheClockAndResumes) {
    startLevel(1);
    seconds(1);
    pressBack();
    EXPECT_TRUE(gm().isGamePaused);
    EXPECT_TRUE(gm().pauseScreen->activeSelf());
    EXPECT_TRUE(gm().playerProfile->activeSelf());
    EXPECT_FLOAT_EQ(engine.time().timeScale(), GameManager::pausedTimeScale);
    EXPECT_EQ(outside.videos, 1);
    float frozen = gm().timer;
    seconds(3);
    EXPECT_EQ(gm().timer, frozen);
    pressBack();
    EXPECT_FALSE(gm().isGamePaused);
    EXPECT_FALSE(gm().pauseScreen->activeSelf());
    EXPECT_FALSE(gm().playerProfile->activeSelf());
    EXPECT_FLOAT_EQ(engine.time().timeScale(), 1);
    seconds(1);
    EXPECT_NEAR(gm().timer, frozen - 1, 0.05);
}

TEST_F(SinglePlayerFixture, EndControlsReplayAndGoToTheMenu) {
    startLevel(1);
    gm().testGameButton();
    EXPECT_TRUE(gm().levelCompletedScreen->activeSelf());
    seconds(7.2); // three stars, the counters and the progress count come first
    click(*find("/Canvas/LevelCompleted/Panel/Replay").getComponent<platform::Button>());
    frame();
    EXPECT_EQ(PlayerInfo::currentLevel, 1);
    EXPECT_EQ(engine.scenes().active()->name(), "SinglePlayer");
    EXPECT_TRUE(GameManager::isGameStarted);
    pressBack(); // pause, then leave through the pause screen's menu button
    click(*find("/Canvas/PauseScreen/Panel/Menu").getComponent<platform::Button>());
    EXPECT_EQ(engine.scenes().active()->name(), "MenuScene");
    EXPECT_EQ(GameManager::instance, nullptr);
    EXPECT_FLOAT_EQ(engine.time().timeScale(), 1);
    EXPECT_EQ(outside.hiddenBanners, 1);
}

// A solved card counts once: in the 1.3 s before the next deal the board takes no drops and no
// auto-fill, so moving the solved cups away and back (or filling them again) cannot count it twice.
TEST_F(SinglePlayerFixture, ASolvedCardCountsOnceUntilTheNextDeal) {
    struct Case {
        const char* name;
        bool autoFill;
    } cases[] = {{"cups moved away and back", false}, {"auto fill pressed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.deleteAll();
        PlayerInfo::resetForTest();
        PlayerInfo::Init();
        PlayerInfo::autoFillPowerUp = 2;
        startLevel(2);
        solveByDragging();
        ASSERT_EQ(gm().cardCount, 1);
        platform::GameObject& slots = table();
        platform::GameObject* first = slots.child(0)->child(0);
        ASSERT_NE(first, nullptr);
        if (c.autoFill) {
            click(*bar().autoFillPowerUpButton);
            EXPECT_EQ(bar().autoFillPowerUpText->text, "Auto Fill: 2") << "the refused press costs nothing";
        } else {
            dragOnto(*first, *slots.child(1)); // a swap with the second cup
            EXPECT_EQ(first->parent(), slots.child(0)) << "the slot took no drop";
            dragOnto(*first, *slots.child(1));
            dragOnto(*first, *slots.child(0));
        }
        frames(3);
        EXPECT_EQ(gm().cardCount, 1);
        EXPECT_EQ(gm().levelTargetText->text, "1/2");
        EXPECT_TRUE(zarvello::GameManager::isGameStarted) << "the level goes on to its second card";
        // After the deal the board works again: the second card counts.
        seconds(1.35);
        solveByDragging();
        EXPECT_EQ(gm().levelTargetText->text, "2/2");
        EXPECT_FALSE(zarvello::GameManager::isGameStarted);
    }
}

// A stacked card stands beside its column with each of its five rows level with a slot, and on a
// match the column (closed up, as the controller sets it) shrinks away with the card about their
// own middles; the next deal brings the column back whole.
TEST_F(SinglePlayerFixture, AStackedCardLinesUpWithItsColumnAndTakesItAwayOnAMatch) {
    startLevel(3);
    for (int i = 0; i < 200 && !GameManager::isVerticalCard; ++i) {
        gm().initializeCard();
        frame();
    }
    ASSERT_TRUE(GameManager::isVerticalCard);
    seconds(0.5); // the card's appearance
    platform::GameObject& column = *gm().CupsOnTheTableVertical;
    platform::Rect card = gm().verticalCard->worldRect();
    ASSERT_EQ(gm().verticalCardSlots.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        platform::Rect row = platform::cardCupBox(k, true, card.w, card.h);
        platform::Rect slot = gm().verticalCardSlots[static_cast<std::size_t>(k)]->gameObject().worldRect();
        EXPECT_NEAR(card.y + row.y + row.h / 2, slot.y + slot.h / 2, 1.0f) << "row " << k;
    }
    // Scales draw about the pivot: both sit at their middles.
    for (platform::GameObject* o : {&column, gm().verticalCard}) {
        EXPECT_FLOAT_EQ(o->rect.pivot.x, 0.5f) << o->name();
        EXPECT_FLOAT_EQ(o->rect.pivot.y, 0.5f) << o->name();
    }

    solveByDragging();
    frames(45); // three quarters of the achieved clip: past the hold, shrinking
    EXPECT_LT(column.rect.scale.y, 0.75f);
    EXPECT_GT(column.rect.scale.y, 0.0f);
    EXPECT_NEAR(column.rect.scale.x, column.rect.scale.y, 1e-4f);
    EXPECT_LT(gm().verticalCard->rect.scale.y, 0.75f);
    frames(20);
    EXPECT_FALSE(column.activeSelf());
    EXPECT_FLOAT_EQ(column.rect.scale.x, 1.0f) << "whole again for the next deal";
    EXPECT_FLOAT_EQ(column.rect.scale.y, 1.0f);
}
