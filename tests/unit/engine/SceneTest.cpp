/*
 * Tests how the scene manager changes scenes. A plain load is only requested by the call and
 * carried out at the end of the next tick; a background load can be held back through the
 * operation object it returns. Both tests advance frame by frame and look at the active scene
 * between ticks.
 */
#include <gtest/gtest.h>

#include "Probe.h"

using namespace platform;

TEST(Scenes, LoadReplacesTheSceneAtTheEndOfTheFrameAndKeepsPersistentObjects) {
    test::Journal j; // outlives the engine, whose teardown still calls the probes
    Engine engine;
    test::setScenes(engine, {{"First",
                              [&](Scene& s) {
                                  auto& keep = s.create("Keeper");
                                  keep.addComponent<test::Probe>(j, "keep");
                                  // Marked while the scene is being built, so it is exempt before
                                  // any load can be requested.
                                  s.engine().scenes().dontDestroyOnLoad(keep);
                                  s.create("Old").addComponent<test::Probe>(j, "old");
                              }},
                             {"Second", [&](Scene& s) { s.create("New"); }}});
    engine.start();
    engine.tick(test::frame);
    // The result says that the request was accepted, not that the scene has changed.
    EXPECT_TRUE(engine.scenes().load("Second"));
    EXPECT_EQ(engine.scenes().active()->name(), "First"); // not before the frame ends
    j.lines.clear();
    engine.tick(test::frame);
    EXPECT_EQ(engine.scenes().active()->name(), "Second");
    EXPECT_NE(engine.find("/Keeper"), nullptr);
    EXPECT_NE(engine.find("/New"), nullptr);
    EXPECT_EQ(engine.find("/Old"), nullptr);
    EXPECT_NE(j.joined().find("old.destroy"), std::string::npos);
    // The kept object is not even disabled and re-enabled during the switch.
    EXPECT_EQ(j.joined().find("keep.disable"), std::string::npos);
    EXPECT_FALSE(engine.scenes().load("Missing"));
    // Indexes follow the build list, which has two entries, so 7 is refused just like an unknown
    // name.
    EXPECT_FALSE(engine.scenes().load(7));
}

TEST(Scenes, BackgroundLoadStopsAtNinetyPercentUntilSwitchedIn) {
    Engine engine;
    test::setScenes(engine, {{"Splash", nullptr}, {"Menu", [](Scene& s) { s.create("Menu"); }}});
    engine.start();
    auto op = engine.scenes().loadAsync(1);
    // Set before the first tick, so that the load cannot switch the scene in by itself.
    op->allowSceneActivation = false;
    engine.tick(test::frame);
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    engine.tick(test::frame);
    // A second frame at the same value shows that the load is held, not merely slow.
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    EXPECT_EQ(engine.scenes().active()->name(), "Splash");
    op->allowSceneActivation = true;
    engine.tick(test::frame);
    EXPECT_TRUE(op->isDone);
    EXPECT_EQ(engine.scenes().active()->name(), "Menu");
}
