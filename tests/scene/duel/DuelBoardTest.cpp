// The duel board on one member: the layout of each hand, a wrong arrangement (shake and a red tint
// per press, each gone 1 s later), the power-ups on the duel board, the bot's answers after the
// 2nd, 4th, 5th, 7th and 9th solved card, and the restart countdown's flag when the scene is left.
#include "DuelFixture.h"

#include "duel/MultPowerUpsManager.h"
#include "platform/engine/Animator.h"
#include <cmath>
#include <utility>

using namespace dueltest;

namespace {

class DuelBoard : public DuelFixture {
  public:
    Side* a = nullptr;
    Side* b = nullptr;
    void twoMembers(int cupsPosition = 0) {
        a = &addMember("Ada");
        b = &addMember("Bo");
        on(*a, [&] { PlayerInfo::cupsPosition = cupsPosition; });
        startAll();
        ASSERT_GT(framesUntil([&] { return cardUp(*a) && cardUp(*b); }, 600), 0);
    }
    platform::GameObject& table(Side& s) {
        auto& m = board(s);
        return *(on(s, [] { return MultiplayerGameManager::isVerticalCard; }) ? m.CupsOnTheTableVertical
                                                                              : m.CupsOnTheTableHorizontal);
    }
    // The tints of the table on show: objects of their own just under it, the table's size.
    int tints(Side& s) {
        int n = 0;
        platform::GameObject& shown = table(s);
        for (auto& child : shown.parent()->children())
            if (child->name() == "WrongTint" && !child->isDestroyPending()) {
                EXPECT_LT(child->siblingIndex(), shown.siblingIndex()) << "drawn under the cups";
                // The table's size and height (the table itself shakes sideways over it).
                const platform::Rect tint = child->worldRect(), rest = shown.worldRect();
                EXPECT_EQ(tint.w, rest.w);
                EXPECT_EQ(tint.h, rest.h);
                EXPECT_EQ(tint.y, rest.y);
                ++n;
            }
        return n;
    }
    zarvello::MultPowerUpsManager& bar(Side& s) {
        return *board(s).gameObject().getComponent<zarvello::MultPowerUpsManager>();
    }
};

} // namespace

TEST_F(DuelBoard, EachHandPutsTheBarAndTheTrayOnItsAnchors) {
    for (int position : {0, 1}) {
        // Each pass plays a whole match of its own. The framework's own SetUp and TearDown still
        // run around the body, and the last TearDown then finds no sides left.
        SetUp();
        twoMembers(position);
        auto& m = board(*a);
        auto& anchors = position != 0 ? m.rightPosition : m.leftPosition;
        EXPECT_EQ(m.powerUpButtonsRect->position().x, anchors[0]->position().x) << position;
        EXPECT_EQ(m.cupsInventoryRect->position().x, anchors[1]->position().x) << position;
        EXPECT_TRUE(a->logged(position != 0 ? "Right Position" : "Left Position"));
        TearDown();
    }
}

// Every cup stays inside the outline of the slot it sits in, in the tray and on both tables.
TEST_F(DuelBoard, EveryCupFitsInsideItsSlot) {
    twoMembers();
    auto& m = board(*a);
    auto inside = [](platform::Rect inner, platform::Rect outer) {
        return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
               inner.y + inner.h <= outer.y + outer.h;
    };
    auto expectFits = [&](const char* where) {
        on(*a, [&] { a->ui.layout(a->engine); });
        for (platform::GameObject* cup : m.cards) {
            platform::GameObject* slot = cup->parent();
            EXPECT_TRUE(inside(cup->worldRect(), slot->worldRect())) << where << ": " << cup->path();
        }
    };
    expectFits("tray");
    for (platform::GameObject* line : {m.CupsOnTheTableHorizontal, m.CupsOnTheTableVertical}) {
        on(*a, [&] {
            line->setActive(true);
            for (std::size_t i = 0; i < m.cards.size(); ++i)
                m.cards[i]->setParent(line->child(i));
        });
        expectFits(line->name().c_str());
    }
}

// The numbers of the duel view say what they count: the balances sit beside their coin and gem,
// and each player's level beside the word "Level", on the top bar and on the results.
TEST_F(DuelBoard, BalancesAndLevelsAreLabelled) {
    twoMembers();
    auto& d = duel(*a);
    on(*a, [&] {
        a->ui.layout(a->engine);
        platform::GameObject& view = *d.gameUiView;
        for (auto [number, icon] : {std::pair{"Coins", "CoinIcon"}, std::pair{"Gems", "GemIcon"}}) {
            platform::GameObject* text = view.findChild(number);
            platform::GameObject* mark = view.findChild(icon);
            ASSERT_TRUE(text && mark) << number;
            platform::Rect t = text->worldRect(), m = mark->worldRect();
            EXPECT_LE(m.x + m.w, t.x) << icon << " left of " << number;
            EXPECT_LT(std::abs((m.y + m.h / 2) - (t.y + t.h / 2)), 8.0f)
                << icon << " on the row of " << number;
        }
        for (auto* card : {d.localPlayerProfile, d.remotePlayerProfile, d.localPlayerProfileGameOver,
                           d.remotePlayerProfileGameOver}) {
            platform::GameObject* caption = card->gameObject().findChild("LevelLabel");
            ASSERT_NE(caption, nullptr) << card->gameObject().path();
            EXPECT_EQ(caption->getComponent<platform::Text>()->text, "Level");
            platform::Rect c = caption->worldRect(), n = card->playerXP->gameObject().worldRect();
            EXPECT_LE(c.x + c.w, n.x) << card->gameObject().path() << ": the word, then the number";
            EXPECT_EQ(c.y, n.y);
        }
    });
}

