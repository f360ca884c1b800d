#pragma once
// The labels of the power-up bar. The auto-fill label is spelt "Auto Fill: " when the bar is set
// up and "AutoFill: " after a use; both spellings are what the player sees.

#include <string>

#include "board/LevelRules.h"

namespace zarvello::board {

struct PowerUpLabels {
    static std::string time(int seconds) { return "Time: " + std::to_string(seconds) + "s"; }
    static std::string zoom(int seconds) { return "Zoom: " + std::to_string(seconds) + "s"; }
    static std::string hints(float left) { return "Hints: " + formatNumber(left); }
    static std::string autoFillStart(float left) { return "Auto Fill: " + formatNumber(left); }
    static std::string autoFillUsed(float left) { return "AutoFill: " + formatNumber(left); }
};

} // namespace zarvello::board
