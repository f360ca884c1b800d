/*
 * Pins down date formatting, strict parsing and calendar arithmetic, and the ranges and
 * repeatability of the random generator. Dates and seeds are fixed, so no result depends on the
 * machine's clock or on chance.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/engine/Clock.h"
#include "platform/engine/Random.h"

using namespace platform;

TEST(Clock, FormatsAndParsesTheProfilePattern) {
    LocalDateTime t{2026, 12, 23, 10, 5, 20};
    EXPECT_EQ(t.format("dd-MM-yyyy HH:mm"), "23-12-2026 10:05");
    // The pattern has no seconds, so the 20 seconds of the original time come back as 0.
    EXPECT_EQ(LocalDateTime::parse("23-12-2026 10:05", "dd-MM-yyyy HH:mm"),
              std::optional(LocalDateTime{2026, 12, 23, 10, 5, 0}));
    // 59 seconds before midnight of a new year crosses day, month and year.
    LocalDateTime newYear{2027, 1, 1, 0, 0, 30};
    EXPECT_EQ(newYear.plusSeconds(-59).format("dd-MM-yyyy HH:mm"), "31-12-2026 23:59");
    LocalDateTime leap{2028, 3, 1, 0, 0, 0};
    EXPECT_EQ(leap.plusSeconds(-1).day, 29);

    // Each text breaks one rule; the last has the right shape, but 2027 is not a leap year.
    const char* bad[] = {"",
                         "23-12-2026",
                         "32-12-2026 10:05",
                         "23-13-2026 10:05",
                         "23-12-2026 24:00",
                         "aa-12-2026 10:05",
                         "23-12-2026 10:05 extra",
                         "29-02-2027 10:00"};
    for (auto text : bad)
        EXPECT_FALSE(LocalDateTime::parse(text, "dd-MM-yyyy HH:mm")) << text;
    EXPECT_EQ(LocalDateTime::parseIso("2026-12-23T10:30:20"),
              std::optional(LocalDateTime{2026, 12, 23, 10, 30, 20}));
}

TEST(Random, RangesAreHalfOpenAndSeedsRepeat) {
    Random a(7), b(7);
    std::map<int, int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = a.range(0, 5);
        // Both generators draw once per pass, which keeps their sequences in step.
        EXPECT_EQ(v, b.range(0, 5));
        seen[v]++;
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen.begin()->first, 0);
    EXPECT_EQ(seen.rbegin()->first, 4);
    // An empty range returns its lower bound.
    EXPECT_EQ(a.range(3, 3), 3);
}
