// What the level controller publishes through the event hub, and when: each event is checked
// against the state the player sees at the moment it arrives, since subscribers (the advert
// coordinator, the profile panel) act on it at once.
#include "SinglePlayerFixture.h"

using namespace sptest;
using zarvello::GameManager;
using zarvello::PlayerInfo;

TEST_F(SinglePlayerFixture, LevelStartedArrivesOnceTheFirstCardIsDealtAndTheClockRuns) {
    struct Seen {
        bool isGameStarted = false;
        std::string timer, target;
        int calls = 0;
    } seen;
    // Subscribes before the level starts, or the event would be missed. The probe is declared
    // after the record it writes to, so it is destroyed first and cannot outlive the captured
    // variable.
    platform::ScopedConnection probe =
        engine.events().subscribe<zarvello::LevelStarted>([&](const zarvello::LevelStarted&) {
            auto* g = GameManager::instance;
            // Inside the lambda a failed ASSERT leaves only the lambda, not the test. The call
            // count then stays at 0 and the check after the start fails as well.
            ASSERT_NE(g, nullptr);
            // Copies the texts as they stand on arrival. Read after startLevel returned, they
            // could hide an event that was published too early.
            seen = {GameManager::isGameStarted, g->levelTimerText->text, g->levelTargetText->text,
                    seen.calls + 1};
        });
    startLevel(2);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(seen.isGameStarted);
    EXPECT_EQ(seen.timer, "30S");
    EXPECT_EQ(seen.target, "0/2");
    EXPECT_EQ(outside.levelEvents, (std::vector<std::string>{"started 2"}));
    EXPECT_EQ(outside.banners, 1);

    // Matching a card deals the next one: that is not a new level.
    click(*bar().autoFillPowerUpButton);
    seconds(1.5);
    // Makes sure that one of the level's two cards was really matched. Without a match, the
    // unchanged event list would prove nothing.
    ASSERT_EQ(gm().cardCount, 1);
    EXPECT_EQ(outside.levelEvents, (std::vector<std::string>{"started 2"}));
}

TEST_F(SinglePlayerFixture, PausedAndResumedFollowTheBackKeyAndThePauseScreen) {
    float scaleWhenPaused = 0;
    // Reads the time scale inside the handler, so the pause must already be in force when the
    // event is published, not just by the end of the frame.
    platform::ScopedConnection probe = engine.events().subscribe<zarvello::LevelPaused>(
        [&](const zarvello::LevelPaused&) { scaleWhenPaused = engine.time().timeScale(); });
    startLevel(1);
    pressBack();
    EXPECT_FLOAT_EQ(scaleWhenPaused, GameManager::pausedTimeScale);
    EXPECT_EQ(outside.videos, 1);
    pressBack();
    EXPECT_EQ(outside.levelEvents, (std::vector<std::string>{"started 1", "paused 1", "resumed 1"}));

    // The same through the on-screen controls.
    click(*find("/Canvas/InGameUi/Pause").getComponent<platform::Button>());
    click(*find("/Canvas/PauseScreen/Panel/Resume").getComponent<platform::Button>());
    EXPECT_EQ(outside.levelEvents,
              (std::vector<std::string>{"started 1", "paused 1", "resumed 1", "paused 1", "resumed 1"}));
    // Two pauses and two resumes give two videos, so a resume asks for none.
    EXPECT_EQ(outside.videos, 2);
}

