// The back key in a duel: it takes the way out that the screen on top offers by a button, and
// never one it does not (it never leaves a match by itself).
#include "DuelFixture.h"

using namespace dueltest;

namespace {

class DuelBackKey : public DuelFixture {
  public:
    Side* a = nullptr;
    Side* b = nullptr;
    void twoMembers() {
        a = &addMember("Ada");
        b = &addMember("Bo");
        startAll();
        ASSERT_GT(framesUntil([&] { return cardUp(*a) && cardUp(*b); }, 600), 0);
    }
    void pressBack(Side& s) {
        on(s, [&] { s.engine.input().pressKey("escape"); });
        frame();
    }
    // A duel of one card that A wins, up to the rematch offer on both sides.
    void oneCardDuelToTheRematchOffer() {
        cards = 1;
        twoMembers();
        solveAndBuzz(*a);
        ASSERT_GT(
            framesUntil([&] { return duel(*a).rematchPanelActive && duel(*b).rematchPanelActive; }, 600), 0);
        frame();
    }
    bool shown(Side& s, platform::GameObject* o) {
        return on(s, [&] { return o && o->activeInHierarchy(); });
    }
    platform::GameObject& panelButton(platform::GameObject* screen, const char* name) {
        return *screen->findChild("Panel")->findChild(name);
    }
};

} // namespace

// In play the key opens the quit prompt and a second press closes it ("Stay"); an open chat panel
// is closed first. Nothing of it leaves the match: the opponent plays on, and "Leave" stays a click.
TEST_F(DuelBackKey, InPlayItOpensAndClosesTheQuitPromptAndClosesTheChatPanelFirst) {
    twoMembers();
    auto& d = duel(*a);
    pressBack(*a);
    EXPECT_TRUE(shown(*a, d.quitChallengePanel));
    pressBack(*a);
    EXPECT_FALSE(shown(*a, d.quitChallengePanel));

    auto* chat = on(*a, [] { return MultiplayerChatMessaging::instance; });
    click(*a, *a->engine.find("/Canvas/GameUi/Controls/ChatButton"));
    frame();
    ASSERT_TRUE(shown(*a, chat->chatPanel));
    pressBack(*a);
    EXPECT_FALSE(shown(*a, chat->chatPanel));
    EXPECT_FALSE(shown(*a, d.quitChallengePanel));
    pressBack(*a);
    EXPECT_TRUE(shown(*a, d.quitChallengePanel));
    pressBack(*a);
    seconds(2);
    EXPECT_FALSE(d.isGameEnded);
    EXPECT_FALSE(duel(*b).isGameEnded);
    EXPECT_TRUE(a->client.inRoom());
    EXPECT_EQ(a->lobbyLoads, 0);

    // The prompt's "Leave" is still the way out, by a click.
    pressBack(*a);
    click(*a, panelButton(d.quitChallengePanel, "Yes"));
    ASSERT_GT(framesUntil([&] { return a->lobbyLoads > 0; }, 120), 0);
    ASSERT_GT(framesUntil([&] { return duel(*b).isGameEnded; }, 60), 0);
}

