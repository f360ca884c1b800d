/*
 * Sends pointer input through the ui system and checks which objects receive drags, drops and
 * clicks. Small handler components write what they receive into a shared journal, and the drag
 * tests compare it as one line of text. The scene has two slots with a cup in each, and a frame
 * with a button and a plain image, so an event can land on an object itself, on an ancestor or on
 * nothing. Queued pointer events take effect when a frame runs, so each gesture is followed by one
 * before anything is checked.
 */
#include "UiFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/GridLayoutGroup.h"

using namespace platform;
using test::box;

namespace {

// Shared by the handlers, which have no way to reach the fixture. SetUp empties it, so entries do
// not pass from one test to the next.
std::vector<std::string> s_journal;

// A cup as the board uses it: stops catching hits while dragged and follows the pointer.
class Cup : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
  public:
    void onBeginDrag(PointerEventData& d) override {
        s_journal.push_back("begin " + gameObject().name());
        // The cup stays under the pointer while it is dragged. If it still caught hits, the
        // release would find the cup itself, and the drop would go to the slot it came from.
        gameObject().getComponent<CanvasGroup>()->blocksRaycasts = false;
    }
    void onDrag(PointerEventData& d) override {
        s_journal.push_back("drag");
        EXPECT_EQ(d.pointerDrag, &gameObject());
        // Gives a centred cup only because its pivot is set to the middle when the scene is built.
        gameObject().setPosition({d.position.x, d.position.y, 0});
    }
    void onEndDrag(PointerEventData& d) override {
        s_journal.push_back("end " + gameObject().name());
        // Undoes what onBeginDrag did. Without it the cup could not be picked up a second time.
        gameObject().getComponent<CanvasGroup>()->blocksRaycasts = true;
    }
};

class Slot : public Component, public IDropHandler {
  public:
    void onDrop(PointerEventData& d) override {
        s_journal.push_back("drop " + gameObject().name());
        // Moves the cup to a new parent while the drag is still open, so the end event has to
        // reach the cup by the object and not by its old path.
        d.pointerDrag->setParent(&gameObject());
    }
};

class ClickCounter : public Component, public IPointerClickHandler {
  public:
    int clicks = 0;
    void onPointerClick(PointerEventData&) override { ++clicks; }
};

// Squashes runs of "drag" into one entry so sequences read clearly.
std::string journal() {
    // Only neighbouring drags are merged: "begin Cup1", six times "drag" and "end Cup1" read as
    // "begin Cup1, drag, end Cup1". The number of move steps in a gesture therefore does not
    // matter to the expected text.
    std::string out;
    for (auto& line : s_journal)
        if (!(line == "drag" && out.ends_with("drag")))
            out += (out.empty() ? "" : ", ") + line;
    return out;
}

class PointerEvents : public test::UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        s_journal.clear();
        build([](Scene& s) {
            auto& board = box(s.root(), "Board", 0, 0, 1920, 1080, false);
            board.addComponent<Slot>(); // an ancestor that also accepts drops: must not get them
            for (auto [name, x] : {std::pair{"SlotA", 100.0f}, {"SlotB", 400.0f}}) {
                auto& slot = box(board, name, x, 100, 100, 100);
                slot.addComponent<Slot>();
                auto& grid = slot.addComponent<GridLayoutGroup>();
                // A cell of 80 centred in a slot of 100 leaves 10 on each side, so the cups'
                // centres are at (150, 150) and (450, 150).
                grid.cellSize = {80, 80};
                grid.childAlignment = TextAnchor::MiddleCenter;
            }
            for (auto [name, slot] : {std::pair{"Cup1", "SlotA"}, {"Cup2", "SlotB"}}) {
                auto& cup = box(*board.findChild(slot), name, 10, 10, 80, 80);
                cup.rect.pivot = {0.5f, 0.5f}; // the cup's position is its centre
                cup.addComponent<CanvasGroup>();
                cup.addComponent<Cup>();
            }
            // Has a click handler but no image, so it can get clicks only through its children.
            auto& frame = box(board, "Frame", 800, 100, 300, 300, false);
            frame.addComponent<ClickCounter>();
            box(frame, "Play", 0, 0, 200, 100).addComponent<Button>();
            box(frame, "Deco", 0, 200, 100, 100);
        });
    }
};

