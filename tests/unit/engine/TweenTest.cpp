/*
 * Tests value tweens that report to their target by callback name. The names are looked up among
 * the operations of the target's reflection table, so Counter registers its two methods there and
 * records the calls. One test follows a tween through its delay to its end, the other removes the
 * target midway; in both the engine must finally hold no tweens.
 */
#include <gtest/gtest.h>

#include "Probe.h"
#include "platform/engine/Log.h"

using namespace platform;

namespace {
class Counter : public Component {
  public:
    std::vector<int> values;
    int starts = 0;
    void onUpdateCount(int v) { values.push_back(v); }
    void playCountingSound() { ++starts; }
    const ClassInfo& reflection() const override {
        static const ClassInfo info = Reflect<Counter>("Counter")
                                          .op("onUpdateCount", &Counter::onUpdateCount)
                                          .op("playCountingSound", &Counter::playCountingSound)
                                          .build();
        return info;
    }
};
} // namespace

TEST(Tween, CallsNamedCallbacksAfterTheDelayAndEndsOnTheEndValue) {
    Engine engine;
    Counter* counter = nullptr;
    test::setScenes(engine, {{"A", [&](Scene& s) { counter = &s.create("c").addComponent<Counter>(); }}});
    engine.start();
    // The delay comes before the duration, so the end is due at 0.5 + 1.0 = 1.5 s, or 90 frames.
    engine.tweens()
        .value(*counter, 0, 7, 1.0f)
        .setDelay(0.5f)
        .setOnUpdate("onUpdateCount")
        .setOnStart("playCountingSound");
    for (int i = 0; i < 29; ++i)
        engine.tick(test::frame);
    // 29 frames are about 0.483 s, just inside the delay.
    EXPECT_TRUE(counter->values.empty());
    for (int i = 0; i < 70; ++i)
        engine.tick(test::frame);
    EXPECT_EQ(counter->starts, 1);
    ASSERT_FALSE(counter->values.empty());
    EXPECT_EQ(counter->values.back(), 7);
    // Repeats are allowed, since several frames can round to the same integer, but no step back.
    EXPECT_TRUE(std::is_sorted(counter->values.begin(), counter->values.end()));
    // The 60 active frames are enough for seven steps, so no integer may be skipped.
    for (int v = 1; v <= 7; ++v)
        EXPECT_NE(std::find(counter->values.begin(), counter->values.end(), v), counter->values.end()) << v;
    EXPECT_EQ(engine.tweens().count(), 0u);
}

TEST(Tween, DiesWithItsTargetAndLogsUnknownCallbacks) {
    Engine engine;
    Counter* counter = nullptr;
    test::setScenes(engine, {{"A", [&](Scene& s) { counter = &s.create("c").addComponent<Counter>(); }}});
    engine.start();
    engine.tweens().value(*counter, 0, 5, 1.0f).setOnUpdate("noSuchCallback");
    // Checked before any tick: the unknown name is logged when it is set, not when it would first
    // be called.
    EXPECT_TRUE(platform::log().contains("noSuchCallback"));
    counter->gameObject().destroy();
    for (int i = 0; i < 5; ++i)
        engine.tick(test::frame);
    // Five frames are about 0.083 s of a 1 s tween, so it went because its target did, not by
    // finishing.
    EXPECT_EQ(engine.tweens().count(), 0u);
}
