// Quick chat on both members, the scene's wiring, and what a peer that writes anything it likes
// can and cannot do.
#include "DuelFixture.h"
#include "tests/support/Wiring.h"

using namespace dueltest;

namespace {

// Both members are reached through plain pointers into the fixture's `sides`, so they hold from
// `twoMembers` until `TearDown` clears that list.
class DuelChat : public DuelFixture {
  public:
    Side* a = nullptr;
    Side* b = nullptr;
    // Seats both members before either scene starts, then allows 600 frames (10 simulated seconds)
    // for the first card. It returns void because `ASSERT_GT` needs that, and a failure there
    // leaves only this helper, not the test that called it.
    void twoMembers() {
        a = &addMember("Ada");
        b = &addMember("Bo");
        startAll();
        ASSERT_GT(framesUntil([&] { return cardUp(*a) && cardUp(*b); }, 600), 0);
    }
    // `instance` is one process-wide static that is swapped per side, so it has to be read inside
    // `on`. The object it points to belongs to that side's scene, so the reference stays usable
    // after the swap back; code that reads statics itself still has to run inside `on`.
    MultiplayerChatMessaging& chat(Side& s) {
        return *on(s, [] { return MultiplayerChatMessaging::instance; });
    }
    // The bubble must hold at least one Text, since `front()` on an empty list is undefined.
    std::string bubbleText(platform::GameObject* bubble) {
        return bubble->getComponentsInChildren<platform::Text>(true).front()->text;
    }
};

} // namespace

TEST_F(DuelChat, EveryButtonOfTheSceneIsBoundAndTouchTargetsAreLargeEnough) {
    twoMembers();
    auto& root = a->engine.scenes().active()->root();
    // Comparing with an empty list, rather than checking a count, makes a failure print the
    // unresolved bindings.
    EXPECT_EQ(zvtest::unresolvedBindings(root), std::vector<std::string>{});
    // This counter is process-wide and reset in `SetUp`, so it covers the scenes of both members.
    EXPECT_EQ(platform::EventBase::totalUnresolved(), 0u);
    // A floor on the count, so that a scene with hardly any bindings cannot pass the two checks
    // above.
    EXPECT_GE(platform::collectBindings(root).size(), 20u);
    for (auto* button : root.getComponentsInChildren<platform::Button>(true)) {
        auto r = button->gameObject().rect.sizeDelta;
        EXPECT_GE(std::min(r.x, r.y), 96.0f) << button->gameObject().path();
    }
}

// The open chat panel holds every line and emote inside itself and on the screen, each one the
// topmost thing under its centre, and it leaves Chat, BUZZ and Quit uncovered.
TEST_F(DuelChat, TheOpenPanelFitsEveryLineAndEmoteAndCoversNoControl) {
    twoMembers();
    auto& c = chat(*a);
    on(*a, [&] { c.chatPanelButton(); });
    frame();
    on(*a, [&] {
        // Lays out the UI before any rectangle is read, so the positions are those of the opened
        // panel.
        a->ui.layout(a->engine);
        ASSERT_TRUE(c.chatPanel->activeInHierarchy());
        const platform::Rect panel = c.chatPanel->worldRect();
        // Shared edges count as inside: a panel from x = 0 with width 1920 still fits a 1920-wide
        // screen.
        auto inside = [](platform::Rect inner, platform::Rect outer) {
            return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
                   inner.y + inner.h <= outer.y + outer.h;
        };
        EXPECT_TRUE(inside(panel, {0, 0, 1920, 1080}));
        std::vector<platform::Button*> items(c.chatButtons.begin(), c.chatButtons.end());
        items.insert(items.end(), c.emoteButtons.begin(), c.emoteButtons.end());
        // Without the exact count, missing buttons would simply go unchecked in the loop below.
        ASSERT_EQ(items.size(), 12u + 12u);
        for (platform::Button* item : items) {
            platform::GameObject& o = item->gameObject();
            EXPECT_TRUE(inside(o.worldRect(), panel)) << o.path();
            platform::GameObject* top = platform::hitTest(a->engine, o.worldRect().center());
            // The hit may be the button or something nested in it; no hit at all fails.
            EXPECT_TRUE(top && (top == &o || top->isDescendantOf(&o))) << o.path();
        }
        // Read directly, without `on`, because the whole lambda already runs with A's statics in
        // place.
        auto& d = *MultiplayerGameplayScript::instance;
        platform::GameObject* chatButton = d.controlButtons->findChild("ChatButton");
        for (platform::GameObject* o : {chatButton, d.buzzerButton, d.quitChallengeButtonGameObject}) {
            ASSERT_NE(o, nullptr);
            platform::GameObject* top = platform::hitTest(a->engine, o->worldRect().center());
            EXPECT_TRUE(top && (top == o || top->isDescendantOf(o)))
                << o->path() << " is covered by " << (top ? top->path() : "nothing");
        }
    });
}