TEST_F(PointerEvents, DragDeliversBeginDragsDropOnTheFirstAcceptingAncestorThenEnd) {
    struct Case {
        const char* name;
        Vec2 releaseAt;
        const char* expected;
        const char* parentAfter;
    } cases[] = {
        {"onto the other cup: the slot holding it takes the drop",
         {450, 150},
         "begin Cup1, drag, drop SlotB, end Cup1",
         "SlotB"},
        {"onto the slot itself, beside the cup it holds",
         {495, 105},
         "begin Cup1, drag, drop SlotB, end Cup1",
         "SlotB"},
        {"back onto its own slot (the cup under the pointer is itself)",
         {120, 120},
         "begin Cup1, drag, drop SlotA, end Cup1",
         "SlotA"},
        {"onto nothing: no drop, the drag still ends", {1500, 900}, "begin Cup1, drag, end Cup1", "SlotA"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's own calls run once per test, so each row repeats them by hand to get a new
        // scene and an empty journal.
        TearDown();
        SetUp();
        // Pressed and released on the same spot. Had it counted as a drag, a second "begin Cup1"
        // would stand in the journal.
        drag(engine, at("/Board/SlotA/Cup1"), at("/Board/SlotA/Cup1"), 1); // not moved: no drag at all
        drag(engine, centreOf(at("/Board/SlotA/Cup1")), c.releaseAt, 6);
        frame();
        EXPECT_EQ(journal(), c.expected);
        // Finding the cup under this path is itself the check that it has the expected parent.
        GameObject* cup = engine.find(std::string("/Board/") + c.parentAfter + "/Cup1");
        ASSERT_NE(cup, nullptr);
        EXPECT_TRUE(cup->getComponent<CanvasGroup>()->blocksRaycasts);
        EXPECT_EQ(ui.dragged(), nullptr);
        // The slot that received a cup lays it out again on the next frame; the others keep it
        // where the gesture left it.
        frame();
        Rect slot = engine.find(std::string("/Board/") + c.parentAfter)->cachedRect();
        // Only x is compared for SlotB: it now holds two cups in one column, so this one need not
        // be at the slot's centre in height. In the other rows the set of children has not
        // changed, so the grid leaves the cup at the release point.
        if (std::string(c.parentAfter) == "SlotB")
            EXPECT_EQ(cup->cachedRect().center().x, slot.center().x); // the slot's one column
        else
            EXPECT_EQ(cup->cachedRect().center(), c.releaseAt);
    }
}

TEST_F(PointerEvents, LayoutKeepsTheDraggedCupWhereTheGameMovesItAcrossFrames) {
    GameObject& cup = at("/Board/SlotA/Cup1");
    engine.input().queuePointer({PointerEvent::Kind::Down, {150, 150}, 0});
    // Press and move are handled in order within one frame. The second frame below has no input at
    // all, so it shows whether layout alone would pull the cup back into its slot.
    engine.input().queuePointer({PointerEvent::Kind::Move, {700, 600}, 0});
    frame();
    EXPECT_EQ(ui.dragged(), &cup);
    EXPECT_EQ(cup.cachedRect().center(), (Vec2{700, 600}));
    frame();
    EXPECT_EQ(cup.cachedRect().center(), (Vec2{700, 600}));
    // The board has no image and the cup lets hits through, so nothing lies under this point and
    // no drop is recorded.
    engine.input().queuePointer({PointerEvent::Kind::Up, {700, 600}, 0});
    frame();
    EXPECT_EQ(journal(), "begin Cup1, drag, end Cup1");
}

TEST_F(PointerEvents, ClicksReachInteractableButtonsOnly) {
    auto& play = *at("/Board/Frame/Play").getComponent<Button>();
    auto& frameClicks = *at("/Board/Frame").getComponent<ClickCounter>();
    int presses = 0;
    play.onClick.addListener([&] { ++presses; });

    click(engine, play.gameObject());
    frame();
    EXPECT_EQ(presses, 1);

    play.interactable = false;
    click(engine, play.gameObject());
    frame();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(frameClicks.clicks, 0) << "a button that is not interactable still swallows the click";

    play.interactable = true;
    // The button's own flag is true again here, so only the group can be what stops the press.
    play.gameObject().addComponent<CanvasGroup>().interactable = false;
    click(engine, play.gameObject());
    frame();
    EXPECT_EQ(presses, 1) << "a CanvasGroup that is not interactable disables the button";

    // An object without a click handler passes the click to the first ancestor that has one.
    click(engine, at("/Board/Frame/Deco"));
    frame();
    EXPECT_EQ(frameClicks.clicks, 1);
    // The frame has no graphic of its own: a press on its empty part hits nothing.
    engine.input().queuePointer({PointerEvent::Kind::Down, {1050, 350}, 0});
    engine.input().queuePointer({PointerEvent::Kind::Up, {1050, 350}, 0});
    frame();
    EXPECT_EQ(frameClicks.clicks, 1);
}

TEST_F(PointerEvents, PressAndReleaseMustBeOnTheSameTarget) {
    auto& play = *at("/Board/Frame/Play").getComponent<Button>();
    int presses = 0;
    play.onClick.addListener([&] { ++presses; });
    // Released elsewhere (no drag handler above the button, so no drag either).
    engine.input().queuePointer({PointerEvent::Kind::Down, {850, 150}, 0});
    engine.input().queuePointer({PointerEvent::Kind::Move, {1500, 900}, 0});
    engine.input().queuePointer({PointerEvent::Kind::Up, {1500, 900}, 0});
    frame();
    EXPECT_EQ(presses, 0);
    // A press that ends elsewhere must also clear the pressed state, or the button would stay
    // down.
    EXPECT_FALSE(play.isPressed());
    // Moved away and back before release: still a click.
    engine.input().queuePointer({PointerEvent::Kind::Down, {850, 150}, 0});
    engine.input().queuePointer({PointerEvent::Kind::Move, {1500, 900}, 0});
    // Only the targets of the press and of the release are compared. They need not be the same
    // point: (860, 160) is still on the button.
    engine.input().queuePointer({PointerEvent::Kind::Move, {860, 160}, 0});
    engine.input().queuePointer({PointerEvent::Kind::Up, {860, 160}, 0});
    frame();
    EXPECT_EQ(presses, 1);
}

} // namespace
