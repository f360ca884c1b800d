// Two games and a room service as three processes on loopback, in one duel: on every card both
// players fill the cups and press the buzzer in the same moment (one request to each game at once).
// Each card goes to exactly one of them, both screens agree on the scores, and the match ends on
// both with the prize paid once. The processes and the helpers: tests/e2e/duel/TwoGames.h.
#include "tests/e2e/duel/TwoGames.h"

namespace {

using namespace duele2e;

class DuelRace : public TwoGames {};

// Against the bot, whose waits (20 s alone, 10 s a card) the game's clock counts: run at four times
// the wall clock's pace.
class DuelBot : public TwoGames {
  public:
    double timeScale() const override { return 4; }
};

} // namespace

TEST_F(DuelRace, BothBuzzersAtOnceGiveEachCardToOneMemberAndBothAgree) {
    auto menu = both({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 15}});
    ASSERT_TRUE(menu.a["ok"]) << menu.a.dump();
    ASSERT_TRUE(menu.b["ok"]) << menu.b.dump();
    both({{"cmd", "click"}, {"path", "/Canvas/Home/Duel"}});
    both({{"cmd", "until"}, {"path", "/Canvas/GamePanel/MatchSelection"}, {"active", true}, {"timeout", 15}});
    a->send({{"cmd", "click"}, {"path", "/Canvas/GamePanel/MatchSelection/Stakes/0/Play"}});
    a->send({{"cmd", "advance"}, {"seconds", 1.0}});
    b->send({{"cmd", "click"}, {"path", "/Canvas/GamePanel/MatchSelection/Stakes/0/Play"}});
    auto in = both({{"cmd", "until"}, {"scene", "MultiPlayerGamePlay"}, {"timeout", 20}});
    ASSERT_TRUE(in.a["ok"]) << in.a.dump();
    ASSERT_TRUE(in.b["ok"]) << in.b.dump();
    int cards = a->send(get({{"static", "PlayerInfo"}}, "multPlayerTotalRings"))["value"];
    ASSERT_GT(cards, 0);
    int coinsBefore = a->send(get({{"static", "PlayerInfo"}}, "coins"))["value"].get<int>() +
                      b->send(get({{"static", "PlayerInfo"}}, "coins"))["value"].get<int>();

    for (int round = 1; round <= cards; ++round) {
        auto up = both({{"cmd", "until"}, {"path", buzzer}, {"active", true}, {"timeout", 10}});
        ASSERT_TRUE(up.a["ok"]) << round << up.a.dump();
        ASSERT_TRUE(up.b["ok"]) << round << up.b.dump();
        auto shownA = a->send(get({{"component", "MultiplayerGameManager"}}, "currentCard"));
        auto shownB = b->send(get({{"component", "MultiplayerGameManager"}}, "currentCard"));
        EXPECT_EQ(shownA["value"], shownB["value"]) << "the same card on both screens, round " << round;
        both({{"cmd", "call"},
              {"target", {{"component", "MultiplayerGameManager"}}},
              {"method", "autoFillCardPowerUp"},
              {"args", json::array()}});
        both({{"cmd", "click"}, {"path", buzzer}});
        both({{"cmd", "advance"}, {"seconds", 0.5}});
        int localA = a->send(get(controller, "localClaims"))["value"];
        int localB = b->send(get(controller, "localClaims"))["value"];
        int remoteA = a->send(get(controller, "remoteClaims"))["value"];
        int remoteB = b->send(get(controller, "remoteClaims"))["value"];
        EXPECT_EQ(localA + localB, round) << "exactly one claim per card";
        EXPECT_EQ(localA, remoteB) << round;
        EXPECT_EQ(localB, remoteA) << round;
    }
    both({{"cmd", "advance"}, {"seconds", 4.0}});
    EXPECT_EQ(a->send(get(controller, "isGameEnded"))["value"], true);
    EXPECT_EQ(b->send(get(controller, "isGameEnded"))["value"], true);
    int coinsAfter = a->send(get({{"static", "PlayerInfo"}}, "coins"))["value"].get<int>() +
                     b->send(get({{"static", "PlayerInfo"}}, "coins"))["value"].get<int>();
    int fee = a->send(get(controller, "winnerCoins"))["value"].get<int>() / 2;
    // The fees were paid in the lobby; a win pays twice the fee once, a draw each fee back.
    EXPECT_EQ(coinsAfter, coinsBefore + 2 * fee);
    auto logA = a->send({{"cmd", "log"}})["lines"].dump();
    auto logB = b->send({{"cmd", "log"}})["lines"].dump();
    std::printf("races lost in the room's order: %s\n",
                (logA.find("duplicate") != std::string::npos || logB.find("duplicate") != std::string::npos)
                    ? "yes"
                    : "no");
}

// Alone in a room for 20 s, the player gets the bot; in the duel scene the bot takes a card the
// player leaves for 10 s, and a card the player solves at once is the player's.
TEST_F(DuelBot, TheBotTakesACardLeftForTenSecondsAndThePlayerKeepsOneSolvedAtOnce) {
    ASSERT_TRUE(a->send({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 15}})["ok"]);
    a->send({{"cmd", "click"}, {"path", "/Canvas/Home/Duel"}});
    // Connected to the service (its clock) before the stakes show.
    a->send({{"cmd", "until"},
             {"path", "/Canvas/GamePanel/MatchSelection"},
             {"active", true},
             {"timeout", serviceSeconds(15)}});
    a->send({{"cmd", "click"}, {"path", "/Canvas/GamePanel/MatchSelection/Stakes/0/Play"}});
    // 20 s of the game's clock alone, then the start countdown on the service's.
    auto entered =
        a->send({{"cmd", "until"}, {"scene", "MultiPlayerGamePlay"}, {"timeout", 20 + serviceSeconds(20)}});
    ASSERT_TRUE(entered["ok"]) << entered.dump();
    EXPECT_EQ(a->send(get({{"static", "PlayerInfo"}}, "isBotModeActive"))["value"], true);
    ASSERT_TRUE(a->send({{"cmd", "until"}, {"path", buzzer}, {"active", true}, {"timeout", 10}})["ok"]);
    // The player solves this one at once.
    a->send({{"cmd", "call"},
             {"target", {{"component", "MultiplayerGameManager"}}},
             {"method", "autoFillCardPowerUp"},
             {"args", json::array()}});
    a->send({{"cmd", "click"}, {"path", buzzer}});
    a->send({{"cmd", "advance"}, {"seconds", 0.3}});
    auto record = a->send(get({{"component", "MultiplayerBotScript"}}, "playerScore"));
    EXPECT_EQ(record["value"], 1) << record.dump();
    // And leaves the next one: 10 s after it shows, the bot has it.
    ASSERT_TRUE(a->send({{"cmd", "until"}, {"path", buzzer}, {"active", true}, {"timeout", 10}})["ok"]);
    a->send({{"cmd", "advance"}, {"seconds", 9.0}});
    EXPECT_EQ(a->send(get({{"component", "MultiplayerBotScript"}}, "botScore"))["value"], 0);
    a->send({{"cmd", "advance"}, {"seconds", 1.5}});
    EXPECT_EQ(a->send(get({{"component", "MultiplayerBotScript"}}, "botScore"))["value"], 1);
    auto name = a->send({{"cmd", "get"},
                         {"target", {{"path", "/Canvas/GameUi/RemotePlayer/Name"}, {"component", "Text"}}},
                         {"field", "text"}});
    EXPECT_FALSE(name["value"].get<std::string>().empty()) << name.dump();
}
