// Cup drag and drop on the real board: drops on empty and occupied slots, on no slot and on the
// cup's own slot, and the outlines of tray and table slots.
#include "SinglePlayerFixture.h"

using namespace sptest;
using zarvello::DragHandler;

namespace {
// The outline is the slot's own Image, so whether it shows is that component's enabled state and
// does not depend on the slot holding a cup.
bool outlineShown(platform::GameObject& slot) {
    return slot.getComponent<platform::Image>()->enabled();
}
} // namespace

TEST_F(SinglePlayerFixture, DropOnEmptySlotsBuildsTheArrangementInSlotOrder) {
    startLevel(1);
    platform::GameObject& slots = table();
    dragOnto(cup('3'), *slots.child(0));
    dragOnto(cup('5'), *slots.child(2));
    // The parent changes with the drop itself, while the position is checked only after another
    // frame, when the layout has run.
    EXPECT_EQ(cup('3').parent(), slots.child(0));
    EXPECT_EQ(arrangement(), "35"); // the empty second slot leaves no gap
    EXPECT_FALSE(outlineShown(*slots.child(0)));
    EXPECT_TRUE(outlineShown(*slots.child(1)));
    // Cup 3's home is index 2, as home slots count from 0. Cup 3 has just left it, yet the outline
    // stays, unlike that of a filled table slot.
    EXPECT_TRUE(outlineShown(*gm().cardParentSlot[2])) << "a home slot keeps its outline";
    EXPECT_EQ(DragHandler::itemBeingDragged, nullptr);
    // The slot's layout centres the cup after the drop.
    frame();
    EXPECT_NEAR(platform::centreOf(cup('3')).x, platform::centreOf(*slots.child(0)).x, 1.0f);
    EXPECT_NEAR(platform::centreOf(cup('3')).y, platform::centreOf(*slots.child(0)).y, 1.0f);
}

TEST_F(SinglePlayerFixture, DropOnAnOccupiedSlotSwapsTheTwoCups) {
    startLevel(1);
    platform::GameObject& slots = table();
    dragOnto(cup('1'), *slots.child(0));
    dragOnto(cup('2'), *slots.child(1));
    // Lets the layout settle both cups in their slots, so that the next drag starts and ends at
    // their final places.
    frame();
    dragOnto(cup('1'), cup('2')); // onto the cup held by the second slot
    EXPECT_EQ(cup('1').parent(), slots.child(1));
    EXPECT_EQ(cup('2').parent(), slots.child(0));
    EXPECT_EQ(arrangement(), "21");
    EXPECT_FALSE(outlineShown(*slots.child(0)));
    EXPECT_FALSE(outlineShown(*slots.child(1)));
    // From the tray onto a table cup: the table cup goes to the cup's home slot.
    frame();
    // Cup 4 comes from home index 3 and lands in table slot 0, where cup 2 was. With cup 1 still
    // in slot 1, the arrangement reads "41".
    dragOnto(cup('4'), cup('2'));
    EXPECT_EQ(cup('4').parent(), slots.child(0));
    EXPECT_EQ(cup('2').parent(), gm().cardParentSlot[3]);
    EXPECT_TRUE(outlineShown(*gm().cardParentSlot[3]));
    EXPECT_EQ(arrangement(), "41");
}

TEST_F(SinglePlayerFixture, ACupReleasedOverNoSlotGoesBack) {
    startLevel(1);
    platform::GameObject& slots = table();
    struct Case {
        bool fromTable;
    } cases[] = {{false}, {true}};
    // The order matters: the tray case ends with cup 5 back at home, which is where the table case
    // picks it up.
    for (auto c : cases) {
        platform::GameObject& start = c.fromTable ? *slots.child(4) : *gm().cardParentSlot[4];
        if (c.fromTable) {
            dragOnto(cup('5'), start);
            frame();
        }
        platform::Vec3 before = cup('5').position();
        // Without this, the message logged by the first case could satisfy the check in the
        // second.
        log.clear();
        dragTo(cup('5'), {960, 1065}); // the bottom edge of the screen: no slot there
        EXPECT_EQ(cup('5').parent(), &start);
        // Compared exactly, with no tolerance: the cup must return to the very position it was
        // taken from.
        EXPECT_EQ(cup('5').position(), before);
        EXPECT_TRUE(log.contains("i am in"));
        EXPECT_EQ(outlineShown(start), !c.fromTable) << "shown only on a home slot";
    }
}

TEST_F(SinglePlayerFixture, ACupDroppedOnItsOwnSlotStaysAndStillRebuilds) {
    startLevel(1);
    platform::GameObject& slots = table();
    dragOnto(cup('2'), *slots.child(3));
    frame();
    // Puts a marker in the arrangement text. A drop that left the parent unchanged and skipped the
    // rebuild would leave the marker standing.
    gm().cardInventoryScript->inventoryText->text = "stale";
    platform::Vec3 before = cup('2').position();
    platform::Vec2 centre = platform::centreOf(cup('2'));
    // Moves 30 units both ways from the centre, enough for a real drag while the pointer is still
    // over the same slot.
    dragTo(cup('2'), {centre.x + 30, centre.y + 30});
    EXPECT_EQ(cup('2').parent(), slots.child(3));
    EXPECT_EQ(cup('2').position(), before);
    EXPECT_EQ(arrangement(), "2");
    EXPECT_FALSE(outlineShown(*slots.child(3)));
}

