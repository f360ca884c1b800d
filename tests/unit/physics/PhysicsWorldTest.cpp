// The physics layer: bodies fall and land, follow the time scale and game code's moves; triggers
// report each entry once; destroying and disabling things while reports are delivered is safe.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PhysicsFixture.h"
#include "platform/physics/Trigger.h"

using namespace platform;
using test::PhysicsFixture;

namespace {

// A trigger that writes down what it is told, and can act on an entry the way game code might.
class RecordingTrigger : public Trigger {
  public:
    std::vector<std::string> reports;
    std::function<void(GameObject&)> onEnter;

  protected:
    void onTriggerEnter(GameObject& other) override {
        reports.push_back("enter " + other.name());
        if (onEnter)
            onEnter(other);
    }
    void onTriggerExit(GameObject& other) override { reports.push_back("exit " + other.name()); }
};

using Reports = std::vector<std::string>;

} // namespace

TEST_F(PhysicsFixture, ABodyFallsUnderGravityAndLandsOnTheFloor) {
    floor();
    auto& ball = place("Ball", 960, 500, 40, 40);
    auto& body = addBody(ball, BodyType::dynamicBody, ColliderShape::circle);

    // Half a second of free fall: about ½·980·0.5² = 122 pixels (the integrator runs slightly ahead).
    frames(30);
    EXPECT_TRUE(body.isSimulated());
    EXPECT_NEAR(at(ball).y - 500, 125, 10);
    EXPECT_NEAR(at(ball).x, 960, 0.01);
    EXPECT_GT(body.velocity().y, 400);

    // Resting on the floor's top (y 980) with its radius of 20, within the simulator's skin.
    frames(180);
    EXPECT_NEAR(at(ball).y, 960, 2.5);
    EXPECT_NEAR(body.velocity().y, 0, 1);
    EXPECT_EQ(world->bodyCount(), 2u);
}

TEST_F(PhysicsFixture, BodiesFollowTheTimeScale) {
    auto& ball = place("Ball", 960, 500, 40, 40);
    addBody(ball, BodyType::dynamicBody, ColliderShape::circle);
    frames(1);
    const long long stepsBefore = world->stepCount();
    const float yBefore = at(ball).y;

    // A paused level: ten seconds of frames add a tenth of a millisecond of game time.
    engine.time().setTimeScale(0.00001f);
    frames(600);
    EXPECT_EQ(world->stepCount(), stepsBefore);
    EXPECT_FLOAT_EQ(at(ball).y, yBefore);

    // Half speed: one step every other frame.
    engine.time().setTimeScale(0.5f);
    frames(120);
    EXPECT_EQ(world->stepCount(), stepsBefore + 60);
    EXPECT_GT(at(ball).y, yBefore + 100);
}

TEST_F(PhysicsFixture, ALongFrameRunsAtMostTheStepsAllowed) {
    auto& ball = place("Ball", 960, 100, 40, 40);
    addBody(ball, BodyType::dynamicBody);
    frames(1);
    const long long before = world->stepCount();
    frames(1, 2.0f); // a two-second hitch
    EXPECT_EQ(world->stepCount(), before + world->def().maxStepsPerFrame);
    frames(1);
    EXPECT_EQ(world->stepCount(), before + world->def().maxStepsPerFrame + 1);
}

TEST_F(PhysicsFixture, GameCodeMovingAnObjectTakesItsBodyAlong) {
    floor();
    auto& ball = place("Ball", 300, 960, 40, 40);
    auto& body = addBody(ball, BodyType::dynamicBody, ColliderShape::circle);
    frames(30);
    ASSERT_NEAR(at(ball).y, 960, 2.5);

    // Lifted by game code: the body starts from there and falls again.
    ball.setPosition({300, 200, 0});
    frames(1);
    EXPECT_LT(at(ball).y, 210);
    EXPECT_GT(at(ball).y, 200);

    // Teleported: the place, the rotation and zero velocities, all at once.
    body.setVelocity({500, 0});
    body.teleport({700, 300}, 45);
    EXPECT_EQ(at(ball).x, 700);
    EXPECT_EQ(ball.rect.rotation, 45);
    EXPECT_EQ(body.velocity().x, 0);
    frames(1);
    EXPECT_NEAR(at(ball).x, 700, 0.01);
    EXPECT_NEAR(ball.rect.rotation, 45, 0.01);
}

