// nexo-bench's load schedule and verdict: the window asks for exactly members x rate x seconds
// writes wherever it falls against the members' offsets, a write belongs to it by its intended
// time (so sent and delivered are counted over the same writes), and a generator that did not
// send what it was asked, or sent it late, is told so.

#include <gtest/gtest.h>

#include "nexo/bench/LoadSchedule.h"

using nexo::bench::judgeSending;
using nexo::bench::LoadSchedule;

namespace {

constexpr std::int64_t ms = 1000000;

LoadSchedule schedule(int members, double rate, std::int64_t windowStart, double seconds) {
    LoadSchedule s;
    s.startNs = 5 * ms;
    s.periodNs = static_cast<std::int64_t>(1e9 / rate);
    s.members = members;
    s.windowStartNs = windowStart;
    s.windowEndNs = windowStart + static_cast<std::int64_t>(seconds * 1e9);
    return s;
}

} // namespace

TEST(LoadSchedule, WindowAsksForMembersTimesRateTimesSeconds) {
    struct Case {
        int members;
        double rate;
        std::int64_t windowStart; // against the schedule's start at 5 ms
        double seconds;
    };
    const Case cases[] = {
        {2000, 10, 1005 * ms, 10},     // the window starts exactly on member 0's write
        {2000, 10, 1005 * ms + 1, 10}, // one nanosecond later: member 0's next write instead
        {2000, 10, 1037 * ms, 10},     // in the middle of the members' offsets
        {2000, 200, 1002 * ms, 10},    // several writes per member per millisecond of offsets
        {3, 7, 1000 * ms, 3},          // offsets that do not divide the period
        {2000, 50, 5 * ms, 2.5},       // from the very first write
    };
    for (const auto& c : cases) {
        const auto s = schedule(c.members, c.rate, c.windowStart, c.seconds);
        std::uint64_t counted = 0;
        for (int i = 0; i < c.members; ++i)
            for (std::int32_t seq = 1; s.intendedNs(i, seq) < s.windowEndNs; ++seq)
                counted += s.inWindow(i, seq) ? 1 : 0;
        const auto expected = static_cast<std::uint64_t>(c.members * c.rate * c.seconds + 0.5);
        EXPECT_EQ(s.askedInWindow(), counted) << c.members << " at " << c.rate;
        EXPECT_EQ(s.askedInWindow(), expected) << c.members << " at " << c.rate;
    }
}

TEST(LoadSchedule, AWriteBelongsToTheWindowByItsIntendedTime) {
    const auto s = schedule(4, 10, 1005 * ms, 1);
    // Member 2 starts half a period late: its writes are meant for 55 ms, 155 ms, ...
    EXPECT_EQ(s.intendedNs(2, 1), 55 * ms);
    EXPECT_EQ(s.intendedNs(2, 11), 1055 * ms);
    EXPECT_FALSE(s.inWindow(2, 10)); // 955 ms
    EXPECT_TRUE(s.inWindow(2, 11));
    EXPECT_TRUE(s.inWindow(0, 11));  // exactly at the window's start
    EXPECT_FALSE(s.inWindow(0, 21)); // exactly at its end
    EXPECT_EQ(s.writesBefore(2, 55 * ms), 0);
    EXPECT_EQ(s.writesBefore(2, 55 * ms + 1), 1);
}

TEST(LoadSchedule, VerdictSaysWhenTheGeneratorFellBehind) {
    struct Case {
        std::uint64_t asked, sentDuringWindow;
        double lagP99Ms;
        bool fellBehind;
    };
    const Case cases[] = {
        {400000, 400000, 0.2, false},
        {400000, 396000, 0.2, false}, // 99 %: within the tolerance
        {400000, 395999, 0.2, true},  // just under it
        {400000, 351000, 0.2, true},  // the shortfall of a scheduler that cannot keep up
        {400000, 400000, 1.5, true},  // all sent, but late
        {0, 0, 0, true},              // nothing asked, nothing measured
    };
    for (const auto& c : cases) {
        const auto v = judgeSending(c.asked, c.sentDuringWindow, c.lagP99Ms);
        EXPECT_EQ(v.fellBehind, c.fellBehind)
            << c.sentDuringWindow << " of " << c.asked << ", lag " << c.lagP99Ms;
        EXPECT_EQ(v.why.empty(), !c.fellBehind) << v.why;
    }
}
