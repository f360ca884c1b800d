/*
 * Implements the number formatting, star thresholds, clock texts and player-level step that
 * GameManager uses. The functions keep no state of their own; only addPoint changes anything,
 * namely the LevelProgress it is called on.
 */
#include "board/LevelRules.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zarvello::board {

std::string formatNumber(float value) {
    // The finite and size checks come first because converting an infinity, a NaN or a huge float
    // to an integer is undefined.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e9f)
        return std::to_string(static_cast<long long>(value));
    char buffer[32];
#if defined(__cpp_lib_to_chars)
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
#else
    // A standard library without floating-point to_chars (the web build's): the fewest digits that
    // read back as the same float, which is what to_chars writes.
    for (int precision = 1;; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(value));
        // Nine significant digits identify any float, so the loop ends there at the latest, even
        // for a NaN, which never equals itself.
        if (precision >= 9 || std::strtof(buffer, nullptr) == value)
            return buffer;
    }
#endif
}

int LevelRules::starsFor(double percent) {
    // Tested from the top down, so a boundary belongs to the lower award: exactly 70 gives 2
    // stars, 69.9 gives 3.
    if (percent >= 90)
        return 0;
    if (percent >= 80)
        return 1;
    if (percent >= 70)
        return 2;
    return 3;
}

std::string LevelRules::openingTimerText(int timeLeft) {
    // Pads the digits without their sign, so -5 becomes "-05S".
    std::string digits = std::to_string(timeLeft < 0 ? -timeLeft : timeLeft);
    if (digits.size() < 2)
        digits.insert(0, 2 - digits.size(), '0');
    return (timeLeft < 0 ? "-" : "") + digits + "S";
}

namespace {
// "{0}m:{1:0}s": whole minutes, then the remaining seconds rounded to a whole number.
std::string minutesText(double seconds) {
    long long minutes = static_cast<long long>(seconds / 60);
    long long rest = std::llround(seconds - 60.0 * static_cast<double>(minutes));
    return std::to_string(minutes) + "m:" + std::to_string(rest) + "s";
}
} // namespace

std::string LevelRules::timerText(int timeLeft) {
    if (timeLeft >= 60)
        return minutesText(timeLeft);
    return std::to_string(timeLeft) + "s";
}

std::string LevelRules::resultTimeText(float seconds) {
    if (seconds >= 60)
        return minutesText(seconds);
    return formatNumber(seconds) + "s";
}

std::string LevelRules::targetText(int cardCount, float levelTarget) {
    return std::to_string(cardCount) + "/" + formatNumber(levelTarget);
}

bool LevelProgress::addPoint(int targetIncrement) {
    ++current;
    if (current < target)
        return false;
    current = 0;
    ++level;
    // Uses the level already raised: reaching level 3 with an increment of 10 sets the target to
    // 30.
    target = level * targetIncrement;
    return true;
}

} // namespace zarvello::board
