// The client's estimate of the service's clock, fed with events and explicit local times: the
// offset from round trips, new clocks at connected / joined / left room, and the float32 rule.

#include <gtest/gtest.h>

#include <cmath>

#include "nexo/client/ServerClock.h"

using nexo::ServerClock;

namespace {
// A local monotonic clock that has run for 40 days, so a careless offset would show.
constexpr double uptime = 40 * 24 * 3600.0;
} // namespace

// Each answer is (sent, service's reading, arrived) in local seconds after `uptime`; the estimate
// follows the shortest round trip so far and ignores longer ones and impossible ones.
TEST(ServerClock, KeepsTheSampleWithTheShortestRoundTrip) {
    struct Case {
        const char* what;
        double sent, serverTime, arrived;
        double expectedNow; // the service's clock at local uptime + 1.0 after the sample
        double expectedRtt;
    };
    const Case cases[] = {
        // The service read 100.0 in the middle of a 200 ms trip: 100.1 at arrival.
        {"first answer", 0.0, 100.0, 0.2, 100.0 + 0.1 + 0.8, 0.2},
        {"a longer trip changes nothing", 0.3, 250.0, 0.9, 100.9, 0.2},
        {"a shorter trip replaces it", 0.40, 100.5, 0.42, 100.5 + 0.01 + 0.58, 0.02},
        {"an answer that came back before it left", 0.6, 999.0, 0.5, 101.09, 0.02},
    };
    ServerClock clock;
    clock.restart(50.0, uptime); // the coarse value of connected, no round trip yet
    EXPECT_DOUBLE_EQ(clock.now(uptime + 1.0), 51.0);
    EXPECT_LT(clock.bestRoundTrip(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.sample(uptime + c.sent, c.serverTime, uptime + c.arrived);
        EXPECT_NEAR(clock.now(uptime + 1.0), c.expectedNow, 1e-6);
        EXPECT_NEAR(clock.bestRoundTrip(), c.expectedRtt, 1e-6);
    }
}

// Connected and joined bring the service's new clock; left room keeps the reading continuous
// until answers come. Answers to requests sent before the change belong to the old clock.
TEST(ServerClock, StartsANewClockAtEachChangeOfTheServicesClock) {
    ServerClock clock;
    EXPECT_TRUE(clock.observe(nexo::ConnectedEvent{"Ada", 7200.0}, uptime));
    EXPECT_FALSE(clock.observe(nexo::TimeEvent{uptime, 7200.5}, uptime + 0.2));
    EXPECT_NEAR(clock.now(uptime + 0.2), 7200.6, 1e-6);

    nexo::JoinedEvent joined;
    joined.serverTime = 0.25; // the room's clock: the room was created 250 ms ago
    EXPECT_TRUE(clock.observe(joined, uptime + 1.0));
    EXPECT_NEAR(clock.now(uptime + 1.0), 0.25, 1e-9);
    EXPECT_LT(clock.bestRoundTrip(), 0);
    // Asked on the session's clock, answered after the join: ignored.
    clock.observe(nexo::TimeEvent{uptime + 0.5, 7201.0}, uptime + 1.1);
    EXPECT_NEAR(clock.now(uptime + 1.1), 0.35, 1e-9);
    clock.observe(nexo::TimeEvent{uptime + 1.0, 0.30}, uptime + 1.02);
    EXPECT_NEAR(clock.now(uptime + 1.02), 0.31, 1e-9);

    EXPECT_TRUE(clock.observe(nexo::LeftRoomEvent{}, uptime + 2.0));
    EXPECT_NEAR(clock.now(uptime + 2.0), 1.29, 1e-9);
    EXPECT_LT(clock.bestRoundTrip(), 0);

    // Other events say nothing about the clock.
    EXPECT_FALSE(clock.observe(nexo::RoomPropertiesEvent{}, uptime + 3.0));
    EXPECT_NEAR(clock.now(uptime + 3.0), 2.29, 1e-9);
}

// The duel narrows server time to float32 and compares such values. On the room's clock a
// reading keeps steps of at most 0.5 ms for 2.3 hours, however long this machine has been up:
// readings 1 ms apart stay apart and within 0.5 ms of the double after narrowing.
TEST(ServerClock, KeepsMillisecondStepsAfterNarrowingToFloat32) {
    for (double roomAge : {0.001, 65.0, 600.0, 3600.0, 8191.0}) {
        SCOPED_TRACE(roomAge);
        ServerClock clock;
        // The session's clock of a long session first; the join moves to the room's.
        clock.observe(nexo::ConnectedEvent{"Ada", 5e6}, uptime - 100.0);
        nexo::JoinedEvent joined;
        joined.serverTime = 0.0;
        clock.observe(joined, uptime);
        const double reading = clock.now(uptime + roomAge);
        const double later = clock.now(uptime + roomAge + 0.001);
        EXPECT_NEAR(reading, roomAge, 1e-6);
        EXPECT_LE(std::abs(static_cast<float>(reading) - reading), 0.0005);
        EXPECT_LT(static_cast<float>(reading), static_cast<float>(later));
    }
}