// On the results the key does what "Lobby" does, while that button is there: the member leaves and
// the opponent is told. During an agreed rematch the panel hides "Lobby", and the key asks whether
// to leave, as "Quit" in its place does; a second press stays, and both restart, each having paid
// once.
TEST_F(DuelBackKey, OnTheResultsItGoesToTheLobbyOnlyWhileTheLobbyButtonIsThere) {
    oneCardDuelToTheRematchOffer();
    ASSERT_FALSE(HasFatalFailure());
    int coinsA = coins(*a), coinsB = coins(*b);
    click(*a, duel(*a).rematchButton->gameObject());
    ASSERT_GT(
        framesUntil([&] { return duel(*b).rematchMessageText->text == "Ada wants to play again!"; }, 60), 0);
    click(*b, duel(*b).rematchButton->gameObject());
    ASSERT_GT(framesUntil([&] { return coins(*a) == coinsA - fee; }, 60), 0);
    ASSERT_FALSE(shown(*a, duel(*a).matchWinLoosePanelBackButton));
    ASSERT_FALSE(shown(*b, duel(*b).matchWinLoosePanelBackButton));
    for (Side* s : {a, b}) {
        pressBack(*s);
        EXPECT_TRUE(shown(*s, duel(*s).endGameMenu));
        pressBack(*s);
        EXPECT_FALSE(shown(*s, duel(*s).endGameMenu));
    }
    ASSERT_GT(framesUntil([&] { return !duel(*a).isGameEnded && !duel(*b).isGameEnded; }, 60 * 6), 0);
    EXPECT_EQ(a->lobbyLoads + b->lobbyLoads, 0);
    EXPECT_EQ(coins(*a), coinsA - fee);
    EXPECT_EQ(coins(*b), coinsB - fee);

    // The rematch ends; on its results "Lobby" is there again and the key takes it.
    ASSERT_GT(framesUntil([&] { return cardUp(*a) && cardUp(*b); }, 120), 0);
    solveAndBuzz(*b);
    ASSERT_GT(framesUntil([&] { return duel(*a).rematchPanelActive && duel(*b).rematchPanelActive; }, 600),
              0);
    frame();
    ASSERT_TRUE(shown(*b, duel(*b).matchWinLoosePanelBackButton));
    pressBack(*b);
    ASSERT_GT(framesUntil([&] { return b->lobbyLoads > 0; }, 120), 0);
    ASSERT_GT(framesUntil([&] { return duel(*a).rematchMessageText->text == "Bo has left."; }, 120), 0);
    EXPECT_EQ(a->lobbyLoads, 0);
}

// An agreed rematch can be left while it counts down: "Quit" stands where "Lobby" was and asks
// first. The one who stays is told and gets its stake back, and the restart is off.
TEST_F(DuelBackKey, AnAgreedRematchCanBeLeftThroughQuitDuringItsCountdown) {
    oneCardDuelToTheRematchOffer();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(shown(*a, duel(*a).rematchQuitButton)); // "Lobby" is there
    int coinsB = coins(*b);
    click(*a, duel(*a).rematchButton->gameObject());
    ASSERT_GT(
        framesUntil([&] { return duel(*b).rematchMessageText->text == "Ada wants to play again!"; }, 60), 0);
    click(*b, duel(*b).rematchButton->gameObject());
    ASSERT_GT(
        framesUntil([&] { return coins(*b) == coinsB - fee && shown(*a, duel(*a).rematchQuitButton); }, 60),
        0);
    ASSERT_FALSE(shown(*a, duel(*a).matchWinLoosePanelBackButton));
    click(*a, *duel(*a).rematchQuitButton);
    frame();
    ASSERT_TRUE(shown(*a, duel(*a).endGameMenu));
    click(*a, panelButton(duel(*a).endGameMenu, "Yes"));
    ASSERT_GT(framesUntil([&] { return a->lobbyLoads > 0; }, 120), 0);
    ASSERT_GT(framesUntil([&] { return duel(*b).rematchMessageText->text == "Ada has left."; }, 120), 0);
    EXPECT_EQ(coins(*b), coinsB);
    seconds(6.0);
    EXPECT_TRUE(duel(*b).isGameEnded) << "the restart is called off";
}

// With the connection lost the key asks whether to leave, as the panel's "Leave" does, and a second
// press answers "Stay". The prompt lies above the panel, so its "Leave" can be pressed.
TEST_F(DuelBackKey, WithTheConnectionLostItAsksWhetherToLeaveAndTheAnswerCanBeClicked) {
    twoMembers();
    auto& d = duel(*a);
    a->link.cut();
    frame();
    ASSERT_TRUE(shown(*a, d.disconnectedPanel));
    pressBack(*a);
    EXPECT_TRUE(shown(*a, d.endGameMenu));
    pressBack(*a);
    EXPECT_FALSE(shown(*a, d.endGameMenu));
    EXPECT_TRUE(shown(*a, d.disconnectedPanel));

    click(*a, panelButton(d.disconnectedPanel, "Leave"));
    frame();
    ASSERT_TRUE(shown(*a, d.endGameMenu));
    click(*a, panelButton(d.endGameMenu, "Yes"));
    ASSERT_GT(framesUntil([&] { return a->lobbyLoads > 0; }, 120), 0);
}