// A new player's first duel says what BUZZ! is for, clear of the table's slots and of the
// controls, until the first press; after that no duel shows it.
TEST_F(DuelChat, TheFirstDuelSaysWhatBuzzIsForUntilTheFirstPress) {
    twoMembers();
    auto& d = duel(*a);
    platform::GameObject* hint = on(*a, [&] { return d.gameUiView->findChild("Hint"); });
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->activeInHierarchy());
    on(*a, [&] {
        a->ui.layout(a->engine);
        const platform::Rect line = hint->worldRect();
        auto& board = *MultiplayerGameManager::instance;
        for (platform::GameObject* o : {board.CupsOnTheTableHorizontal, board.CupsOnTheTableVertical,
                                        d.buzzerButton, d.controlButtons->findChild("ChatButton")}) {
            const platform::Rect r = o->worldRect();
            // Two rectangles are apart when one ends at or before the other's start on either
            // axis. A hint spanning x 0 to 100 is apart from a slot starting at x = 100, since
            // touching is allowed.
            bool apart = line.x + line.w <= r.x || r.x + r.w <= line.x || line.y + line.h <= r.y ||
                         r.y + r.h <= line.y;
            EXPECT_TRUE(apart) << o->path() << " lies under the hint";
        }
    });
    solveAndBuzz(*a);
    frame();
    EXPECT_FALSE(hint->activeInHierarchy());
    EXPECT_EQ(a->prefs.getInt(zarvello::firstBuzzHintKey, 0), 1);
    // `duel` calls `on` again for the same side, which then runs directly instead of swapping
    // twice.
    EXPECT_TRUE(on(*b, [&] { return duel(*b).gameUiView->findChild("Hint")->activeInHierarchy(); }))
        << "the other player has not pressed yet";
}

TEST_F(DuelChat, ALineShowsOnBothSidesForThreeSecondsAndAnEmoteReplacesIt) {
    twoMembers();
    on(*a, [] {
        MultiplayerChatMessaging::instance->chatPanelButton(); // open the panel, then choose
        MultiplayerChatMessaging::instance->chatButtonClicked(2);
    });
    auto& line = zarvello::duel::quickChatLines()[2];
    // Checked before any frame runs: the sender's own bubble does not wait for the room.
    EXPECT_TRUE(chat(*a).localChatDisplayGameObject->activeSelf());
    EXPECT_EQ(bubbleText(chat(*a).localChatDisplayGameObject), line);
    EXPECT_FALSE(chat(*a).chatPanel->activeSelf());
    ASSERT_GT(framesUntil([&] { return chat(*b).remoteChatDisplayGameObject->activeSelf(); }, 30), 0);
    EXPECT_EQ(bubbleText(chat(*b).remoteChatDisplayGameObject), line);
    // B answers: B's bubble does not cut A's line short on A's screen.
    seconds(1.0);
    on(*b, [] { MultiplayerChatMessaging::instance->chatButtonClicked(0); });
    // About 2.5 s after A's line and 1.5 s after B's answer, so both bubbles must still be up.
    seconds(1.5);
    EXPECT_TRUE(chat(*a).localChatDisplayGameObject->activeSelf());
    EXPECT_TRUE(chat(*a).remoteChatDisplayGameObject->activeSelf());
    seconds(1.0); // 3.5 s after A's line
    EXPECT_FALSE(chat(*a).localChatDisplayGameObject->activeSelf());
    EXPECT_FALSE(chat(*b).remoteChatDisplayGameObject->activeSelf());
    // An emote replaces the line at once.
    on(*a, [] { MultiplayerChatMessaging::instance->chatButtonClicked(3); });
    // Five frames are about 83 ms, enough for the 30 ms up to the service and the 30 ms down to B.
    frames(5);
    on(*a, [] { MultiplayerChatMessaging::instance->emoteButtonClicked(4); });
    frames(5);
    EXPECT_FALSE(chat(*b).remoteChatDisplayGameObject->activeSelf());
    EXPECT_TRUE(chat(*b).remoteEmoteDisplayGameObject->activeSelf());
    EXPECT_EQ(chat(*b).remoteEmoteDisplayGameObject->child(0)->getComponent<platform::Image>()->sprite,
              chat(*b).emoteSprites[4]);
}

