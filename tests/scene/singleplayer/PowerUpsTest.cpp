// The four power-ups on the real board: labels, allowance, and their effects.
#include "SinglePlayerFixture.h"

#include <algorithm>

#include "board/cupSlots.h"
#include "platform/render/ArtCatalog.h"

using namespace sptest;
using zarvello::GameManager;
using zarvello::PlayerInfo;

// The test writes nothing to the profile first, so the expected labels are the allowances a level
// starts with under the fixture's own set-up. Several tests below rely on them: 3 s of extra time,
// 5 s of zoom, one auto-fill and one hint.
TEST_F(SinglePlayerFixture, BarStartsFromTheProfile) {
    startLevel(1);
    EXPECT_EQ(bar().timePowerUpText->text, "Time: 3s");
    EXPECT_EQ(bar().zoomPowerUpText->text, "Zoom: 5s");
    EXPECT_EQ(bar().autoFillPowerUpText->text, "Auto Fill: 1");
    EXPECT_EQ(bar().hintPowerUpText->text, "Hints: 1");
    for (auto* b : {bar().timePowerUpButton, bar().zoomPowerUpButton, bar().hintPowerUpButton,
                    bar().autoFillPowerUpButton})
        EXPECT_TRUE(b->interactable);
}

TEST_F(SinglePlayerFixture, ExtraTimeAddsToTheClockAndToTheStarRating) {
    startLevel(1);
    // At 3.5 s left, 3 s more; solved 12 s in: 12 of 18 s is 66.7 per cent (3 stars; of 15 s it
    // would have been 80 per cent, 1 star).
    framesUntil([&] { return gm().timer <= 3.5f; });
    // The press must come before the card is solved, because the added seconds have to be in the
    // total when the stars are worked out.
    click(*bar().timePowerUpButton);
    // The label shows whole seconds, rounded down: a little under 3.5 s left plus 3 s is about 6.5
    // s, shown as "6s".
    EXPECT_EQ(gm().levelTimerText->text, "6s");
    EXPECT_EQ(gm().additionalTime, 3);
    EXPECT_EQ(bar().timePowerUpText->text, "Time: 0s");
    EXPECT_FALSE(bar().timePowerUpButton->interactable);
    framesUntil([&] { return gm().levelTimeCounter >= 12.0f; });
    click(*bar().autoFillPowerUpButton);
    // The level ends 1.0 s after the winning match and the stars are set then, so the wait goes
    // slightly past that.
    seconds(1.05);
    EXPECT_EQ(gm().starsToShow, 3);
    // The default of -1 tells a record that was never written apart from a saved result of 0
    // stars.
    EXPECT_EQ(PlayerInfo::prefs()->getInt("Level 0", -1), 3);
    // A pressed button that is no longer pressable does nothing.
    float timer = gm().timer;
    click(*bar().timePowerUpButton);
    EXPECT_EQ(gm().timer, timer);
}

TEST_F(SinglePlayerFixture, ExtraTimeAtFiveSecondsShowsEight) {
    startLevel(1);
    // Stopping just under 5.9 s puts the fraction near its top: the clock reads 5, and about 5.9 +
    // 3 = 8.9 must read 8. A label that rounded to the nearest second would show 9 here.
    framesUntil([&] { return gm().timer < 5.9f; });
    ASSERT_EQ(gm().timeLeft, 5);
    click(*bar().timePowerUpButton);
    EXPECT_EQ(gm().levelTimerText->text, "8s");
}

