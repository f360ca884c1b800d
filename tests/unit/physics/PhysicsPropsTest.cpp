// The physics props in a test scene: a pin knocked down by a ball and put back, and the ring
// trigger crediting a card for each entry of a "Ring".
#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsFixture.h"
#include "core/GameEvents.h"
#include "duel/Pin.h"
#include "duel/RingTrigger.h"

using namespace platform;
using test::PhysicsFixture;
using zarvello::Pin;
using zarvello::RingEntered;
using zarvello::RingTrigger;

namespace {

// Fixture for the pin tests. Pin and ball both rest on the floor's top at y 980: the pin's centre
// is at 940 with half its height, 40, below it, and the ball's at 950 with a radius of 30. The
// pointers are set in SetUp and refer to components that the scene's objects hold.
struct PinFixture : PhysicsFixture {
    GameObject* pinObject = nullptr;
    Pin* pin = nullptr;
    PhysicsBody* pinBody = nullptr;
    PhysicsBody* ball = nullptr;

    // A pin 20×80 standing on the floor at x 1200, and a heavy ball rolling at it from x 600.
    void SetUp() override {
        PhysicsFixture::SetUp();
        floor();
        pinObject = &place("Pin", 1200, 940, 20, 80);
        pinBody = &addBody(*pinObject, BodyType::dynamicBody);
        pin = &pinObject->addComponent<Pin>();
        pin->body = pinBody;
        ball = &addBody(place("Ball", 600, 950, 60, 60), BodyType::dynamicBody, ColliderShape::circle);
        ball->density = 5;
    }
    // Straight-line distance between the pin's centre now and its start position, turned from
    // pixels into metres by the world so that it compares with knockDownDistance. Turning on the
    // spot adds nothing.
    float metresMoved() const {
        Vec2 now = at(*pinObject), start = pin->startPosition();
        return world->toMetres(std::hypot(now.x - start.x, now.y - start.y));
    }
};

} // namespace

TEST_F(PinFixture, IsKnockedDownOncePastTheDistanceAndNotBefore) {
    // Standing: it settles on the floor by less than the distance and stays up.
    frames(60);
    EXPECT_LT(metresMoved(), Pin::knockDownDistance);
    EXPECT_FALSE(pin->isKnockedDown);

    // The ball's front edge is at x 630 and the pin's near side at 1190, so 560 pixels at 900 a
    // second take about 0.62 s, or 37 frames if nothing slows the ball. The 120 frames below leave
    // ample room.
    ball->setVelocity({900, 0});
    float farthest = metresMoved();
    bool wasDown = false;
    for (int frame = 0; frame < 120; ++frame) {
        frames(1);
        // The pin may slide or rock back after the hit, so the largest distance so far is
        // compared. That makes the flag a latch: it must rise in the very frame the distance is
        // passed and stay up afterwards.
        farthest = std::max(farthest, metresMoved());
        SCOPED_TRACE("frame " + std::to_string(frame) + ", moved " + std::to_string(farthest) + " m");
        ASSERT_EQ(pin->isKnockedDown, farthest > Pin::knockDownDistance);
        wasDown = wasDown || pin->isKnockedDown;
    }
    // Without this the loop would also pass if the pin were never touched, as both sides of its
    // check would stay false.
    EXPECT_TRUE(wasDown) << "the ball never reached the pin";
}

TEST_F(PinFixture, PutBackRestoresItStanding) {
    frames(10);
    const Vec2 start = pin->startPosition();
    ball->setVelocity({900, 0});
    frames(90);
    ASSERT_TRUE(pin->isKnockedDown);
    // Rotation and distance are simply added, as the sum only has to show that the pin is really
    // out of place. Otherwise the equalities after putBack would prove nothing.
    ASSERT_GT(std::abs(pinObject->rect.rotation - pin->startRotation()) + metresMoved(), 0.05f);

    ball->gameObject().setActive(false); // out of the way
    pin->putBack();
    EXPECT_FALSE(pin->isKnockedDown);
    // Checked before another frame runs, so the values are exactly those putBack wrote, with no
    // simulation step in between.
    EXPECT_EQ(at(*pinObject), start);
    EXPECT_EQ(pinObject->rect.rotation, pin->startRotation());
    EXPECT_EQ(pinBody->velocity(), (Vec2{0, 0}));
    EXPECT_EQ(pinBody->angularVelocity(), 0);

    // And it stays up: nothing carries over from before.
    frames(60);
    EXPECT_FALSE(pin->isKnockedDown);
    EXPECT_LT(metresMoved(), Pin::knockDownDistance);
    EXPECT_NEAR(pinObject->rect.rotation, pin->startRotation(), 0.5);
}

