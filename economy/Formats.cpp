/*
 * Turns raw numbers into the economy's display texts and works out how long the daily bonus still
 * has to wait. DailyWait::remaining gives the seconds left, or nullopt once the wait is over, and
 * DailyWait::countdown turns those seconds into text. No state is kept here, so the caller passes
 * in both times.
 */
#include "economy/Formats.h"

namespace zarvello::economy {

std::string groupedNumber(std::int64_t value) {
    if (value == 0)
        return "";
    // The magnitude as unsigned, so the most negative number has one too.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string out;
    // A comma goes in wherever the digits still to come number a multiple of three: 1234567 has 7
    // digits, so commas precede index 1 (6 left) and index 4 (3 left). The i > 0 test keeps 123456
    // from starting with a comma.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

std::optional<std::int64_t> DailyWait::remaining(const platform::LocalDateTime& stored,
                                                 const platform::LocalDateTime& now) {
    platform::LocalDateTime minute = now;
    minute.second = 0;
    // Stored 10:00 and now 08:15:42 the next day: now is cut to 08:15, elapsed is 80100 and 6300
    // seconds remain. Exactly 86400 elapsed already counts as available.
    std::int64_t elapsed = minute.toSeconds() - stored.toSeconds();
    if (elapsed >= period)
        return std::nullopt;
    return period - elapsed;
}

std::string DailyWait::countdown(std::int64_t secondsLeft) {
    // 6300 seconds give 1 hour and 105 % 60 = 45 minutes, so "1h 45m"; the seconds appear only
    // below one hour.
    std::int64_t hours = secondsLeft / 3600, minutes = secondsLeft / 60 % 60, seconds = secondsLeft % 60;
    if (hours >= 1)
        return std::to_string(hours) + "h " + std::to_string(minutes) + "m";
    return std::to_string(secondsLeft / 60) + "m " + std::to_string(seconds) + "s";
}

} // namespace zarvello::economy
