// The end of a duel between two real games over a real room service: the rematch exchange (one asks
// and the other accepts, both ask at once, too few coins) and the ways out (leaving mid-match,
// leaving with a rematch agreed). Matches are one card long; that is not what these cases test.
#include "tests/e2e/duel/TwoGames.h"

namespace {

using namespace duele2e;

const std::string rematchButton = results + "/Rematch/RematchButton";
const std::string rematchMessage = results + "/Rematch/Message/Text";

class DuelEnd : public TwoGames {
  public:
    std::string nameA, nameB;
    // A one-card match that A wins, played up to the open rematch panel on both.
    void playOneCardToTheRematchPanel() {
        bothIntoADuel(1);
        if (HasFatalFailure())
            return;
        nameA = field(*a, profile, "player_Name");
        nameB = field(*b, profile, "player_Name");
        playToTheRematchPanel(*a, 1);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(coins(*a), 1000 - fee + 2 * fee);
        ASSERT_EQ(coins(*b), 1000 - fee);
    }
    static std::string message(test::DriverProcess& p) {
        json v = field(p, {{"path", rematchMessage}, {"component", "Text"}}, "text");
        return v.is_string() ? v.get<std::string>() : v.dump();
    }
    static int savedCoins(test::DriverProcess& p) {
        json prefs = p.send({{"cmd", "prefs"}})["prefs"];
        return prefs.value("coins", -1);
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    // After an agreed rematch: both restart about 5 s after the agreement at 0:0, "ReplayGame"
    // was written once, each paid once, and the new match deals the same card to both.
    void expectOneRestart(Clock::time_point agreed, int coinsA, int coinsB) {
        auto restart = both(untilField(controller, "isGameEnded", false, 9));
        ASSERT_TRUE(restart.a["ok"]) << restart.a.dump();
        ASSERT_TRUE(restart.b["ok"]) << restart.b.dump();
        // 5 s of the room's clock (the wall's) from the master's write, a round trip after the
        // agreement; loosely, for a loaded machine.
        for (auto at : {restart.aAt, restart.bAt}) {
            double after = std::chrono::duration<double>(at - agreed).count();
            EXPECT_GT(after, 4.5);
            EXPECT_LT(after, 7.0);
        }
        // The score texts are redrawn in the frame after the restart.
        both({{"cmd", "advance"}, {"frames", 1}});
        for (auto* p : {a.get(), b.get()}) {
            EXPECT_EQ(field(*p, controller, "localClaims"), 0);
            EXPECT_EQ(field(*p, controller, "remoteClaims"), 0);
            EXPECT_EQ(
                field(*p, {{"path", "/Canvas/GameUi/Scores/LocalScore"}, {"component", "Text"}}, "text"),
                "0");
            EXPECT_EQ(
                field(*p, {{"path", "/Canvas/GameUi/Scores/RemoteScore"}, {"component", "Text"}}, "text"),
                "0");
        }
        auto up = both(untilActive(buzzer, true, 10));
        ASSERT_TRUE(up.a["ok"]) << up.a.dump();
        ASSERT_TRUE(up.b["ok"]) << up.b.dump();
        EXPECT_EQ(field(*a, board, "currentCard"), field(*b, board, "currentCard"));
        // Every notification of "ReplayGame" starts the restart countdown and says so once.
        auto logs = both({{"cmd", "log"}});
        EXPECT_EQ(count(logs.a["lines"].dump(), "Room props changed, start game"), 1);
        EXPECT_EQ(count(logs.b["lines"].dump(), "Room props changed, start game"), 1);
        both(advance(1.0));
        EXPECT_EQ(coins(*a), coinsA - fee);
        EXPECT_EQ(coins(*b), coinsB - fee);
        EXPECT_EQ(savedCoins(*a), coinsA - fee);
        EXPECT_EQ(savedCoins(*b), coinsB - fee);
    }
};

} // namespace

TEST_F(DuelEnd, RematchOneAsksTheOtherAcceptsEachPaysOnceAndBothRestartFiveSecondsLater) {
    playOneCardToTheRematchPanel();
    if (HasFatalFailure())
        return;
    int coinsA = coins(*a), coinsB = coins(*b);
    both({{"cmd", "log"}});
    ASSERT_TRUE(a->send(clickAt(rematchButton))["ok"]);
    auto asked = both(advance(0.1), untilField({{"path", rematchMessage}, {"component", "Text"}}, "text",
                                               nameA + " wants to play again!", 5));
    ASSERT_TRUE(asked.b["ok"]) << asked.b.dump();
    EXPECT_EQ(message(*a), "Waiting for " + nameB + " to accept!");
    EXPECT_EQ(coins(*a), coinsA) << "asking pays nothing yet";
    auto accepted = b->send(clickAt(rematchButton));
    auto agreed = Clock::now();
    ASSERT_TRUE(accepted["ok"]) << accepted.dump();
    both(advance(1.0));
    EXPECT_EQ(coins(*b), coinsB - fee);
    EXPECT_EQ(coins(*a), coinsA - fee);
    EXPECT_EQ(message(*a), "Play again accepted!");
    EXPECT_EQ(message(*b), "Play again accepted!");
    expectOneRestart(agreed, coinsA, coinsB);
}

TEST_F(DuelEnd, RematchBothAskingAtOnceAgreeOnceAndEachPaysOnce) {
    playOneCardToTheRematchPanel();
    if (HasFatalFailure())
        return;
    int coinsA = coins(*a), coinsB = coins(*b);
    both({{"cmd", "log"}});
    auto pressed = both(clickAt(rematchButton));
    auto agreed = std::max(pressed.aAt, pressed.bAt);
    ASSERT_TRUE(pressed.a["ok"]) << pressed.a.dump();
    ASSERT_TRUE(pressed.b["ok"]) << pressed.b.dump();
    both(advance(1.0));
    EXPECT_EQ(coins(*a), coinsA - fee);
    EXPECT_EQ(coins(*b), coinsB - fee);
    expectOneRestart(agreed, coinsA, coinsB);
}

TEST_F(DuelEnd, RematchWithTooFewCoinsShowsTheMessageAndResetsThreeSecondsLater) {
    playOneCardToTheRematchPanel();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(b->send(set(profile, "coins", fee - 1))["ok"]);
    both(advance(0.2));
    EXPECT_EQ(message(*b), "Not enough coins to play again!");
    EXPECT_EQ(field(*b, {{"path", rematchButton}, {"component", "Button"}}, "interactable"), false);
    // Pressed anyway through its operation (a stale button could be): refused, reset 3 s later.
    both(advance(0.1), call(controller, "OnRematchButtonClick"));
    EXPECT_EQ(field(*b, controller, "isRematchButtonClicked"), true);
    both(advance(2.4));
    EXPECT_EQ(field(*b, controller, "isRematchButtonClicked"), true);
    both(advance(1.0));
    EXPECT_EQ(field(*b, controller, "isRematchButtonClicked"), false);
    EXPECT_EQ(coins(*b), fee - 1);
    EXPECT_EQ(message(*b), "Not enough coins to play again!");
    // A was never asked, and neither restarts.
    EXPECT_EQ(message(*a), "") << "A's panel waits for its own press";
    EXPECT_EQ(field(*a, controller, "isGameEnded"), true);
    EXPECT_EQ(field(*b, controller, "isGameEnded"), true);
}

TEST_F(DuelEnd, LeavingMidMatchHandsTheOpponentAWalkoverAndTheFeeIsLost) {
    bothIntoADuel(3);
    if (HasFatalFailure())
        return;
    nameA = field(*a, profile, "player_Name");
    winACard(*b);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(a->send(clickAt("/Canvas/GameUi/Controls/Quit"))["ok"]);
    ASSERT_TRUE(a->send(clickAt("/Canvas/QuitChallenge/Panel/Yes"))["ok"]);
    auto gone = both(untilScene("MultiPlayerLobby", 10), untilField(controller, "isGameEnded", true, 3));
    ASSERT_TRUE(gone.a["ok"]) << gone.a.dump();
    ASSERT_TRUE(gone.b["ok"]) << gone.b.dump();
    EXPECT_NE(logOf(*b).find("Other Player Left The Game, You have won"), std::string::npos);
    auto paid = both(advance(1.0), untilField(controller, "rematchPanelActive", true, 6));
    ASSERT_TRUE(paid.b["ok"]) << paid.b.dump();
    both(advance(0.1));
    EXPECT_TRUE(shown(*b, results + "/YouWon"));
    EXPECT_EQ(coins(*b), 1000 - fee + 2 * fee) << "the walkover pays the prize";
    EXPECT_EQ(savedCoins(*b), 1000 - fee + 2 * fee);
    EXPECT_EQ(coins(*a), 1000 - fee) << "the leaver's fee stays lost";
    EXPECT_EQ(savedCoins(*a), 1000 - fee);
    EXPECT_EQ(message(*b), nameA + " has left.");
}

TEST_F(DuelEnd, LeavingWithARematchAgreedCreditsTheOpponentItsStake) {
    playOneCardToTheRematchPanel();
    if (HasFatalFailure())
        return;
    int coinsB = coins(*b);
    ASSERT_TRUE(a->send(clickAt(rematchButton))["ok"]);
    auto asked = both(advance(0.1), untilField({{"path", rematchMessage}, {"component", "Text"}}, "text",
                                               nameA + " wants to play again!", 5));
    ASSERT_TRUE(asked.b["ok"]) << asked.b.dump();
    ASSERT_TRUE(b->send(clickAt(rematchButton))["ok"]);
    both(advance(1.0));
    ASSERT_EQ(coins(*b), coinsB - fee);
    // A goes during the restart countdown (its back button is hidden then: the operation).
    both(call(controller, "backToNexoMenuButton"), advance(0.1));
    auto left =
        both(untilScene("MultiPlayerLobby", 10),
             untilField({{"path", rematchMessage}, {"component", "Text"}}, "text", nameA + " has left.", 5));
    ASSERT_TRUE(left.a["ok"]) << left.a.dump();
    ASSERT_TRUE(left.b["ok"]) << left.b.dump();
    EXPECT_EQ(coins(*b), coinsB) << "B's stake comes back";
    EXPECT_EQ(savedCoins(*b), coinsB);
    // The restart is off: no match for B alone, whose walkover would pay a prize nobody staked
    // once A's seat runs out.
    b->send(advance(9.0));
    EXPECT_EQ(field(*b, controller, "isGameEnded"), true);
    EXPECT_EQ(coins(*b), coinsB);
    EXPECT_TRUE(shown(*b, results + "/Rematch/Back")) << "B's way back to the lobby";
}
