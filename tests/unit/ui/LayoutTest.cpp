/*
 * Checks where layout groups, a size fitter and a scroll view place their children, in screen
 * coordinates. Most tests build one group with equal children through a shared helper, change its
 * settings, run a frame and compare the children's cached rects. Those rects are only brought up
 * to date by a layout step, so each change needs a frame before it can be read. The last test
 * joins a scroll view, its content and a scrollbar and follows a position from one to the other in
 * both directions.
 */
#include "UiFixture.h"

#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"

using namespace platform;
using test::box;

namespace {

class Layouts : public test::UiFixture {
  protected:
    GameObject* group = nullptr;

    // A 500 × 300 group at (100, 100) with n children of 100 × 50.
    template <class G> G& makeGroup(int n) {
        // Set by the builder, which has run by the time build returns. The returned reference
        // belongs to the scene, so it lasts only as long as the group does.
        G* made = nullptr;
        build([&](Scene& s) {
            auto& g = box(s.root(), "Group", 100, 100, 500, 300, false);
            made = &g.addComponent<G>();
            for (int i = 0; i < n; ++i)
                box(g, std::to_string(i).c_str(), 0, 0, 100, 50);
        });
        // Looked up by path after the build, since the scene does not exist before it. The helpers
        // below dereference this pointer, so makeGroup has to come first.
        group = &at("/Group");
        frame();
        return *made;
    }
    std::vector<Rect> childRects() {
        std::vector<Rect> out;
        // Children that are inactive or ignore layout are included too, so an index here is the
        // child's index in the group.
        for (auto& c : group->children())
            out.push_back(c->cachedRect());
        return out;
    }
    std::vector<Vec2> corners() {
        std::vector<Vec2> out;
        for (auto& r : childRects())
            out.push_back({r.x, r.y});
        return out;
    }
};

TEST_F(Layouts, HorizontalPlacesChildrenInARowAndFollowsSettingChanges) {
    auto& row = makeGroup<HorizontalLayoutGroup>(3);
    row.spacing = 10;
    row.padding.left = 5;
    frame();
    // The row starts at 100 + 5 of padding, and each step is a width of 100 plus 10 of spacing:
    // 105, 215, 325.
    EXPECT_EQ(corners(), (std::vector<Vec2>{{105, 100}, {215, 100}, {325, 100}}));
    row.spacing = 20;
    row.childAlignment = TextAnchor::LowerRight;
    frame();
    // 340 wide in 495 of room: right aligned, bottom aligned in 300.
    EXPECT_EQ(corners(), (std::vector<Vec2>{{260, 350}, {380, 350}, {500, 350}}));
}

TEST_F(Layouts, VerticalControlsAndExpandsChildSizes) {
    auto& column = makeGroup<VerticalLayoutGroup>(3);
    column.childControlWidth = column.childForceExpandWidth = true;
    column.childControlHeight = column.childForceExpandHeight = true;
    // The 10 on the left and on the right leave 500 - 20 = 480 of width. The height has no
    // padding, so three children share 300 and get 100 each.
    column.padding = {10, 10, 0, 0};
    frame();
    EXPECT_EQ(childRects(),
              (std::vector<Rect>{{110, 100, 480, 100}, {110, 200, 480, 100}, {110, 300, 480, 100}}));
    // A preferred height with expansion off: the element's size, packed from the top.
    column.childForceExpandHeight = false;
    group->child(1)->addComponent<LayoutElement>().preferredHeight = 30;
    frame();
    std::vector<Rect> rects = childRects();
    EXPECT_EQ(rects[1], (Rect{110, 200, 480, 30}));
    // The first child still takes 100, so the second starts at 200, and its preferred 30 puts the
    // third at 230.
    EXPECT_EQ(rects[2].y, 230);
    // An element that ignores layout is left out and keeps its rect.
    group->child(1)->getComponent<LayoutElement>()->ignoreLayout = true;
    frame();
    // With the second child out of the layout, the third closes up to 200, right under the first.
    EXPECT_EQ(childRects()[2].y, 200);
}

TEST_F(Layouts, GridFillsRowsAndAcceptsNegativeSpacing) {
    auto& grid = makeGroup<GridLayoutGroup>(5);
    grid.cellSize = {100, 100};
    grid.constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    grid.constraintCount = 1;
    frame();
    // Five rows of 100 do not fit in a height of 300. The grid neither shrinks nor wraps them: the
    // last starts at 500, below the group's bottom edge at 400.
    EXPECT_EQ(corners(), (std::vector<Vec2>{{100, 100}, {100, 200}, {100, 300}, {100, 400}, {100, 500}}));
    EXPECT_EQ(childRects()[0].w, 100) << "children take the cell size";
    // Each row advances by 100 - 95 = 5, so the cells overlap and start at 100, 105, 110, 115 and
    // 120.
    grid.spacing = {0, -95}; // what a stacked card does at run time
    frame();
    EXPECT_EQ(corners(), (std::vector<Vec2>{{100, 100}, {100, 105}, {100, 110}, {100, 115}, {100, 120}}));
    grid.constraint = GridLayoutGroup::Constraint::Flexible; // 500 wide: five columns fit
    grid.spacing = {0, 0};
    // The first cell touches the group's right edge, 600 - 100 = 500, and the following ones go
    // left by 100.
    grid.startCorner = GridLayoutGroup::Corner::UpperRight;
    frame();
    EXPECT_EQ(corners(), (std::vector<Vec2>{{500, 100}, {400, 100}, {300, 100}, {200, 100}, {100, 100}}));
}

TEST_F(Layouts, MovedChildKeepsItsPlaceUntilTheChildSetChanges) {
    makeGroup<HorizontalLayoutGroup>(2);
    GameObject& first = *group->child(0);
    // Two frames follow, so a layout that came one frame late would show up as well.
    first.setPosition({900, 700, 0});
    frame();
    frame();
    EXPECT_EQ((Vec2{first.cachedRect().x, first.cachedRect().y}), (Vec2{900, 700}))
        << "moving a child is not a layout change";
    // A child arriving re-places every child.
    box(*group, "2", 0, 0, 100, 50);
    frame();
    EXPECT_EQ(corners(), (std::vector<Vec2>{{100, 100}, {200, 100}, {300, 100}}));
    // So does one leaving (deactivated) or reordered.
    first.setPosition({900, 700, 0});
    // The first child was moved away again just before, so its return to 100 proves a fresh
    // layout. The third child takes the place at 200 that the inactive one left.
    group->child(1)->setActive(false);
    frame();
    EXPECT_EQ(first.cachedRect().x, 100);
    EXPECT_EQ(group->child(2)->cachedRect().x, 200);
}

TEST_F(Layouts, ScrollViewFollowsItsScrollbarAndDrags) {
    ScrollRect* scroll = nullptr;
    Scrollbar* bar = nullptr;
    build([&](Scene& s) {
        auto& view = box(s.root(), "View", 100, 100, 300, 100);
        scroll = &view.addComponent<ScrollRect>();
        scroll->vertical = false;
        // The content starts with a width of 0, so the 1000 expected below can only come from the
        // fitter: ten children of 100.
        auto& content = box(view, "Content", 0, 0, 0, 100, false);
        content.addComponent<HorizontalLayoutGroup>();
        content.addComponent<ContentSizeFitter>().horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
        for (int i = 0; i < 10; ++i)
            box(content, std::to_string(i).c_str(), 0, 0, 100, 100);
        bar = &box(s.root(), "Bar", 100, 200, 300, 20).addComponent<Scrollbar>();
        // Linked last, because the bar is created after the view.
        scroll->content = &content;
        scroll->horizontalScrollbar = bar;
    });
    frame();
    GameObject& content = at("/View/Content");
    EXPECT_EQ(content.cachedRect(), (Rect{100, 100, 1000, 100})) << "the fitter sizes the content to its row";
    // The handle shows the visible share of the content: 300 of 1000.
    EXPECT_FLOAT_EQ(bar->size(), 0.3f);
    bar->setValue(1); // the last page, as the level strip's next button does
    frame();
    // The content can travel 1000 - 300 = 700, and value 1 moves it all the way, to x = -600.
    EXPECT_FLOAT_EQ(content.cachedRect().x, 100 - 700);
    EXPECT_FLOAT_EQ(scroll->horizontalNormalizedPosition(), 1);
    // Dragging the content right by 70 shows 10 % more of its left end.
    drag(engine, Vec2{250, 150}, Vec2{320, 150}, 7);
    frame();
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 0.9f, 1e-4);
    // The drag has moved the position to (700 - 70) / 700 = 0.9. One more frame runs before the
    // bar and the content's rect are compared with it.
    frame();
    EXPECT_NEAR(bar->value(), 0.9f, 1e-4);
    EXPECT_NEAR(content.cachedRect().x, 100 - 630, 1e-3);
}

} // namespace
