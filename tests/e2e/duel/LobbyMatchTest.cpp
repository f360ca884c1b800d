// Matchmaking by stake and the synchronised start countdown, with two games and a room service as
// three processes on loopback (TwoGames.h).
#include <cmath>

#include "tests/e2e/duel/TwoGames.h"

namespace {

using namespace duele2e;

class LobbyMatch : public TwoGames {};

// Alone until the bot comes, a wait of 20 s that the game's clock counts: run at four times the
// wall clock's pace.
class LobbyBot : public TwoGames {
  public:
    double timeScale() const override { return 4; }
};

} // namespace

// Different stakes never meet; the same stake meets in one room, both countdowns run from the
// master's "StartTime" and end together, and both games enter the duel scene.
TEST_F(LobbyMatch, SameStakeMeetsAndBothEnterTheDuelTogether) {
    auto opened = both({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 15}});
    ASSERT_TRUE(opened.a["ok"]) << opened.a.dump();
    ASSERT_TRUE(opened.b["ok"]) << opened.b.dump();
    both(clickAt("/Canvas/Home/Duel"));
    auto choice = both(
        {{"cmd", "until"}, {"path", "/Canvas/GamePanel/MatchSelection"}, {"active", true}, {"timeout", 15}});
    ASSERT_TRUE(choice.a["ok"]) << choice.a.dump();
    ASSERT_TRUE(choice.b["ok"]) << choice.b.dump();
    std::string nameA =
        a->send({{"cmd", "get"}, {"target", {{"static", "PlayerInfo"}}}, {"field", "player_Name"}})["value"];
    std::string nameB =
        b->send({{"cmd", "get"}, {"target", {{"static", "PlayerInfo"}}}, {"field", "player_Name"}})["value"];

    // 100 against 250: each waits alone in a room of its own.
    both(stake(0), stake(1));
    both(advance(2));
    auto names = both(textAt(waiting + "/RemotePlayer/Name"));
    EXPECT_EQ(names.a["value"], "Searching...") << names.a.dump();
    EXPECT_EQ(names.b["value"], "Searching...") << names.b.dump();

    // B comes back and picks A's stake: they meet.
    b->send(clickAt(waiting + "/Back"));
    b->send(advance(1));
    both(json{{"cmd", "advance"}, {"seconds", 0.1}}, stake(0));
    both(advance(1.5));
    names = both(textAt(waiting + "/RemotePlayer/Name"));
    EXPECT_EQ(names.a["value"], nameB);
    EXPECT_EQ(names.b["value"], nameA);
    auto prize = both(textAt(waiting + "/Prize/Value"));
    EXPECT_EQ(prize.a["value"], "200");
    EXPECT_EQ(prize.b["value"], "200");
    json countdown = {{"path", waiting}, {"component", "StartCountdownTimer"}};
    auto starts = both({{"cmd", "get"}, {"target", countdown}, {"field", "startTime"}});
    ASSERT_TRUE(starts.a["ok"]) << starts.a.dump();
    EXPECT_EQ(starts.a["value"], starts.b["value"]) << "both count from the master's StartTime";
    auto running = both({{"cmd", "get"}, {"target", countdown}, {"field", "isTimerRunning"}});
    EXPECT_EQ(running.a["value"], true);
    EXPECT_EQ(running.b["value"], true);

    // Both run frame by frame until they are in the duel scene.
    auto entered = both({{"cmd", "until"}, {"scene", "MultiPlayerGamePlay"}, {"timeout", 15}});
    ASSERT_TRUE(entered.a["ok"]) << entered.a.dump();
    ASSERT_TRUE(entered.b["ok"]) << entered.b.dump();
    double apart = std::abs(std::chrono::duration<double>(entered.aAt - entered.bAt).count());
    std::printf("duel scene entered %.1f ms apart\n", apart * 1000);
    // A loose bound: a countdown from another start would be seconds apart.
    EXPECT_LT(apart, 1.0);
    auto logs = both({{"cmd", "log"}});
    // The master loads the duel when its countdown ends. The other game follows that load, which on
    // a slow machine (the sanitizer tree on two cores) may reach it a frame before its own countdown
    // ends: it then enters without the line, as it should.
    EXPECT_NE(logs.a["lines"].dump().find("Timer is expired"), std::string::npos);
    EXPECT_NE(logs.a["lines"].dump().find("I'm master, loading scene"), std::string::npos);
    EXPECT_EQ(logs.b["lines"].dump().find("I'm master, loading scene"), std::string::npos);
    auto coins = both({{"cmd", "get"}, {"target", {{"static", "PlayerInfo"}}}, {"field", "coins"}});
    EXPECT_EQ(coins.a["value"], 900);
    EXPECT_EQ(coins.b["value"], 900) << "B's first fee was given back by the back button";
}

// One game alone: too few coins for a stake shows the message and pays nothing; with enough, 20 s
// alone bring the bot with a name, a face and a flag, and the countdown takes the game into the duel.
TEST_F(LobbyBot, TooFewCoinsThenABotAfter20SecondsAlone) {
    b.reset();
    ASSERT_TRUE(a->send({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 15}})["ok"]);
    a->send(clickAt("/Canvas/Home/Duel"));
    // Connected to the service (its clock) before the stakes show.
    ASSERT_TRUE(a->send({{"cmd", "until"},
                         {"path", "/Canvas/GamePanel/MatchSelection"},
                         {"active", true},
                         {"timeout", serviceSeconds(15)}})["ok"]);
    json coins = {{"static", "PlayerInfo"}};
    ASSERT_TRUE(a->send({{"cmd", "set"}, {"target", coins}, {"field", "coins"}, {"value", 249}})["ok"]);
    a->send(stake(1));
    a->send(advance(0.5));
    EXPECT_EQ(a->send(textAt("/Canvas/GamePanel/MatchSelection/ErrorMessage"))["value"],
              "Not enough coins to start the match");
    EXPECT_EQ(a->send({{"cmd", "get"}, {"target", coins}, {"field", "coins"}})["value"], 249);

    a->send(stake(0));
    auto bot = a->send({{"cmd", "until"},
                        {"target", {{"static", "PlayerInfo"}}},
                        {"field", "isBotModeActive"},
                        {"equals", true},
                        {"timeout", 20 + serviceSeconds(5)}}); // in a room on the service, then 20 s alone
    ASSERT_TRUE(bot["ok"]) << bot.dump();
    std::string name = a->send(textAt(waiting + "/RemotePlayer/Name"))["value"];
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, "Searching...");
    auto flag = a->send({{"cmd", "get"},
                         {"target", {{"path", waiting + "/RemotePlayer/Flag"}, {"component", "Image"}}},
                         {"field", "enabled"}});
    EXPECT_EQ(flag["value"], true) << flag.dump();
    EXPECT_EQ(a->send({{"cmd", "get"}, {"target", coins}, {"field", "coins"}})["value"], 149);
    // The start countdown counts the service's clock.
    auto entered =
        a->send({{"cmd", "until"}, {"scene", "MultiPlayerGamePlay"}, {"timeout", serviceSeconds(10)}});
    EXPECT_TRUE(entered["ok"]) << entered.dump();
}