TEST_F(PhysicsFixture, AVelocitySetBeforeTheFirstStepIsKept) {
    makeWorld({.gravity = {0, 0}});
    auto& ball = place("Ball", 100, 100, 20, 20);
    auto& body = addBody(ball, BodyType::kinematicBody);
    body.setVelocity({600, 0});
    EXPECT_FALSE(body.isSimulated());
    EXPECT_EQ(body.velocity().x, 600);
    frames(60);
    EXPECT_NEAR(at(ball).x, 700, 1);
}

TEST_F(PhysicsFixture, MisuseIsLoggedAndLeavesTheBodyInert) {
    // An unsized object.
    auto& flat = place("Flat", 100, 100, 0, 0);
    auto& flatBody = addBody(flat, BodyType::dynamicBody);
    frames(2);
    EXPECT_FALSE(flatBody.isSimulated());
    EXPECT_TRUE(log.contains("the physics body of /Flat has an empty rectangle"));
    EXPECT_EQ(at(flat).y, 100);

    // No world for the engine.
    world.reset();
    auto& lost = place("Lost", 100, 100, 10, 10);
    auto& lostBody = addBody(lost, BodyType::dynamicBody);
    frames(2);
    EXPECT_FALSE(lostBody.isSimulated());
    EXPECT_TRUE(log.contains("the physics body of /Lost has no world"));

    // A second world for one engine stays idle and the first keeps its bodies.
    makeWorld({});
    PhysicsWorld second(engine);
    EXPECT_EQ(PhysicsWorld::of(engine), world.get());
    EXPECT_TRUE(log.contains("this engine already has a physics world"));
}

TEST_F(PhysicsFixture, AWorldMadeLateAdoptsTheEnabledBodiesAndLeavesThemWhenItGoes) {
    world.reset();
    auto& ball = place("Ball", 960, 500, 40, 40);
    auto& body = addBody(ball, BodyType::dynamicBody);
    makeWorld({});
    frames(10);
    EXPECT_TRUE(body.isSimulated());
    const float y = at(ball).y;
    EXPECT_GT(y, 500);

    world.reset();
    EXPECT_FALSE(body.isSimulated());
    frames(10);
    EXPECT_EQ(at(ball).y, y);
    ball.destroy();
    frames(1);
}

// ---- triggers ---------------------------------------------------------------------------------

struct TriggerFixture : PhysicsFixture {
    RecordingTrigger* trigger = nullptr;
    void SetUp() override {
        PhysicsFixture::SetUp();
        makeGate();
    }
    // A world without gravity and a static gate of 100×100 pixels centred at (960, 500).
    void makeGate() {
        makeWorld({.gravity = {0, 0}});
        trigger = &addBody<RecordingTrigger>(place("Gate", 960, 500, 100, 100), BodyType::staticBody);
    }
    // A small dynamic body left of the gate, moving right at 600 pixels a second: it is inside
    // the gate for a sixth of a second and clear of it after half a second.
    PhysicsBody& mover(const char* name, float y = 500) {
        auto& body = addBody(place(name, 800, y, 20, 20), BodyType::dynamicBody, ColliderShape::circle);
        body.setVelocity({600, 0});
        return body;
    }
};

TEST_F(TriggerFixture, ReportsEachEntryOnceAndEachExit) {
    auto& ring = mover("Ring");
    frames(20); // inside after about 0.17 s, for several frames
    EXPECT_EQ(trigger->reports, (Reports{"enter Ring"}));
    ASSERT_EQ(trigger->overlapping().size(), 1u);
    EXPECT_EQ(trigger->overlapping()[0], &ring.gameObject());

    frames(20);
    EXPECT_EQ(trigger->reports, (Reports{"enter Ring", "exit Ring"}));
    EXPECT_TRUE(trigger->overlapping().empty());

    ring.setVelocity({-600, 0});
    frames(40);
    EXPECT_EQ(trigger->reports, (Reports{"enter Ring", "exit Ring", "enter Ring", "exit Ring"}));
}

