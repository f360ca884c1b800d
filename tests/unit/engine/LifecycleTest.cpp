/*
 * Checks the order in which the engine calls component hooks, when activation and destruction take
 * effect, how reparenting changes paths, and how a rect is resolved. The hook tests build a
 * one-scene engine through test::setScenes, start it and advance it by ticks of 1/60 s, while
 * Probe components append to a Journal that is compared as one comma-joined string. Clearing the
 * journal between steps limits an expectation to the hooks of the step just run. The rect test
 * needs no engine and works on bare GameObjects.
 */
#include <gtest/gtest.h>

#include "Probe.h"

using namespace platform;
using test::Journal;
using test::Probe;

TEST(Lifecycle, RunsHooksInOrderAcrossFrames) {
    Journal j; // outlives the engine, whose teardown still calls the probes
    Engine engine;
    test::setScenes(engine, {{"A", [&](Scene& s) {
                                  s.create("a").addComponent<Probe>(j, "a");
                                  s.create("b").addComponent<Probe>(j, "b");
                              }}});
    engine.start();
    // Create and enable run as a pair while the scene is built, so b.create follows a.enable;
    // onStart waits for the first tick.
    EXPECT_EQ(j.joined(), "a.create,a.enable,b.create,b.enable");
    j.lines.clear();
    engine.tick(test::frame);
    // Within a frame the phases go across the components: both starts, then both updates, then
    // both late updates.
    EXPECT_EQ(j.joined(), "a.start,b.start,a.update,b.update,a.late,b.late");
    j.lines.clear();
    engine.tick(test::frame);
    EXPECT_EQ(j.joined(), "a.update,b.update,a.late,b.late");
}

TEST(Lifecycle, InactiveObjectCreatesOnFirstActivationAndDisablesOnDeactivate) {
    Journal j; // outlives the engine, whose teardown still calls the probes
    Engine engine;
    GameObject* hidden = nullptr;
    test::setScenes(engine, {{"A", [&](Scene& s) {
                                  hidden = &s.create("hidden");
                                  // Deactivated before the child is attached, so the probe has an
                                  // inactive ancestor from the outset.
                                  hidden->setActive(false);
                                  hidden->addChild("inner").addComponent<Probe>(j, "inner");
                              }}});
    engine.start();
    engine.tick(test::frame);
    EXPECT_EQ(j.joined(), "");
    hidden->setActive(true);
    // setActive runs the hooks before it returns; no tick is needed.
    EXPECT_EQ(j.joined(), "inner.create,inner.enable");
    j.lines.clear();
    hidden->setActive(false);
    EXPECT_EQ(j.joined(), "inner.disable");
    // The child keeps its own flag; only the state derived from its ancestors turns false.
    EXPECT_FALSE(hidden->child(0)->activeInHierarchy());
    EXPECT_TRUE(hidden->child(0)->activeSelf());
}

TEST(Lifecycle, DestroyIsDeferredToTheEndOfTheFrameAndRefsGoNull) {
    Journal j; // outlives the engine, whose teardown still calls the probes
    Engine engine;
    test::setScenes(engine, {{"A", [&](Scene& s) { s.create("victim").addComponent<Probe>(j, "v"); }}});
    engine.start();
    GameObject* victim = engine.find("/victim");
    ASSERT_NE(victim, nullptr);
    Ref<GameObject> ref(victim);
    victim->destroy();
    EXPECT_TRUE(ref); // still there until the frame ends
    engine.tick(test::frame);
    EXPECT_FALSE(ref);
    EXPECT_EQ(engine.find("/victim"), nullptr);
    // A substring search, because the same frame may journal other hooks before the teardown.
    EXPECT_NE(j.joined().find("v.disable,v.destroy"), std::string::npos);
}

TEST(Lifecycle, ReparentingMovesChildrenAndKeepsOrder) {
    Engine engine;
    test::setScenes(engine, {{"A", [&](Scene& s) {
                                  auto& a = s.create("a");
                                  a.addChild("1");
                                  a.addChild("2");
                                  s.create("b");
                              }}});
    engine.start();
    GameObject* one = engine.find("/a/1");
    one->setParent(engine.find("/b"));
    EXPECT_EQ(one->path(), "/b/1");
    EXPECT_EQ(engine.find("/a")->childCount(), 1u);
    // Index 0 puts "2" ahead of "1", which was moved here first.
    engine.find("/a/2")->setParent(engine.find("/b"), 0);
    EXPECT_EQ(engine.find("/b")->child(0)->name(), "2");
    // An object can never become its own descendant.
    engine.find("/b")->setParent(engine.find("/b/2"));
    // The refused call left b directly under a parentless root; had it worked, this would be b
    // itself.
    EXPECT_EQ(engine.find("/b")->parent()->parent(), nullptr);
}

TEST(Lifecycle, RectResolvesAnchorsPivotAndPosition) {
    GameObject parent("p");
    parent.rect = RectTransform::fixed(100, 100, 400, 200);
    auto& child = parent.addChild("c");
    child.rect = RectTransform::fixed(0, 0, 40, 20, {0.5f, 0.5f}, {0.5f, 0.5f});
    // The anchor is the parent's centre, 100 + 400 / 2 = 300 and 100 + 200 / 2 = 200; the centred
    // pivot takes off half the child's size, giving 280 and 190.
    EXPECT_EQ(child.worldRect(), (Rect{280, 190, 40, 20}));
    child.setPosition({500, 300, 0});
    EXPECT_EQ(child.position(), (Vec3{500, 300, 0}));
    // A position names the pivot, not the corner: 500 - 20 = 480 and 300 - 10 = 290.
    EXPECT_EQ(child.worldRect(), (Rect{480, 290, 40, 20}));
}
