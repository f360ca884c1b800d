#pragma once
// The economy's texts and its one rule of time: counters with grouped thousands, and the daily
// bonus's 24-hour wait read from the minute-resolution "dd-MM-yyyy HH:mm" record. Plain functions,
// tested without a scene.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Clock.h"

namespace zarvello::economy {

// The number pattern "#,##": thousands grouped with the English separator (5000 reads "5,000",
// -1234567 "-1,234,567"); like the pattern, 0 shows nothing at all.
std::string groupedNumber(std::int64_t value);

// The daily bonus's wait, from the stored collection minute to now cut to its minute.
struct DailyWait {
    static constexpr std::int64_t period = 24 * 3600;
    // Seconds left until the bonus is back, or nullopt when it is available now. `stored` is the
    // parsed "dailyRewarded"; `now` is cut to its minute first (the record has no seconds).
    static std::optional<std::int64_t> remaining(const platform::LocalDateTime& stored,
                                                 const platform::LocalDateTime& now);
    // "1h 44m" with at least one whole hour left, otherwise "40m 0s"; plain decimals.
    static std::string countdown(std::int64_t secondsLeft);
};

} // namespace zarvello::economy
