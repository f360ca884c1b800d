// Connection loss in a duel between two real games over a real room service: a game killed
// outright, whose opponent wins by walkover once the seat's time-to-live is over, and a network
// cut for 3 s (a relay between A and the server stops forwarding and keeps its sockets), after
// which A rejoins with its seat, the scores and the card on show as they were.
#include <signal.h>
#include <sys/wait.h>

#include "tests/e2e/duel/TwoGames.h"

namespace {

using namespace duele2e;

class DuelKilled : public TwoGames {};

// The server gives a silent connection up after 1.5 s here (the default is 3 s), so that a cut of
// 3 s is surely noticed while it lasts; how soon is not what the case is about.
class DuelCut : public TwoGames {
  public:
    std::unique_ptr<HoldableRelay> relay;
    std::string serverConfig() const override { return duelRules() + "[limits]\nidle_timeout_ms = 1500\n"; }
    void beforeGames() override {
        relay = std::make_unique<HoldableRelay>(server->port());
        ASSERT_TRUE(relay->ok());
    }
    std::string urlFor(const char* who) const override {
        return std::string(who) == "a" ? relay->url() : server->url();
    }
    void TearDown() override {
        TwoGames::TearDown();
        relay.reset();
    }
};

json roomOf(test::DriverProcess& p) {
    return p.send({{"cmd", "room"}}).value("room", json());
}
json memberOf(const json& room, int actor) {
    for (const auto& m : room.value("members", json::array()))
        if (m.value("actor", 0) == actor)
            return m;
    return json();
}

} // namespace

TEST_F(DuelKilled, AKilledGameLosesByWalkoverOnceItsSeatRunsOut) {
    bothIntoADuel(3);
    ASSERT_FALSE(HasFatalFailure());
    winACard(*a);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(b->send(untilActive(buzzer, true, 10))["ok"]);
    ::kill(a->pid(), SIGKILL);
    int status = 0;
    ::waitpid(a->pid(), &status, 0);
    a->forget();
    // The seat is kept for the room's time-to-live (5 s): A could still come back meanwhile.
    b->send(advance(4.0));
    EXPECT_EQ(field(*b, controller, "isGameEnded"), false);
    json seat = memberOf(roomOf(*b), field(*b, controller, "remotePlayerScript").get<int>());
    EXPECT_EQ(seat.value("active", true), false) << seat.dump();
    auto over = b->send(untilField(controller, "isGameEnded", true, 4));
    ASSERT_TRUE(over["ok"]) << over.dump();
    EXPECT_NE(logOf(*b).find("Other Player Left The Game, You have won"), std::string::npos);
    ASSERT_TRUE(b->send(untilField(controller, "rematchPanelActive", true, 6))["ok"]);
    EXPECT_EQ(coins(*b), 1000 - fee + 2 * fee) << "B's walkover pays the prize although A won a card";
    EXPECT_EQ(b->send({{"cmd", "prefs"}})["prefs"].value("coins", -1), 1000 - fee + 2 * fee);
}

TEST_F(DuelCut, ANetworkCutForThreeSecondsIsRejoinedWithTheSeatScoresAndCard) {
    bothIntoADuel(3);
    ASSERT_FALSE(HasFatalFailure());
    winACard(*a);
    ASSERT_FALSE(HasFatalFailure());
    auto up = both(untilActive(buzzer, true, 10));
    ASSERT_TRUE(up.a["ok"]) << up.a.dump();
    ASSERT_TRUE(up.b["ok"]) << up.b.dump();
    json card = field(*a, board, "currentCard");
    ASSERT_EQ(field(*b, board, "currentCard"), card);
    json before = roomOf(*a);
    int actorA = before.value("actor", 0);
    ASSERT_GT(actorA, 0) << before.dump();

    relay->hold(true);
    both(advance(3.0));
    relay->hold(false);
    // The server gave A's connection up during the cut; A learns it once the cut is over.
    auto lost = both(untilActive("/Canvas/Disconnected", true, 5), advance(0.2));
    ASSERT_TRUE(lost.a["ok"]) << lost.a.dump() << logOf(*a);
    EXPECT_NE(logOf(*b).find("Other player disconnected!"), std::string::npos);
    ASSERT_TRUE(a->send(clickAt("/Canvas/Disconnected/Panel/Rejoin"))["ok"]);
    auto back = both(untilActive("/Canvas/Connecting", false, 10), advance(0.2));
    ASSERT_TRUE(back.a["ok"]) << back.a.dump() << logOf(*a);
    both(advance(0.5));
    EXPECT_GE(relay->connectionsAccepted(), 2) << "A came back over a new connection";

    // Its place, both scores and the card on show are as they were, on both screens.
    json after = roomOf(*a);
    EXPECT_EQ(after.value("state", ""), "InRoom") << after.dump();
    EXPECT_EQ(after.value("actor", 0), actorA);
    EXPECT_EQ(after.value("name", ""), before.value("name", "?"));
    EXPECT_EQ(memberOf(roomOf(*b), actorA).value("active", false), true);
    EXPECT_EQ(field(*a, controller, "localClaims"), 1);
    EXPECT_EQ(field(*a, controller, "remoteClaims"), 0);
    EXPECT_EQ(field(*b, controller, "localClaims"), 0);
    EXPECT_EQ(field(*b, controller, "remoteClaims"), 1);
    EXPECT_EQ(field(*a, board, "currentCard"), card);
    EXPECT_EQ(field(*b, board, "currentCard"), card);
    EXPECT_FALSE(shown(*a, "/Canvas/Disconnected"));
    EXPECT_TRUE(shown(*a, buzzer));
    EXPECT_EQ(field(*b, controller, "isGameEnded"), false) << "no walkover for a seat taken back";

    // And the match goes on to its end: A takes the card on show and the last one.
    auto solve = std::async(std::launch::async, [&] { solveAndBuzz(*a); });
    b->send(advance(0.05));
    solve.get();
    both(advance(0.5));
    EXPECT_EQ(field(*b, controller, "remoteClaims"), 2);
    winACard(*a);
    ASSERT_FALSE(HasFatalFailure());
    auto panel = both(untilField(controller, "rematchPanelActive", true, 10));
    ASSERT_TRUE(panel.a["ok"]) << panel.a.dump();
    ASSERT_TRUE(panel.b["ok"]) << panel.b.dump();
    EXPECT_EQ(coins(*a), 1000 - fee + 2 * fee);
    EXPECT_EQ(coins(*b), 1000 - fee);
}