TEST_F(SinglePlayerFixture, ZoomShowsTheCardForItsDurationWithAGauge) {
    startLevel(1);
    click(*bar().zoomPowerUpButton);
    EXPECT_EQ(bar().zoomPowerUpText->text, "Zoom: 0s");
    EXPECT_FALSE(bar().zoomPowerUpButton->interactable);
    // Which card is dealt is not fixed by the test, so the orientation is read from the shown card
    // and decides which of the two views must open and which must stay hidden.
    bool vertical = shownCard().isVertical;
    auto* view = vertical ? gm().zoomPowerUpVerticalCard : gm().zoomPowerUpHorizontalCard;
    auto* other = vertical ? gm().zoomPowerUpHorizontalCard : gm().zoomPowerUpVerticalCard;
    EXPECT_TRUE(view->activeSelf());
    EXPECT_FALSE(other->activeSelf());
    EXPECT_EQ(view->getComponent<platform::Image>()->sprite, shownCard().cardSprite);
    EXPECT_TRUE(gm().isZoomStarted);
    EXPECT_TRUE(gm().zoomCardSlider->enabled());
    seconds(2.5);
    // Half of the 5 s has passed, so the gauge stands at 2.5 / 5 = 0.5. The other 2.5 s take about
    // 150 frames at 60 frames a second, which is the count expected below.
    EXPECT_NEAR(gm().zoomCardSlider->fillAmount(), 0.5f, 0.02f);
    int toEnd = framesUntil([&] { return !gm().isZoomStarted; });
    EXPECT_NEAR(toEnd, 150, 2);
    EXPECT_FALSE(view->activeSelf());
    EXPECT_FALSE(gm().zoomCardSlider->enabled());
    // The timer is compared exactly: it must be back at zero when the zoom ends, not left at the
    // small overshoot of the last frame.
    EXPECT_EQ(gm().zoomCardTimer, 0);
}

TEST_F(SinglePlayerFixture, ZoomOutsidePlayIsSpentWithoutShowingAnything) {
    startLevel(1);
    // Level 1 needs a single card, so one auto-fill is enough to stop play while the bar can still
    // be pressed.
    click(*bar().autoFillPowerUpButton); // the only card: the level stops
    ASSERT_FALSE(GameManager::isGameStarted);
    click(*bar().zoomPowerUpButton);
    EXPECT_FALSE(bar().zoomPowerUpButton->interactable);
    EXPECT_FALSE(gm().isZoomStarted);
    EXPECT_FALSE(gm().zoomPowerUpHorizontalCard->activeSelf());
    EXPECT_FALSE(gm().zoomPowerUpVerticalCard->activeSelf());
}

TEST_F(SinglePlayerFixture, AZoomRunningWhenACardIsWonCarriesOverToTheNextCard) {
    startLevel(3);
    solveByDragging();
    ASSERT_EQ(gm().cardCount, 1);
    seconds(0.3);
    click(*bar().zoomPowerUpButton); // 1 s before the next deal
    // The next deal comes 1.3 s after the match. With the 0.3 s already waited this makes 1.35 s,
    // just past the deal while the zoom is still running.
    seconds(1.05);
    ASSERT_EQ(gm().levelTargetText->text, "1/3");
    // Read again only after the deal, since the new card may lie the other way; the zoom then has
    // to switch views as well as pictures.
    bool vertical = shownCard().isVertical;
    auto* view = vertical ? gm().zoomPowerUpVerticalCard : gm().zoomPowerUpHorizontalCard;
    EXPECT_TRUE(view->activeSelf());
    EXPECT_EQ(view->getComponent<platform::Image>()->sprite, shownCard().cardSprite);
    EXPECT_FALSE((vertical ? gm().zoomPowerUpHorizontalCard : gm().zoomPowerUpVerticalCard)->activeSelf());
    // 1.05 s of the 5 s are used up, so about 3.95 s remain. A countdown restarted by the deal
    // would still be close to 5.
    EXPECT_NEAR(gm().zoomCardTimer, 5 - 1.05f, 0.05f) << "the countdown is not restarted";
}

TEST_F(SinglePlayerFixture, HintColoursTheSlotsOfTheCardsOrientationUntilTheNextDeal) {
    startLevel(5);
    click(*bar().hintPowerUpButton);
    EXPECT_EQ(bar().hintPowerUpText->text, "Hints: 0");
    EXPECT_FALSE(bar().hintPowerUpButton->interactable);
    const auto& shown = shownCard();
    auto& coloured = shown.isVertical ? gm().verticalCardSlots : gm().horizontalCardSlots;
    auto& untouched = shown.isVertical ? gm().horizontalCardSlots : gm().verticalCardSlots;
    // The order matters: the entry at index n is the colour of cup n + 1. The card's id holds one
    // cup digit for each slot, so a '3' in the second place gives index 2 and the second slot must
    // turn green.
    platform::Color byCup[] = {gm().redColor, gm().blueColor, gm().greenColor, gm().yellowColor,
                               gm().blackColor};
    for (std::size_t i = 0; i < shown.id.size(); ++i) {
        EXPECT_EQ(coloured[i]->color, byCup[shown.id[i] - '1']) << i;
        EXPECT_EQ(untouched[i]->color, gm().whiteColor) << i;
    }
    solveByDragging();
    seconds(1.35);
    ASSERT_EQ(gm().levelTargetText->text, "1/5");
    // Both sets are checked because the next card may have either orientation, and a colour left
    // on the unused set would show up on a later card.
    for (auto* slots : {&gm().verticalCardSlots, &gm().horizontalCardSlots})
        for (auto* image : *slots)
            EXPECT_EQ(image->color, gm().whiteColor);
}