TEST_F(DuelBoard, AWrongArrangementShakesTheTableWithOneTintPerPressEachGoneASecondLater) {
    twoMembers();
    click(*a, *duel(*a).buzzerButton);
    frames(2);
    auto* animator = table(*a).getComponent<platform::Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_TRUE(animator->isPlaying());
    EXPECT_EQ(tints(*a), 1);
    seconds(0.5);
    click(*a, *duel(*a).buzzerButton);
    frame();
    EXPECT_EQ(tints(*a), 2);
    seconds(0.6); // the first press is 1.1 s old
    // Since the first click 2 + 30 + 1 + 36 = 69 frames have run, 1.15 s, so its tint is gone. The
    // second click is 37 frames old, about 0.62 s, and keeps its own.
    EXPECT_EQ(tints(*a), 1);
    seconds(0.5);
    // Thirty frames on, the second press is 67 frames old, about 1.12 s, past its second too.
    EXPECT_EQ(tints(*a), 0);
    EXPECT_TRUE(cardUp(*a)) << "no penalty: the card stays up";
    EXPECT_EQ(duel(*a).localClaims + duel(*b).remoteClaims, 0);
}

TEST_F(DuelBoard, AnAutoFillStillNeedsTheBuzzerAndAHintColoursTheSlotsOfTheCardsOrientation) {
    twoMembers();
    on(*a, [&] { bar(*a).hintPowerUpButtonFun(); });
    auto& m = board(*a);
    bool vertical = on(*a, [] { return MultiplayerGameManager::isVerticalCard; });
    auto& slots = vertical ? m.verticalCardSlots : m.horizontalCardSlots;
    std::string id = cardOnShow(*a);
    auto colours = m.cupColors();
    // Slot i takes the colour of the cup at place i in the card's id, so the hint shows the order
    // to build.
    for (std::size_t i = 0; i < id.size(); ++i)
        EXPECT_EQ(slots[i]->color, *colours.of(id[i])) << i;
    on(*a, [&] { bar(*a).autoFillPowerUpTextFun(); });
    EXPECT_EQ(m.cardInventoryScript->inventoryText->text, id);
    EXPECT_EQ(bar(*a).autoFillPowerUpText->text, "AutoFill: 0");
    // A second without a press shows that a full, correct tray does not claim the card by itself.
    seconds(1.0);
    EXPECT_TRUE(cardUp(*a)) << "filled, not won";
    EXPECT_EQ(duel(*a).localClaims, 0);
    click(*a, *duel(*a).buzzerButton);
    ASSERT_GT(framesUntil([&] { return duel(*a).localClaims == 1; }, 30), 0);
    ASSERT_GT(framesUntil([&] { return cardUp(*a); }, 120), 0);
    for (auto* slot : slots)
        EXPECT_EQ(slot->color, m.whiteColor) << "the next deal clears the hint";
}

TEST_F(DuelBoard, TheBotAnswersAfterTheSecondFourthFifthSeventhAndNinthSolvedCard) {
    // Twelve cards keep the match running through all eleven solved ones. The tenth and eleventh
    // show that the bot stays quiet after the ninth. The count is set before addMember, which
    // copies it into the profile.
    cards = 12;
    auto& p = addMember("Ada", 900, true);
    startAll();
    std::vector<int> answeredAfter;
    for (int solved = 1; solved <= 11; ++solved) {
        ASSERT_GT(framesUntil([&] { return cardUp(p); }, 180), 0) << solved;
        auto& chat = *on(p, [] { return MultiplayerChatMessaging::instance; });
        solveAndBuzz(p);
        frame();
        seconds(1.6);
        // A line or an emote counts as an answer. The look comes 1.6 s after the solve and the
        // next card at least 3 s later, so a three-second bubble cannot be counted twice.
        if (chat.remoteChatDisplayGameObject->activeSelf() || chat.remoteEmoteDisplayGameObject->activeSelf())
            answeredAfter.push_back(solved);
        seconds(3.0); // the bubble goes before the next solved card
    }
    EXPECT_EQ(answeredAfter, (std::vector<int>{2, 4, 5, 7, 9}));
    EXPECT_TRUE(p.logged("Chat message id is: "));
}

TEST_F(DuelBoard, LeavingTheSceneDuringTheRestartCountdownStopsItsSharedFlag) {
    twoMembers();
    // The flag is set by hand in A's values, which saves playing a match up to a rematch. What is
    // tested is that unloading the scene clears it.
    on(*a, [] { zarvello::MultiplayerCountdownTimer::isTimerRunning = true; });
    on(*a, [&] { a->engine.scenes().load(zarvello::ProductInfo::MultiplayerLobby); });
    frames(2);
    EXPECT_FALSE(on(*a, [] { return zarvello::MultiplayerCountdownTimer::isTimerRunning; }));
    EXPECT_EQ(on(*a, [] { return MultiplayerGameplayScript::instance; }), nullptr);
}
