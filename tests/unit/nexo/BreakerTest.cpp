// The breaker in front of the shared directory's Redis: opened by a failure, it answers callers at
// once and lets one probe through per interval; the probe that gets an answer closes it.
#include <gtest/gtest.h>

#include "nexo/server/Breaker.h"

namespace {

using nexo::server::Breaker;
using namespace std::chrono_literals;

TEST(Breaker, OpensOnAFailureProbesOncePerIntervalAndClosesOnAnAnswer) {
    Breaker breaker(200ms);
    const auto t0 = Breaker::Clock::time_point{} + 1h;
    EXPECT_FALSE(breaker.isOpen());
    EXPECT_FALSE(breaker.takeProbe(t0)) << "a closed breaker needs no probe";

    EXPECT_TRUE(breaker.failed(t0)) << "the first failure opens it";
    EXPECT_TRUE(breaker.isOpen());
    EXPECT_FALSE(breaker.failed(t0 + 10ms)) << "already open";

    struct Step {
        std::chrono::milliseconds at;
        bool probe;
    };
    // The second failure (at 10 ms) put the next probe at 210 ms; each probe taken puts it one
    // interval further.
    for (const Step& s : {Step{100ms, false}, Step{209ms, false}, Step{210ms, true}, Step{300ms, false},
                          Step{410ms, true}, Step{411ms, false}})
        EXPECT_EQ(breaker.takeProbe(t0 + s.at), s.probe) << s.at.count() << " ms";

    EXPECT_TRUE(breaker.succeeded()) << "an answer closes it";
    EXPECT_FALSE(breaker.isOpen());
    EXPECT_FALSE(breaker.succeeded()) << "already closed";
    EXPECT_FALSE(breaker.takeProbe(t0 + 1s));
}

} // namespace
