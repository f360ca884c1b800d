// The plain session's keepalive on an injected clock: a peer that answers is kept however late the
// timer fires; one that does not is dropped at the idle timeout; a close left unanswered ends the
// connection after 2 s.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nexo/server/Keepalive.h"

using namespace nexo::server;
using namespace std::chrono_literals;
using Action = Keepalive::Action;

namespace {

// Half of this, 1500 ms, is both the quiet time before a ping and the least time a peer gets to
// answer one.
constexpr auto idle = 3000ms;

// One event fed to the keepalive. atMs counts from the start of the case, not from the step
// before, so steps must be listed in ascending order.
struct Step {
    enum Kind { Receive, Timer, Close } kind;
    int atMs;
    Action expected = Action::None; // for Timer
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

} // namespace

TEST(Keepalive, DecidesFromWhatWasReceivedNotFromThePunctualityOfTheTimer) {
    // A drop needs an unanswered ping, not just a long silence: in the second case the timer at
    // 7000 comes 3399 ms after the last data, beyond idle, yet it pings because the earlier ping
    // was answered. In the late-ping case the limit moves from 3000 to 2900 + 1500 = 4400. Once a
    // close has begun, received data no longer counts: 500 + 2000 = 2500 stands despite the data
    // at 2400.
    const std::vector<Case> cases = {
        {"prompt pong: kept, and pinged again after the next quiet half",
         {{Step::Timer, 1500, Action::Ping},
          {Step::Receive, 1501},
          {Step::Timer, 3001, Action::Ping},
          {Step::Receive, 3002},
          {Step::Timer, 4502, Action::Ping}}},
        {"pong, then the deadline fires late: kept and pinged",
         {{Step::Timer, 1500, Action::Ping},
          {Step::Receive, 1500},
          {Step::Timer, 3600, Action::Ping},
          {Step::Receive, 3601},
          {Step::Timer, 7000, Action::Ping}}},
        {"data instead of a pong: kept",
         {{Step::Timer, 1500, Action::Ping},
          {Step::Receive, 2000},
          {Step::Timer, 3000, Action::None},
          {Step::Timer, 3500, Action::Ping}}},
        {"no pong: dropped at the idle timeout, not before",
         {{Step::Timer, 1500, Action::Ping},
          {Step::Timer, 2999, Action::None},
          {Step::Timer, 3000, Action::Drop}}},
        {"the ping itself went out late: the peer still gets half the idle time to answer",
         {{Step::Timer, 2900, Action::Ping},
          {Step::Timer, 3000, Action::None},
          {Step::Timer, 4399, Action::None},
          {Step::Timer, 4400, Action::Drop}}},
        {"a close left unanswered: dropped at 2 s, whatever else arrives",
         {{Step::Close, 500},
          {Step::Receive, 1000},
          {Step::Timer, 1000, Action::None},
          {Step::Receive, 2400},
          {Step::Timer, 2499, Action::None},
          {Step::Timer, 2500, Action::Drop}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An hour past the epoch, so no time in a case equals a default-constructed time_point.
        const auto t0 = Clock::time_point{} + 1h;
        Keepalive k(idle);
        k.start(t0);
        for (const auto& s : c.steps) {
            const auto at = t0 + std::chrono::milliseconds(s.atMs);
            SCOPED_TRACE("at " + std::to_string(s.atMs) + " ms");
            switch (s.kind) {
            case Step::Receive:
                k.received(at);
                break;
            case Step::Close:
                k.closeBegun(at);
                break;
            case Step::Timer:
                EXPECT_EQ(k.onTimer(at), s.expected);
                break;
            }
        }
    }
}

// A peer that answers every ping within `answerMs` lives through ten minutes however late every
// firing of the timer is; a peer that never answers is dropped, and never before the idle timeout.
TEST(Keepalive, AnAnsweringPeerIsNeverDroppedHoweverLateTheTimer) {
    // The values sit on and around the limits: 1499 and 1500 at half the idle time, 2999 just
    // below the whole of it and 10000 far beyond.
    for (int lateMs : {0, 1, 10, 400, 1499, 1500, 2999, 10000}) {
        // The slowest answer, 1000 ms, is still within the 1500 ms a ping allows.
        for (int answerMs : {0, 1, 100, 1000}) {
            SCOPED_TRACE("timer late by " + std::to_string(lateMs) + " ms, answers after " +
                         std::to_string(answerMs));
            auto now = Clock::time_point{} + 1h;
            const auto end = now + 10min;
            Keepalive k(idle);
            k.start(now);
            int pings = 0;
            while (now < end) {
                // The deadline may already lie behind the simulated time; max keeps the clock from
                // running backwards before the lateness is added.
                now = std::max(now, k.nextDeadline()) + std::chrono::milliseconds(lateMs);
                const auto action = k.onTimer(now);
                // With a lateness of 10000 even the first firing finds more than 10 s of silence,
                // and it must still ping rather than drop.
                ASSERT_NE(action, Action::Drop);
                if (action == Action::Ping) {
                    ++pings;
                    k.received(now + std::chrono::milliseconds(answerMs));
                    // Time moves on to the answer, so the next firing cannot come before it.
                    now += std::chrono::milliseconds(answerMs);
                }
            }
            // Without this, a keepalive that did nothing for ten minutes would pass.
            EXPECT_GT(pings, 0);
        }
        SCOPED_TRACE("a silent peer, timer late by " + std::to_string(lateMs) + " ms");
        const auto t0 = Clock::time_point{} + 1h;
        auto now = t0;
        Keepalive k(idle);
        k.start(now);
        Action action = Action::None;
        // The bound turns a keepalive that does not drop into a failed expectation instead of an
        // endless loop.
        for (int firings = 0; firings < 10 && action != Action::Drop; ++firings) {
            now = std::max(now, k.nextDeadline()) + std::chrono::milliseconds(lateMs);
            action = k.onTimer(now);
        }
        EXPECT_EQ(action, Action::Drop);
        // Equality is allowed: a punctual timer may drop at exactly 3000 ms.
        EXPECT_GE(now - t0, idle);
    }
}
