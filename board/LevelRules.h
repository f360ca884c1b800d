#pragma once
// The rules of a single-player level that need no widget: how many cards and how much time a
// level gets, how the time used turns into stars, and how the clock and the result counters read.
// GameManager feeds them its fields and writes the results into its texts.

#include <string>

namespace zarvello::board {

// Numbers as the game prints them: whole values without decimals ("1", not "1.0"), others in the
// shortest form that reads back the same float ("2.5").
std::string formatNumber(float value);

struct LevelRules {
    // Level N asks for targetIncrement × N cards within N × timeIncrement seconds.
    static float cardsToMatch(int level, int targetIncrement) {
        return static_cast<float>(targetIncrement * level);
    }
    static float timeLimit(int level, int timeIncrement) { return static_cast<float>(level * timeIncrement); }

    // Per cent of the available time used: used × 100 / total (computed in that order, so that
    // 42 s of 60 gives exactly 70). total is the time limit plus any extra time.
    static double percentUsed(double used, double total) { return used * 100.0 / total; }
    // 0 stars from 90 per cent on, 1 from 80, 2 from 70, 3 below 70.
    static int starsFor(double percent);

    // The opening timer text: the whole seconds with at least two digits, then "S" ("15S", "05S").
    static std::string openingTimerText(int timeLeft);
    // The running timer text: "1m:15s" from 60 s on (no leading zeros: "1m:5s"), "9s" below.
    static std::string timerText(int timeLeft);
    // The clock turns red while 1 ≤ time left ≤ 9.
    static bool timerIsRed(int timeLeft) { return timeLeft >= 1 && timeLeft <= 9; }

    // The time counter of the result screens: "1m:15s" from 60 s on, else the value and "s".
    static std::string resultTimeText(float seconds);
    // "0/1": cards matched over the target.
    static std::string targetText(int cardCount, float levelTarget);
    // The result counters carry three leading spaces: "   3/3", "   12s".
    static std::string resultCardsText(int cardsShown, float levelTarget) {
        return "   " + targetText(cardsShown, levelTarget);
    }
    static std::string resultTimeCounterText(float seconds) { return "   " + resultTimeText(seconds); }
    // "Level: 3".
    static std::string levelText(int level) { return "Level: " + std::to_string(level); }
};

// Player-level progress: one point per matched card. Reaching the target raises the level, empties
// the progress and sets the next target to level × increment; the completing point is used up.
struct LevelProgress {
    int level = 1;
    int current = 0;
    int target = 10;
    // Adds one point; returns true when it raised the level.
    bool addPoint(int targetIncrement);
    std::string text() const { return std::to_string(current) + "/" + std::to_string(target); }
};

} // namespace zarvello::board