TEST_F(SinglePlayerFixture, LevelEndedArrivesWithTheResultScreenAndCarriesTheResult) {
    struct Case {
        const char* name;
        int level;
        bool solve; // match the one card at once, or let the clock run out
        int cardCount, levelTarget, stars;
        bool isCompleted;
    } cases[] = {
        {"completed", 1, true, 1, 1, 3, true},
        {"timed out", 1, false, 0, 1, 0, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is emptied before Init reads it, otherwise the progress saved by the completed
        // case would carry over into the timed-out one. The recorded events are cleared for the
        // same reason.
        prefs.deleteAll();
        PlayerInfo::resetForTest();
        PlayerInfo::Init();
        outside.levelEvents.clear();
        outside.ended.clear();
        bool screenShownOnArrival = false;
        // Created inside the loop, so the connection ends with its case and the next case has only
        // its own probe.
        platform::ScopedConnection probe =
            engine.events().subscribe<zarvello::LevelEnded>([&](const zarvello::LevelEnded&) {
                auto* g = GameManager::instance;
                // Looks at the screen that the case expects, so an event arriving with the wrong
                // screen, or before the screen is shown, leaves the flag false.
                screenShownOnArrival =
                    (c.isCompleted ? g->levelCompletedScreen : g->levelFailedScreen)->activeSelf();
            });
        startLevel(c.level);
        if (c.solve) {
            click(*bar().autoFillPowerUpButton);
            frame();
            ASSERT_EQ(gm().cardCount, 1);
        }
        // Nothing ends while the level runs, nor in the 1.0 s after its last match or time-out.
        int toEnd = framesUntil([&] { return !outside.ended.empty(); }, 60 * 20);
        ASSERT_GT(toEnd, 0);
        EXPECT_FALSE(GameManager::isGameStarted);
        // Only the solved case starts counting at the match, so its 60 frames are the 1.0 s delay.
        // In the other case the count also includes the level's running time.
        if (c.solve) {
            EXPECT_NEAR(toEnd, 60, 2);
        }
        EXPECT_TRUE(screenShownOnArrival);
        // Must stop the test when the count is wrong, since front() on an empty list is undefined.
        ASSERT_EQ(outside.ended.size(), 1u);
        const zarvello::LevelEnded& e = outside.ended.front();
        EXPECT_EQ(e.level, c.level);
        EXPECT_EQ(e.cardCount, c.cardCount);
        EXPECT_EQ(e.levelTarget, c.levelTarget);
        EXPECT_EQ(e.stars, c.stars);
        EXPECT_EQ(e.isCompleted(), c.isCompleted);
        EXPECT_EQ(outside.levelEvents, (std::vector<std::string>{"started 1", "ended 1"}));
    }
}

TEST_F(SinglePlayerFixture, ProfileChangedArrivesAfterTheLevelUpIsInTheProfile) {
    PlayerInfo::playerLevelCurrentProgress = 9; // one card short of level 2
    // Start values that differ from the expected 2 and 0, so an event that never arrives cannot
    // pass.
    int levelOnArrival = 0, progressOnArrival = -1;
    platform::ScopedConnection probe =
        engine.events().subscribe<zarvello::ProfileChanged>([&](const zarvello::ProfileChanged&) {
            levelOnArrival = PlayerInfo::player_Level;
            progressOnArrival = PlayerInfo::playerLevelCurrentProgress;
        });
    startLevel(1);
    click(*bar().autoFillPowerUpButton);
    seconds(8);
    EXPECT_EQ(outside.profileRedraws, 1);
    EXPECT_EQ(levelOnArrival, 2);
    // The matched card takes the progress from 9 to the level's end, and the counter has already
    // started again at 0 when the event arrives.
    EXPECT_EQ(progressOnArrival, 0);
    EXPECT_EQ(pref("player_Level", -1), 2);
}

TEST_F(SinglePlayerFixture, LeavingForTheMenuAsksForTheBannerToGoAndTheNextLevelStartsAgain) {
    startLevel(1);
    gm().testGameButton();
    seconds(7.2);
    click(*find("/Canvas/LevelCompleted/Panel/NextLevel").getComponent<platform::Button>());
    frame();
    EXPECT_EQ(outside.levelEvents, (std::vector<std::string>{"started 1", "ended 1", "started 2"}));
    EXPECT_EQ(outside.banners, 2);
    // Going straight to the next level asks for a second banner without hiding the first. Only
    // leaving for the menu hides it.
    EXPECT_EQ(outside.hiddenBanners, 0);
    pressBack();
    click(*find("/Canvas/PauseScreen/Panel/Menu").getComponent<platform::Button>());
    EXPECT_EQ(outside.hiddenBanners, 1);
    // Leaving from the pause screen adds neither "resumed 2" nor "ended 2", so a subscriber cannot
    // count on a closing event for every level that started.
    EXPECT_EQ(outside.levelEvents,
              (std::vector<std::string>{"started 1", "ended 1", "started 2", "paused 2"}));
}