TEST_F(SinglePlayerFixture, AutoFillPutsEveryCupInItsSlotAndTheCardIsAccepted) {
    // Set before the level starts, because the bar takes its count from the profile at that point.
    PlayerInfo::autoFillPowerUp = 2;
    startLevel(3);
    EXPECT_EQ(bar().autoFillPowerUpText->text, "Auto Fill: 2");
    std::string id = shownCard().id;
    platform::GameObject& slots = table();
    click(*bar().autoFillPowerUpButton);
    // After a press the label is spelled "AutoFill", while at the start of the level it is "Auto
    // Fill", so the two expected strings are not interchangeable.
    EXPECT_EQ(bar().autoFillPowerUpText->text, "AutoFill: 1");
    EXPECT_TRUE(bar().autoFillPowerUpButton->interactable);
    for (std::size_t i = 0; i < id.size(); ++i) {
        EXPECT_EQ(cup(id[i]).parent(), slots.child(i)) << i;
        // A slot that holds a cup has its own picture switched off.
        EXPECT_FALSE(slots.child(i)->getComponent<platform::Image>()->enabled()) << i;
    }
    EXPECT_EQ(gm().cardCount, 1);
    // The board refuses an auto-fill between a match and the next deal, 1.3 s later. Without this
    // wait the second press would be turned down and the count would stay at 1.
    seconds(1.35);
    click(*bar().autoFillPowerUpButton);
    EXPECT_EQ(bar().autoFillPowerUpText->text, "AutoFill: 0");
    EXPECT_FALSE(bar().autoFillPowerUpButton->interactable);
    EXPECT_EQ(gm().cardCount, 2);
    EXPECT_EQ(PlayerInfo::autoFillPowerUp, 2) << "using a power-up never changes the profile";
}

// The hint also shows, over each slot, the badge of the cup that belongs there (shape, number and
// pips), so it does not rest on colour alone; the slot colours change as before.
TEST_F(SinglePlayerFixture, HintShowsEachSlotsCupBadgeOnBothCardKinds) {
    // The pictures by name, as a render backend registers them.
    platform::SpriteLibrary library;
    platform::registerArt(library, {.deckSize = 60, .withFlags = false});
    platform::setSprites(&library);
    // The registered library is a local, so the global pointer must be cleared before it goes
    // away. A destructor does this even when a failed ASSERT leaves the test early, and being
    // declared after the library it runs first.
    struct Restore {
        ~Restore() { platform::setSprites(nullptr); }
    } restore;
    // The loop presses the hint twice in one level; with the usual allowance of one, the button
    // would be disabled for the second card kind.
    PlayerInfo::hintPowerUp = 3;
    startLevel(5);
    auto& deck = gm().cardInventoryScript->cardsInventoryItems;
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "stacked card" : "side-by-side card");
        // Both orientations have to be tested whatever was dealt, so the first card of the wanted
        // kind is looked up in the deck and made current by its index. The static orientation flag
        // is set along with it so that the two agree.
        auto it = std::find_if(deck.begin(), deck.end(),
                               [&](const zarvello::card& c) { return c.isVertical == vertical; });
        ASSERT_NE(it, deck.end());
        gm().currentCard = static_cast<int>(it - deck.begin());
        zarvello::GameManager::isVerticalCard = vertical;
        // Each pass must start without a hint: the second one expects the side-by-side badges,
        // shown by the first, to be off.
        gm().hideCardHintPowerUp();
        click(*bar().hintPowerUpButton);
        frame(); // the badges settle over their slots
        const auto& shown = shownCard();
        auto& badges = vertical ? gm().verticalHintBadges : gm().horizontalHintBadges;
        auto& others = vertical ? gm().horizontalHintBadges : gm().verticalHintBadges;
        auto& slots = vertical ? gm().verticalCardSlots : gm().horizontalCardSlots;
        ASSERT_EQ(badges.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(badges[i]->enabled());
            // The id character is appended as it is, so a '4' in this place expects the sprite
            // "badge4".
            EXPECT_EQ(badges[i]->spriteName(), std::string("badge") + shown.id[i]);
            EXPECT_FALSE(others[i]->enabled());
            EXPECT_NE(slots[i]->color, gm().whiteColor) << "the colour change stays";
            // Over its own slot: the badge's centre lies inside the slot.
            platform::Rect slot = slots[i]->gameObject().worldRect();
            platform::Vec2 centre = badges[i]->gameObject().worldRect().center();
            EXPECT_TRUE(centre.x > slot.x && centre.x < slot.x + slot.w && centre.y > slot.y &&
                        centre.y < slot.y + slot.h);
            // Not a slot: the arrangement and the auto-fill see five slots only.
            EXPECT_EQ(badges[i]->gameObject().getComponentInParent<zarvello::cupSlots>(), nullptr);
        }
    }
    // The next deal hides every badge.
    gm().initializeCard();
    // The last pass left the stacked badges showing, and checking both sets covers whichever kind
    // this deal brings up.
    for (auto* badges : {&gm().horizontalHintBadges, &gm().verticalHintBadges})
        for (auto* badge : *badges)
            EXPECT_FALSE(badge->enabled());
}