TEST_F(SinglePlayerFixture, BackToAnEmptyTraySlotLeavesBothOutlinesShown) {
    startLevel(1);
    platform::GameObject& slots = table();
    dragOnto(cup('1'), *slots.child(0));
    dragOnto(cup('2'), *slots.child(1));
    frame();
    // Cup 1 leaves table slot 0 empty, so that outline returns. The target is a home slot, which
    // shows its outline even when filled. Cup 2 stays in table slot 1, hence the arrangement "2".
    dragOnto(cup('1'), *gm().cardParentSlot[1]); // cup 2's empty home
    EXPECT_EQ(cup('1').parent(), gm().cardParentSlot[1]);
    EXPECT_TRUE(outlineShown(*slots.child(0)));
    EXPECT_TRUE(outlineShown(*gm().cardParentSlot[1]));
    EXPECT_EQ(arrangement(), "2");
}

TEST_F(SinglePlayerFixture, DuringADragTheStartSlotShowsItsOutline) {
    startLevel(1);
    platform::GameObject& slot = *table().child(2);
    dragOnto(cup('3'), slot);
    frame();
    platform::Vec2 from = platform::centreOf(cup('3'));
    // The events are queued by hand, without an Up, so the frame ends in the middle of the drag
    // and that state can be examined.
    engine.input().queuePointer({platform::PointerEvent::Kind::Down, from, 0});
    engine.input().queuePointer({platform::PointerEvent::Kind::Move, {from.x + 200, from.y + 40}, 0});
    frame();
    EXPECT_EQ(DragHandler::itemBeingDragged, &cup('3'));
    EXPECT_EQ(cup('3').parent(), &slot);
    // The cup is still the slot's child here, so the outline cannot be worked out from the parent
    // alone: the start of the drag has to switch it on.
    EXPECT_TRUE(outlineShown(slot));
    // While raycasts pass through the cup, the pointer can hit the slot beneath it. They must be
    // blocked again after the release, or the cup could not be picked up a second time.
    EXPECT_FALSE(cup('3').getComponent<platform::CanvasGroup>()->blocksRaycasts);
    EXPECT_NEAR(cup('3').position().x, from.x + 200, 1.0f);
    engine.input().queuePointer({platform::PointerEvent::Kind::Up, {960, 1065}, 0});
    frame();
    EXPECT_EQ(DragHandler::itemBeingDragged, nullptr);
    EXPECT_TRUE(cup('3').getComponent<platform::CanvasGroup>()->blocksRaycasts);
    // The release over no slot sends the cup back to a table slot, so the outline shown during the
    // drag has to go again.
    EXPECT_FALSE(outlineShown(slot));
}

// A new player's first level says what to do in one line inside the table, clear of the slots,
// until the first cup lands on the table; the next levels never show it again.
// The zoom's gauge runs along the table's foot where the first level's line is: the line is not
// drawn while the zoom is on, and comes back after it until the first drop.
TEST_F(SinglePlayerFixture, TheFirstLevelsLineMakesWayForTheZoomGauge) {
    startLevel(1);
    platform::GameObject& hint = find("/Canvas/InGameUi/Board/Hint");
    auto* line = hint.getComponent<platform::Text>();
    ASSERT_TRUE(line->isActiveAndEnabled());
    click(*bar().zoomPowerUpButton);
    frame();
    ASSERT_TRUE(gm().isZoomStarted);
    platform::Rect gauge = gm().zoomCardSlider->gameObject().worldRect(), text = hint.worldRect();
    ASSERT_TRUE(gauge.y < text.y + text.h && text.y < gauge.y + gauge.h) << "they share the table's foot";
    EXPECT_FALSE(line->isActiveAndEnabled());
    EXPECT_TRUE(hint.activeInHierarchy()) << "the hint itself stays";
    ASSERT_GT(framesUntil([&] { return !gm().isZoomStarted; }), 0);
    frame();
    EXPECT_TRUE(line->isActiveAndEnabled());
}

TEST_F(SinglePlayerFixture, TheFirstLevelSaysWhatToDoUntilTheFirstDropAndNeverAgain) {
    startLevel(1);
    platform::GameObject& hint = find("/Canvas/InGameUi/Board/Hint");
    ASSERT_TRUE(hint.activeInHierarchy());
    EXPECT_EQ(hint.getComponent<platform::Text>()->text, "Drag the cups into the order the card shows");
    platform::Rect line = hint.worldRect();
    for (platform::GameObject* slots : {gm().CupsOnTheTableHorizontal, gm().CupsOnTheTableVertical}) {
        platform::Rect r = slots->worldRect();
        EXPECT_TRUE(line.y >= r.y + r.h || line.y + line.h <= r.y) << slots->name() << " lies under the hint";
    }
    frames(30);
    EXPECT_TRUE(hint.activeInHierarchy()) << "it stays until the player acts";
    EXPECT_EQ(pref(zarvello::firstDropHintKey, 0), 0);

    dragOnto(cup('1'), *table().child(0));
    frame();
    EXPECT_FALSE(hint.activeInHierarchy());
    EXPECT_EQ(pref(zarvello::firstDropHintKey, 0), 1);

    startLevel(2);
    EXPECT_FALSE(find("/Canvas/InGameUi/Board/Hint").activeInHierarchy());
}
