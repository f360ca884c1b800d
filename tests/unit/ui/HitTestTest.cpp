#include "UiFixture.h"

#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/Text.h"

using namespace platform;
using test::box;

namespace {

class HitTest : public test::UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        build([](Scene& s) {
            auto& back = box(s.root(), "Back", 0, 0, 1920, 1080);
            auto& panel = box(back, "Panel", 100, 100, 400, 400);
            box(panel, "Under", 0, 0, 200, 200);
            box(panel, "Over", 100, 100, 200, 200); // a later sibling: drawn on top
            box(panel, "Deaf", 300, 0, 100, 100).getComponent<Image>()->raycastTarget = false;
            auto& label = box(panel, "Label", 300, 100, 100, 100, false);
            label.addComponent<Text>().text = "labels catch nothing";
            box(panel, "Hidden", 300, 200, 100, 100).setActive(false);
            box(panel, "Off", 300, 300, 100, 100).getComponent<Image>()->setEnabled(false);
            auto& group = box(back, "Group", 600, 100, 200, 200);
            group.addComponent<CanvasGroup>().blocksRaycasts = false;
            box(group, "InGroup", 0, 0, 100, 100);
            box(back, "Container", 900, 100, 200, 200, false); // no graphic of its own
            // Scaled twice about its centre: 1000…1100 covers 950…1150 on screen.
            auto& scaled = box(back, "Scaled", 1000, 500, 100, 100);
            scaled.rect.pivot = {0.5f, 0.5f};
            scaled.rect.anchoredPosition = {1050, 550};
            scaled.rect.scale = {2, 2};
            box(scaled, "ScaledChild", 0, 0, 50, 50);
            // A masked view: its child reaches past the mask, where it can be neither seen nor hit.
            auto& view = box(back, "View", 1400, 100, 200, 200, false);
            view.addComponent<RectMask>();
            box(view, "Scrolled", 100, 0, 300, 100);
        });
    }
    std::string hitName(Vec2 p) {
        GameObject* hit = hitTest(engine, p);
        return hit ? hit->name() : "none";
    }
};

TEST_F(HitTest, FindsTheTopmostObjectThatCatchesHits) {
    struct Case {
        Vec2 point;
        const char* expected;
    } cases[] = {
        {{150, 150}, "Under"},       // only Under covers it
        {{250, 250}, "Over"},        // both cover it; the later sibling is on top
        {{350, 450}, "Panel"},       // the panel itself
        {{450, 150}, "Panel"},       // Deaf has raycastTarget false
        {{450, 250}, "Panel"},       // a Text catches no hits by default
        {{450, 350}, "Panel"},       // Hidden is inactive
        {{450, 450}, "Panel"},       // Off's image is disabled
        {{650, 150}, "Back"},        // the group blocks no raycasts: nothing below it is hit
        {{1000, 200}, "Back"},       // a container without a graphic is not hit
        {{960, 960}, "Back"},        // below the scaled object's screen rect
        {{1140, 640}, "Scaled"},     // near the scaled rect's bottom right corner
        {{1120, 520}, "Scaled"},     // outside its unscaled rect, inside the scaled one
        {{970, 470}, "ScaledChild"}, // the child is scaled with its parent: 950…1050
        {{1550, 150}, "Scrolled"},   // the masked child, inside its mask
        {{1650, 150}, "Back"},       // the same child past the mask's edge
        {{2000, 10}, "none"},        // off the canvas
    };
    for (auto& c : cases)
        EXPECT_EQ(hitName(c.point), c.expected) << c.point.x << "," << c.point.y;
}

TEST_F(HitTest, CachedRectsFollowTheLastLayoutAndHonourScale) {
    GameObject& scaled = at("/Back/Scaled");
    EXPECT_EQ(scaled.cachedRect(), (Rect{950, 450, 200, 200}));
    EXPECT_EQ(at("/Back/Scaled/ScaledChild").cachedRect(), (Rect{950, 450, 100, 100}));
    // A move shows in hit testing after the next layout step.
    at("/Back/Panel/Over").rect.anchoredPosition = {300, 300};
    EXPECT_EQ(hitName({250, 250}), "Over");
    frame();
    EXPECT_EQ(hitName({250, 250}), "Under");
    EXPECT_EQ(hitName({450, 450}), "Over");
}

TEST_F(HitTest, ReenablingRaycastsOrTheObjectMakesItCatchAgain) {
    at("/Back/Group").getComponent<CanvasGroup>()->blocksRaycasts = true;
    at("/Back/Panel/Hidden").setActive(true);
    frame();
    EXPECT_EQ(hitName({650, 150}), "InGroup");
    EXPECT_EQ(hitName({750, 250}), "Group");
    EXPECT_EQ(hitName({450, 350}), "Hidden");
}

} // namespace