TEST_F(PinFixture, APausedLevelFreezesTheBallAndThePin) {
    frames(10);
    ball->setVelocity({900, 0});
    // 300 frames of 1/60 s make five seconds, which at this scale is 0.05 ms of game time, far
    // less than one step. No step runs, so the position can be compared exactly.
    engine.time().setTimeScale(0.00001f);
    const Vec2 ballAt = at(ball->gameObject());
    frames(300);
    EXPECT_EQ(at(ball->gameObject()), ballAt);
    EXPECT_FALSE(pin->isKnockedDown);
}

TEST_F(PinFixture, ReflectionNamesItsFieldsAndPutBack) {
    const ClassInfo& info = pin->reflection();
    EXPECT_EQ(info.name, "Pin");
    EXPECT_NE(info.field("body"), nullptr);
    EXPECT_NE(info.field("isKnockedDown"), nullptr);
    ball->setVelocity({900, 0});
    frames(90);
    // The pin has to be down first, or the false expected after the call would not show that the
    // operation ran.
    ASSERT_TRUE(pin->isKnockedDown);
    auto called = callOperation(*pin, "putBack", {});
    EXPECT_TRUE(called.ok()) << called.error().message;
    EXPECT_FALSE(pin->isKnockedDown);
}

// ---- the ring trigger -------------------------------------------------------------------------

struct RingFixture : PhysicsFixture {
    // Credits are summed apart from the event count, so one event worth two rings can be told from
    // two events worth one each.
    int credited = 0;
    int events = 0;
    // The handler captures this fixture. As a member of the derived struct, the connection is
    // destroyed before the engine in the base.
    ScopedConnection onRing;
    RingTrigger* trigger = nullptr;

    // The duel controller's side: AddPlayerCard(event.rings) for each event.
    void SetUp() override {
        PhysicsFixture::SetUp();
        // Replaces the base fixture's world with one without gravity, so that thrown objects keep
        // to the height they start at.
        makeWorld({.gravity = {0, 0}});
        onRing = engine.events().subscribe<RingEntered>([this](const RingEntered& e) {
            credited += e.rings;
            ++events;
        });
        trigger = &addBody<RingTrigger>(place("Hoop", 960, 500, 100, 100), BodyType::staticBody);
    }
    // Starts a circle of radius 10 at x 800, moving 10 pixels a frame. The hoop spans x 910 to
    // 1010, so the circle touches it after about 10 frames and is clear after about 22. At frame
    // 20 it is still inside.
    PhysicsBody& thrown(const char* name, const char* tag, float y = 500) {
        auto& object = place(name, 800, y, 20, 20);
        object.setTag(tag);
        auto& body = addBody(object, BodyType::dynamicBody, ColliderShape::circle);
        body.setVelocity({600, 0});
        return body;
    }
};

TEST_F(RingFixture, CreditsOneCardPerEntryOfARing) {
    auto& ring = thrown("Ring", "Ring");
    frames(20); // in
    EXPECT_EQ(credited, 1);
    frames(20); // out
    EXPECT_EQ(credited, 1);
    // After 40 frames the ring is near x 1200, well clear of the hoop, so the way back is a second
    // entry. Another 40 frames bring it to about 800 again.
    ring.setVelocity({-600, 0});
    frames(40); // in again and out
    EXPECT_EQ(credited, 2);
    EXPECT_EQ(events, 2);
}

TEST_F(RingFixture, OtherObjectsPassUncredited) {
    // Heights 470 and 530 both lie within the hoop's 450 to 550, and leave 40 pixels between the
    // two circles, so neither pushes the other off course.
    thrown("Stone", "Untagged", 470);
    thrown("Cup", "Player", 530);
    frames(60);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(trigger->reflection().name, "RingTrigger");
}

TEST_F(RingFixture, NobodyListeningCreditsNobody) {
    onRing.disconnect();
    thrown("Ring", "Ring");
    frames(60);
    EXPECT_EQ(events, 0);
    // The zero events above only show that this fixture's handler stayed silent. The count shows
    // that no other subscriber took the event.
    EXPECT_EQ(engine.events().subscriberCount<RingEntered>(), 0u);
}