TEST_F(TriggerFixture, ABodyThatIsGoneCountsAsLeftWithoutAReport) {
    auto& ring = mover("Ring");
    frames(20);
    ASSERT_EQ(trigger->reports, (Reports{"enter Ring"}));
    ring.gameObject().destroy();
    frames(2);
    EXPECT_EQ(trigger->reports, (Reports{"enter Ring"}));
    EXPECT_TRUE(trigger->overlapping().empty());
    EXPECT_EQ(world->bodyCount(), 1u);
}

TEST_F(TriggerFixture, ATriggerDisabledReportsNothingAndCountsAgainWhenEnabled) {
    auto& ring = mover("Ring");
    frames(20);
    trigger->setEnabled(false);
    frames(1);
    EXPECT_TRUE(trigger->overlapping().empty());
    // Enabled again with the ring still inside: a new entry.
    ring.setVelocity({0, 0});
    trigger->setEnabled(true);
    frames(2);
    EXPECT_EQ(trigger->reports, (Reports{"enter Ring", "enter Ring"}));
}

// What a hook may do to the world while the reports are being delivered.
TEST_F(TriggerFixture, ChangingTheSceneFromAnEntryIsSafe) {
    struct Case {
        const char* what;
        std::function<void(RecordingTrigger& self, GameObject& other)> act;
        std::size_t bodiesLeft;
        Reports reports;
    };
    const Case cases[] = {
        {"destroy the other",
         [](RecordingTrigger&, GameObject& other) { other.destroy(); },
         1,
         {"enter First", "enter Second"}},
        // A deactivated object still exists: its exit is reported.
        {"deactivate the other",
         [](RecordingTrigger&, GameObject& other) { other.setActive(false); },
         1,
         {"enter First", "enter Second", "exit First", "exit Second"}},
        {"disable itself",
         [](RecordingTrigger& self, GameObject&) { self.setEnabled(false); },
         2,
         {"enter First"}},
        {"move the other away",
         [](RecordingTrigger&, GameObject& other) {
             other.setPosition({100, 100, 0});
         },
         3,
         {"enter First", "enter Second", "exit First", "exit Second"}},
        {"destroy itself", [](RecordingTrigger& self, GameObject&) { self.gameObject().destroy(); }, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scene each time; the old one goes at the end of this frame.
        engine.scenes().load(0);
        frames(1);
        makeGate();
        // Two bodies enter in the same step, so the hook acts in the middle of a delivery.
        mover("First", 480);
        mover("Second", 520);
        Ref<RecordingTrigger> gate(trigger);
        trigger->onEnter = [gate, &c](GameObject& other) { c.act(*gate.get(), other); };
        frames(60);
        EXPECT_EQ(world->bodyCount(), c.bodiesLeft);
        if (RecordingTrigger* alive = gate.get())
            EXPECT_EQ(alive->reports, c.reports);
        else
            EXPECT_TRUE(c.reports.empty());
    }
}

TEST_F(PhysicsFixture, DestroyingABodyInContactDuringAFrameIsSafe) {
    floor();
    std::vector<GameObject*> balls;
    for (int i = 0; i < 10; ++i) {
        auto& ball = place(("Ball" + std::to_string(i)).c_str(), 200 + 100 * i, 940, 40, 40);
        addBody(ball, BodyType::dynamicBody, ColliderShape::circle);
        balls.push_back(&ball);
    }
    frames(10);
    // Between the frame's steps and its end: every ball is touching the floor.
    for (std::size_t i = 0; i < balls.size(); i += 2)
        balls[i]->destroy();
    frames(10);
    EXPECT_EQ(world->bodyCount(), 6u);
    for (std::size_t i = 1; i < balls.size(); i += 2)
        EXPECT_NEAR(at(*balls[i]).y, 960, 2.5);
}