// Where the zoom shows: each view covers its small card (centred on it, larger than it) and lies
// inside the table, and so does the gauge.
TEST_F(SinglePlayerFixture, ZoomViewsAndTheirGaugeLieOverTheirCardInsideTheTable) {
    startLevel(1);
    frame();
    // This local hides the fixture's table() for the rest of the test, and the lambda below
    // compares against it.
    platform::Rect table = find("/Canvas/InGameUi/Board/Table").worldRect();
    auto inside = [&](platform::Rect r) {
        return r.x >= table.x && r.y >= table.y && r.x + r.w <= table.x + table.w &&
               r.y + r.h <= table.y + table.h;
    };
    // No zoom is started here, so both views are measured while hidden, and the result does not
    // depend on which card was dealt.
    struct Case {
        const char* name;
        platform::GameObject* zoom;
        platform::GameObject* card;
    } cases[] = {{"side-by-side", gm().zoomPowerUpHorizontalCard, gm().horizontalCard},
                 {"stacked", gm().zoomPowerUpVerticalCard, gm().verticalCard}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Rect zoom = c.zoom->worldRect(), card = c.card->worldRect();
        EXPECT_TRUE(inside(zoom)) << zoom.x << "," << zoom.y << " " << zoom.w << "x" << zoom.h;
        EXPECT_NEAR(zoom.center().x, card.center().x, 2.0f);
        // The vertical tolerance is much wider than the horizontal one: a view may sit up to 30
        // units above or below its card's centre, but only 2 to the side.
        EXPECT_NEAR(zoom.center().y, card.center().y, 30.0f);
        // The view must be over 15 per cent larger in each direction; for a card 100 wide, a view
        // of 115 is not enough.
        EXPECT_GT(zoom.w, card.w * 1.15f);
        EXPECT_GT(zoom.h, card.h * 1.15f);
        // The picture keeps the card's aspect, so the view is of that aspect too (nothing is stretched).
        EXPECT_NEAR(zoom.w / zoom.h, card.w / card.h, 0.01f);
    }
    EXPECT_TRUE(inside(gm().zoomCardSlider->gameObject().worldRect()));
    // The gauge does not lie over either zoomed card.
    platform::Rect gauge = gm().zoomCardSlider->gameObject().worldRect();
    // The gauge must start at or beyond the far edge of both views along y, so touching edges are
    // accepted.
    for (const Case& c : cases)
        EXPECT_GE(gauge.y, c.zoom->worldRect().y + c.zoom->worldRect().h) << c.name;
}
