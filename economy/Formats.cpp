/*
 * Formats grouped numbers and works out and words the daily bonus's remaining wait.
 */
#include "economy/Formats.h"

#include "core/Amount.h"

namespace zarvello::economy {

std::string groupedNumber(std::int64_t value) {
    return value == 0 ? std::string() : core::amountText(value);
}

std::optional<std::int64_t> DailyWait::remaining(const platform::LocalDateTime& stored,
                                                 const platform::LocalDateTime& now) {
    platform::LocalDateTime minute = now;
    minute.second = 0;
    // Collected at 10:00 and read at 10:00:45, the cut gives 0 elapsed and 86400 seconds left; a
    // day later, 10:00:00 already gives nullopt.
    std::int64_t elapsed = minute.toSeconds() - stored.toSeconds();
    if (elapsed >= period)
        return std::nullopt;
    return period - elapsed;
}

// 6240 seconds give 1 hour and 104 % 60 = 44 minutes.
std::string DailyWait::countdown(std::int64_t secondsLeft) {
    std::int64_t hours = secondsLeft / 3600, minutes = secondsLeft / 60 % 60, seconds = secondsLeft % 60;
    if (hours >= 1)
        return std::to_string(hours) + "h " + std::to_string(minutes) + "m";
    return std::to_string(secondsLeft / 60) + "m " + std::to_string(seconds) + "s";
}

} // namespace zarvello::economy
