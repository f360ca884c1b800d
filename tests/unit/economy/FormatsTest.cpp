// The counters' "#,##" pattern, the one form of every amount on screen, and the daily bonus's
// 24-hour wait on the minute-resolution record.
#include <gtest/gtest.h>

#include "core/Amount.h"
#include "economy/Formats.h"

using platform::LocalDateTime;
using zarvello::economy::DailyWait;
using zarvello::economy::groupedNumber;

// The cases sit on both sides of each new comma, such as 999 and 1,000. INT64_MIN is included
// because its magnitude does not fit in a signed 64-bit integer, so plain negation would overflow.
TEST(GroupedNumber, GroupsThousandsAndShowsNothingForZero) {
    struct Case {
        std::int64_t value;
        const char* shown;
    } cases[] = {{0, ""},
                 {7, "7"},
                 {999, "999"},
                 {1000, "1,000"},
                 {5000, "5,000"},
                 {12500, "12,500"},
                 {999999, "999,999"},
                 {1000000, "1,000,000"},
                 {-1234567, "-1,234,567"},
                 {INT64_MIN, "-9,223,372,036,854,775,808"}};
    for (const auto& c : cases)
        EXPECT_EQ(groupedNumber(c.value), c.shown) << c.value;
}

// Every balance, price, stake and prize on screen: the same grouping, with 0 written out.
TEST(AmountText, GroupsThousandsAndWritesZero) {
    // Negative amounts check that no comma follows the sign directly: -50 stays whole and -1000
    // becomes -1,000.
    struct Case {
        std::int64_t value;
        const char* shown;
    } cases[] = {{0, "0"},        {7, "7"},          {999, "999"},
                 {1000, "1,000"}, {2350, "2,350"},   {100000, "100,000"},
                 {-50, "-50"},    {-1000, "-1,000"}, {INT64_MIN, "-9,223,372,036,854,775,808"}};
    for (const auto& c : cases)
        EXPECT_EQ(zarvello::core::amountText(c.value), c.shown) << c.value;
}

TEST(DailyWait, ComesBackWhenTheClockCutToTheMinuteReachesTheStoredMinuteADayLater) {
    // Collected at 10:30:20: the record holds 10:29 (59 seconds earlier, cut to the minute).
    auto stored = LocalDateTime::parse(
        LocalDateTime{2026, 12, 23, 10, 30, 20}.plusSeconds(-59).format("dd-MM-yyyy HH:mm"),
        "dd-MM-yyyy HH:mm");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->minute, 29);
    // Seconds of the current time are dropped before comparing. Just after collecting, 10:30:20
    // counts as 10:30, which leaves 24 hours less one minute. A day later 10:28:59 counts as 10:28
    // and still leaves 60 seconds, while one second later the wait is over, shown as nullopt.
    struct Case {
        LocalDateTime now;
        std::optional<std::int64_t> left;
    } cases[] = {
        {{2026, 12, 23, 10, 30, 20}, 24 * 3600 - 60},
        {{2026, 12, 24, 10, 28, 59}, 60},
        {{2026, 12, 24, 10, 29, 0}, std::nullopt},
        {{2026, 12, 31, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DailyWait::remaining(*stored, c.now), c.left) << c.now.iso();
}

TEST(DailyWait, CountdownReadsHoursAndMinutesOrMinutesAndSeconds) {
    // The form changes at 3600 seconds: 3599 reads "59m 59s" and 3600 reads "1h 0m". Zero parts
    // are written out, and 86,340 seconds, the wait right after collecting in the test above,
    // reads "23h 59m".
    struct Case {
        std::int64_t seconds;
        const char* shown;
    } cases[] = {{(1 * 60 + 44) * 60, "1h 44m"}, {40 * 60, "40m 0s"},       {3600, "1h 0m"},
                 {24 * 3600 - 60, "23h 59m"},    {59 * 60 + 59, "59m 59s"}, {60, "1m 0s"}};
    for (const auto& c : cases)
        EXPECT_EQ(DailyWait::countdown(c.seconds), c.shown) << c.seconds;
}
