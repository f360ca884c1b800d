// Level parameters, the star thresholds, the clock and result texts, and player-level progress.
#include <gtest/gtest.h>

#include "board/LevelRules.h"
#include "board/PowerUpLabels.h"

using zarvello::board::LevelProgress;
using zarvello::board::LevelRules;
using zarvello::board::PowerUpLabels;

// Both values are the level times an increment passed by the caller, with no cap within these
// levels: level 25 at 15 s per level gives 375 s.
TEST(LevelRules, TargetAndTimeGrowWithTheLevel) {
    struct Case {
        int level;
        float cards, seconds;
    } cases[] = {{1, 1, 15}, {4, 4, 60}, {5, 5, 75}, {25, 25, 375}};
    for (auto c : cases) {
        EXPECT_EQ(LevelRules::cardsToMatch(c.level, 1), c.cards) << c.level;
        EXPECT_EQ(LevelRules::timeLimit(c.level, 15), c.seconds) << c.level;
    }
}

TEST(LevelRules, StarsFollowTheShareOfTimeUsedAtTheExactBoundaries) {
    // Level 4 has 60 s; 42, 48 and 54 s are exactly 70, 80 and 90 per cent.
    struct Case {
        double used, total;
        int stars;
    } cases[] = {
        {41.9, 60, 3},  {42, 60, 2}, {47.99, 60, 2}, {48, 60, 1},
        {53.99, 60, 1}, {54, 60, 0}, {12, 18, 3}, // level 1 with 3 s of extra time
        {15.02, 15, 0},                           // lost on time: above 100 per cent
        {0, 15, 3},
    };
    // starsFor sees a percentage and not seconds, so extra time improves the rating by enlarging
    // the total: 12 of 18 s is about 67 per cent and earns three stars, where 12 of 15 s would be
    // 80 per cent and earn one.
    for (auto c : cases)
        EXPECT_EQ(LevelRules::starsFor(LevelRules::percentUsed(c.used, c.total)), c.stars)
            << c.used << "/" << c.total;
}

// The opening text pads to two digits and stays in seconds, so 75 is "75S". The running text
// splits off minutes from 60 s on and pads nothing, so 65 is "1m:5s".
TEST(LevelRules, TimerTexts) {
    struct Case {
        int seconds;
        const char* opening;
        const char* running;
    } cases[] = {
        {15, "15S", "15s"},   {75, "75S", "1m:15s"}, {65, "65S", "1m:5s"}, {60, "60S", "1m:0s"},
        {69, "69S", "1m:9s"}, {9, "09S", "9s"},      {0, "00S", "0s"},     {375, "375S", "6m:15s"},
    };
    for (auto c : cases) {
        EXPECT_EQ(LevelRules::openingTimerText(c.seconds), c.opening);
        EXPECT_EQ(LevelRules::timerText(c.seconds), c.running);
    }
}

TEST(LevelRules, TheClockIsRedFromNineDownToOne) {
    for (int s = -1; s <= 12; ++s)
        EXPECT_EQ(LevelRules::timerIsRed(s), s >= 1 && s <= 9) << s;
}

// The three spaces belong to the card and time counters alone; the other texts start at once.
// resultTimeText also takes fractions, so 2.5 keeps its decimal.
TEST(LevelRules, ResultTextsCarryThreeLeadingSpaces) {
    EXPECT_EQ(LevelRules::resultCardsText(3, 3), "   3/3");
    EXPECT_EQ(LevelRules::targetText(0, 1), "0/1");
    EXPECT_EQ(LevelRules::resultTimeCounterText(12), "   12s");
    EXPECT_EQ(LevelRules::resultTimeText(75), "1m:15s");
    EXPECT_EQ(LevelRules::resultTimeText(2.5f), "2.5s");
    EXPECT_EQ(LevelRules::levelText(3), "Level: 3");
}

TEST(LevelProgress, TheCompletingPointIsUsedUpAndTheTargetGrows) {
    // Level 1 at 9/10 matching 3 cards: 2 at 0/20, then 2/20.
    LevelProgress p{1, 9, 10};
    // The return value reports a level-up. The point takes 9 to 10, which meets the target, so
    // progress restarts at 0 and the target becomes 2 x 10 = 20.
    EXPECT_TRUE(p.addPoint(10));
    EXPECT_EQ(p.level, 2);
    EXPECT_EQ(p.text(), "0/20");
    EXPECT_FALSE(p.addPoint(10));
    EXPECT_FALSE(p.addPoint(10));
    EXPECT_EQ(p.text(), "2/20");
    // A target already reached (a hand-edited profile) levels up on the next point.
    LevelProgress over{3, 40, 30};
    EXPECT_TRUE(over.addPoint(10));
    EXPECT_EQ(over.level, 4);
    EXPECT_EQ(over.target, 40);
}

TEST(PowerUpLabels, FreshProfileLabelsAndTheAutoFillSpellings) {
    EXPECT_EQ(PowerUpLabels::time(3), "Time: 3s");
    EXPECT_EQ(PowerUpLabels::time(0), "Time: 0s");
    EXPECT_EQ(PowerUpLabels::zoom(5), "Zoom: 5s");
    EXPECT_EQ(PowerUpLabels::hints(1), "Hints: 1");
    // The two labels differ by the space in "Auto Fill", so one function cannot serve both.
    EXPECT_EQ(PowerUpLabels::autoFillStart(1), "Auto Fill: 1");
    EXPECT_EQ(PowerUpLabels::autoFillUsed(0), "AutoFill: 0");
}
