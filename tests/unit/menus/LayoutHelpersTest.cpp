// The stretchy grids and the spinner in a live scene: cells that fill their parents (with the
// child grids' gaps), a re-layout when the reference grid's parent changes shape and none when the
// reference is not a child grid, and a spinner's turn per frame.
#include <gtest/gtest.h>

#include "menus/StretchyGridLayoutGroup.h"
#include "menus/simpleRotation.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/ui/GridLayoutGroup.h"

using zarvello::StretchyGridLayoutGroup;

namespace {

class LayoutHelpers : public testing::Test {
  protected:
    platform::Log log;
    platform::Engine engine;
    std::function<void(platform::Scene&)> build;

    void SetUp() override {
        platform::setLog(&log);
        engine.scenes().setBuildList({{"Test", [this](platform::Scene& s) { build(s); }}});
    }
    void TearDown() override {
        engine.scenes().unloadAll();
        platform::setLog(nullptr);
    }
    void frame() { engine.tick(1.0f / 60); }
    std::size_t doings() const {
        std::size_t n = 0;
        for (const auto& line : log.lines())
            n += line == "doing";
        return n;
    }
};

// A grid of `rows` × `cols` in a parent of w × h.
zarvello::UIScaler grid(platform::Scene& s, const char* name, float w, float h, int rows, int cols,
                        bool child) {
    auto& parent = s.create(name);
    parent.rect = platform::RectTransform::fixed(0, 0, w, h);
    auto& layout = parent.addComponent<platform::GridLayoutGroup>();
    return {&parent, &layout, rows, cols, child};
}

} // namespace

TEST_F(LayoutHelpers, StretchyGridsFillTheirParentsAndFollowTheReferenceGrid) {
    StretchyGridLayoutGroup* stretchy = nullptr;
    build = [&](platform::Scene& s) {
        auto& o = s.create("Stretchy");
        stretchy = &o.addComponent<StretchyGridLayoutGroup>();
        stretchy->childPaddingPercentage = 10;
        stretchy->uiScalerGameObjects = {grid(s, "Outer", 300, 200, 2, 3, false),
                                         grid(s, "Inner", 300, 200, 2, 3, true)};
    };
    engine.start();
    frame();
    EXPECT_EQ(stretchy->uiScalerGameObjects[0].grid_layout->cellSize, (platform::Vec2{100, 100}));
    EXPECT_EQ(stretchy->uiScalerGameObjects[1].grid_layout->cellSize, (platform::Vec2{90, 90}));
    EXPECT_FLOAT_EQ(stretchy->padding, 10);
    EXPECT_EQ(doings(), 1u);
    frame();
    EXPECT_EQ(doings(), 1u); // fits now: nothing more to do

    // The device turns: the parent's new shape is laid out on the next frame.
    stretchy->uiScalerGameObjects[1].parent_rect->rect = platform::RectTransform::fixed(0, 0, 600, 400);
    frame();
    EXPECT_EQ(stretchy->uiScalerGameObjects[1].grid_layout->cellSize, (platform::Vec2{180, 180}));
    EXPECT_EQ(doings(), 2u);
}

TEST_F(LayoutHelpers, AReferenceGridThatIsNoChildIsNeverReLaidOut) {
    StretchyGridLayoutGroup* stretchy = nullptr;
    build = [&](platform::Scene& s) {
        stretchy = &s.create("Stretchy").addComponent<StretchyGridLayoutGroup>();
        stretchy->uiScalerGameObjects = {grid(s, "A", 300, 200, 2, 3, false),
                                         grid(s, "B", 300, 200, 2, 3, false)};
    };
    engine.start();
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(stretchy->uiScalerGameObjects[0].grid_layout->cellSize,
              (platform::Vec2{100, 100})); // untouched default
    EXPECT_EQ(doings(), 0u);
}

TEST_F(LayoutHelpers, ASpinnerTurnsHalfADegreeAFrameWhileShown) {
    zarvello::simpleRotation* spinner = nullptr;
    platform::GameObject* icon = nullptr;
    build = [&](platform::Scene& s) {
        auto& o = s.create("Spinner");
        icon = &s.create("Icon", &o);
        spinner = &o.addComponent<zarvello::simpleRotation>();
        spinner->_mainIcon = icon;
    };
    engine.start();
    for (int i = 0; i < 120; ++i)
        frame();
    EXPECT_NEAR(icon->rect.rotation, 60.0f, 1e-3);
    spinner->gameObject().setActive(false);
    frame();
    EXPECT_NEAR(icon->rect.rotation, 60.0f, 1e-3);
}