TEST_F(DuelChat, BadInputFromAPeerIsLoggedAndDroppedAndTheHonestBalanceStaysRight) {
    cards = 2;
    twoMembers();
    std::string card = cardOnShow(*a);
    int actorB = b->actor;
    // `room` picks the table written, the room's or B's own; `logged` is a fragment that A's log
    // must contain.
    struct Case {
        const char* what;
        bool room;
        nexo::PropertyList write;
        const char* logged;
    };
    const Case cases[] = {
        {"CardId of the wrong type", true, {{"CardId", std::string("7")}}, "names no card"},
        {"CardId out of range", true, {{"CardId", 999}, {"CardNo", 50}}, "names no card"},
        {"a 16 KiB chat index", false, {{"chatMessage", 1}, {"chatId", 16 * 1024}}, "out of range"},
        {"chatId of the wrong type",
         false,
         {{"chatMessage", 1}, {"chatId", std::string("x")}},
         "wrote \"chatId\" as string"},
        {"a score that jumps", false, {{"score", 40}}, "its claims count"},
        {"a claim of a card never dealt", true, {{"ClaimedCard", 77}, {"ClaimedBy", 2}}, "stale"},
        {"a claim without its claimer", true, {{"ClaimedCard", 1}}, "malformed"},
    };
    // The cases share one match, so what an earlier write left in the tables is still there for
    // the later ones.
    for (const Case& c : cases) {
        // Writes go straight through B's room client, past the duel scripts that would normally
        // produce them.
        if (c.room)
            ASSERT_TRUE(b->client.setRoomProperties(c.write).ok());
        else
            ASSERT_TRUE(b->client.setPlayerProperties(actorB, c.write).ok());
        seconds(1.2);
        EXPECT_TRUE(a->logged(c.logged)) << c.what;
        EXPECT_EQ(cardOnShow(*a), card) << c.what;
        EXPECT_TRUE(cardUp(*a)) << c.what;
        EXPECT_EQ(duel(*a).remoteClaims, 0) << c.what;
    }
    // The honest member wins both cards: the jumped "score" of 40 does not beat it.
    solveAndBuzz(*a);
    // `framesUntil` runs a frame before its first check, which delivers the press; otherwise the
    // card just solved could satisfy the wait.
    ASSERT_GT(framesUntil([&] { return cardUp(*a); }, 180), 0);
    solveAndBuzz(*a);
    ASSERT_GT(framesUntil([&] { return duel(*a).isGameEnded; }, 120), 0);
    seconds(3.5);
    EXPECT_EQ(duel(*a).localPlayerScore, 2);
    EXPECT_EQ(duel(*a).remotePlayerScore, 0);
    // With the fee at 100, the 900 left after paying it grows by the prize of 200 to 1100.
    EXPECT_EQ(coins(*a), 900 + 2 * fee);
}
