// A whole duel on both members: the same card on both screens, claims of both sides, the scores,
// the end and the payment; the race of two buzzers in one frame; leaving, losing the connection and
// coming back; and a duel against the bot.
#include "DuelFixture.h"
#include "core/Amount.h"

using namespace dueltest;

namespace {

class DuelMatch : public DuelFixture {
  public:
    Side* a = nullptr;
    Side* b = nullptr;
    void twoMembers() {
        a = &addMember("Ada");
        b = &addMember("Bo");
        startAll();
    }
    // Frames until both members show a card up (and the same one); false on a timeout.
    bool untilCardUpOnBoth() {
        return framesUntil([&] { return cardUp(*a) && cardUp(*b); }, 600) > 0;
    }
    bool ended(Side& s) { return duel(s).isGameEnded; }
    // The duel scene's coin counter.
    std::string shownCoins(Side& s) {
        platform::GameObject* counter = s.engine.find("/Canvas/GameUi/Coins");
        return counter ? counter->getComponent<platform::Text>()->text : "<none>";
    }
};

} // namespace

// The fee paid in the lobby is pending (a crash would give it back at the next start) until the
// match begins on that member; from then on it is in play.
TEST_F(DuelMatch, TheStakePaidInTheLobbyIsInPlayOnceTheMatchBegins) {
    a = &addMember("Ada");
    b = &addMember("Bo");
    for (Side* s : {a, b})
        EXPECT_EQ(pendingStake(*s), fee) << s->name;
    startAll();
    ASSERT_TRUE(untilCardUpOnBoth());
    for (Side* s : {a, b}) {
        EXPECT_EQ(pendingStake(*s), 0) << s->name;
        EXPECT_EQ(savedCoins(*s), 900) << s->name;
        EXPECT_EQ(shownCoins(*s), "900") << s->name;
    }
}

TEST_F(DuelMatch, AWholeDuelShowsTheSameCardsScoresBothSidesAndPaysTheWinnerTwiceTheFee) {
    cards = 4;
    twoMembers();
    // A, B, A, A: the fourth claim ends the match 3 to 1.
    const char* claimers = "abaa";
    for (int i = 0; i < cards; ++i) {
        ASSERT_TRUE(untilCardUpOnBoth()) << "deal " << i + 1;
        EXPECT_EQ(cardOnShow(*a), cardOnShow(*b)) << "deal " << i + 1;
        EXPECT_EQ(duel(*a).totalCards, cards - 1 - i);
        EXPECT_EQ(duel(*b).totalCards, cards - 1 - i);
        Side& claimer = claimers[i] == 'a' ? *a : *b;
        solveAndBuzz(claimer);
        ASSERT_GT(framesUntil([&] { return !cardUp(*a) && !cardUp(*b); }, 120), 0) << "claim " << i + 1;
        // The other member sees the claim: the buzzer gives way to the "taken" picture.
        Side& other = &claimer == a ? *b : *a;
        EXPECT_TRUE(duel(other).buzzerImage->activeSelf());
    }
    ASSERT_GT(framesUntil([&] { return ended(*a) && ended(*b); }, 180), 0);
    EXPECT_EQ(duel(*a).localPlayerScore, 3);
    EXPECT_EQ(duel(*a).remotePlayerScore, 1);
    EXPECT_EQ(duel(*b).localPlayerScore, 1);
    EXPECT_EQ(duel(*b).remotePlayerScore, 3);
    // The claimer of the last card ends its match in the frame of the claim: its own score text
    // still shows that card.
    EXPECT_EQ(duel(*a).localPlayerCardsGamePlay->text, "3");
    EXPECT_EQ(duel(*a).remotePlayerCardsGamePlay->text, "1");
    EXPECT_EQ(duel(*b).remotePlayerCardsGamePlay->text, "3");
    seconds(3.5); // results, coins at 2.5 s, the rematch panel at 3 s
    EXPECT_EQ(coins(*a), 900 + 2 * fee);
    EXPECT_EQ(coins(*b), 900);
    EXPECT_EQ(shownCoins(*a), zarvello::core::amountText(900 + 2 * fee)) << "the counter follows the wallet";
    EXPECT_EQ(savedCoins(*a), 900 + 2 * fee);
    EXPECT_EQ(savedCoins(*b), 900);
    EXPECT_EQ(a->prefs.getInt("playerChallengesWon", -1), 1);
    EXPECT_EQ(a->prefs.getInt("playerCardsCollected", -1), 3);
    EXPECT_EQ(b->prefs.getInt("playerChallengesWon", -1), 0);
    EXPECT_TRUE(duel(*a).localPlayerWinnerGameObject->activeSelf());
    EXPECT_TRUE(duel(*b).remotePlayerWinnerGameObject->activeSelf());
    EXPECT_TRUE(duel(*a).rematchPanel->activeSelf());
    EXPECT_EQ(duel(*a).rewardCoinsTextGameOver->text, std::to_string(2 * fee));
}

TEST_F(DuelMatch, ADrawGivesEachMemberItsFeeBackAndCountsNoWin) {
    cards = 2;
    twoMembers();
    for (Side* claimer : {a, b}) {
        ASSERT_TRUE(untilCardUpOnBoth());
        solveAndBuzz(*claimer);
        ASSERT_GT(framesUntil([&] { return !cardUp(*a) && !cardUp(*b); }, 120), 0);
    }
    ASSERT_GT(framesUntil([&] { return ended(*a) && ended(*b); }, 180), 0);
    seconds(3.5);
    for (Side* s : {a, b}) {
        EXPECT_EQ(coins(*s), 900 + fee) << s->name;
        EXPECT_EQ(savedCoins(*s), 900 + fee) << s->name;
        EXPECT_EQ(s->prefs.getInt("playerChallengesWon", -1), 0) << s->name;
        EXPECT_EQ(s->prefs.getInt("playerCardsCollected", -1), 0) << s->name;
        EXPECT_TRUE(duel(*s).playerDrawGameObject->activeSelf()) << s->name;
        EXPECT_EQ(duel(*s).rewardCoinsTextGameOver->text, std::to_string(fee)) << s->name;
    }
}

TEST_F(DuelMatch, BothBuzzersInOneFrameGiveTheCardToExactlyOneMember) {
    cards = 3;
    twoMembers();
    for (int round = 0; round < cards; ++round) {
        ASSERT_TRUE(untilCardUpOnBoth()) << round;
        solveAndBuzz(*a);
        solveAndBuzz(*b);
        seconds(0.5);
        auto& da = duel(*a);
        auto& db = duel(*b);
        EXPECT_EQ(da.localClaims + db.localClaims, round + 1) << round;
        EXPECT_EQ(da.localClaims, db.remoteClaims) << round;
        EXPECT_EQ(db.localClaims, da.remoteClaims) << round;
        EXPECT_EQ(da.totalCards, db.totalCards) << round;
    }
    ASSERT_GT(framesUntil([&] { return ended(*a) && ended(*b); }, 180), 0);
    EXPECT_TRUE(b->logged("came second") || a->logged("came second") || b->logged("duplicate") ||
                a->logged("duplicate"));
    seconds(3.5);
    // Three cards, no draw: one member is paid the prize, the other nothing.
    int paid = (coins(*a) == 900 + 2 * fee) + (coins(*b) == 900 + 2 * fee);
    EXPECT_EQ(paid, 1);
    EXPECT_EQ(coins(*a) + coins(*b), 1800 + 2 * fee);
}

// Both buzz in one frame: A's claim reaches the room first, so the room keeps it and refuses B's.
// B then drops and rejoins; the table it reads names A, the same winner both screens showed.
TEST_F(DuelMatch, BothBuzzersInOneFrameLeaveTheFirstClaimerInTheTableForARejoin) {
    cards = 4;
    twoMembers();
    ASSERT_TRUE(untilCardUpOnBoth());
    solveAndBuzz(*a);
    solveAndBuzz(*b);
    seconds(0.5);
    // B's claim did go out: the room refused it rather than B never sending it.
    ASSERT_FALSE(b->link.roomWrites().empty());
    EXPECT_EQ(b->link.roomWrites().back(), (nexo::PropertyList{{"ClaimedCard", 1}, {"ClaimedBy", b->actor}}));
    EXPECT_EQ(duel(*a).localClaims, 1);
    EXPECT_EQ(duel(*b).remoteClaims, 1);
    EXPECT_EQ(duel(*b).localClaims, 0);
    EXPECT_TRUE(b->logged("came second"));
    EXPECT_FALSE(a->logged("came second"));
    ASSERT_NE(nexo::findInt(serviceRoom().roomProperties(), "ClaimedBy"), nullptr);
    EXPECT_EQ(*nexo::findInt(serviceRoom().roomProperties(), "ClaimedBy"), a->actor);

    b->link.cut();
    seconds(1.0);
    b->link.restore();
    click(*b, *duel(*b).disconnectedPanel->findChild("Panel")->findChild("Rejoin"));
    ASSERT_GT(framesUntil([&] { return b->client.inRoom(); }, 120), 0);
    frames(10);
    const nexo::Table& table = b->client.currentRoom()->properties;
    ASSERT_NE(nexo::findInt(table, "ClaimedBy"), nullptr);
    EXPECT_EQ(*nexo::findInt(table, "ClaimedBy"), a->actor);
    EXPECT_EQ(*nexo::findInt(table, "ClaimedCard"), 1);
    EXPECT_EQ(duel(*b).remoteClaims, 1);
    EXPECT_EQ(duel(*b).localClaims, 0);
    EXPECT_EQ(duel(*a).totalCards, duel(*b).totalCards);
}

TEST_F(DuelMatch, LeavingMidMatchLosesTheFeeAndTheOpponentWinsByWalkover) {
    cards = 4;
    twoMembers();
    ASSERT_TRUE(untilCardUpOnBoth());
    solveAndBuzz(*b);
    ASSERT_TRUE(untilCardUpOnBoth());
    click(*a, *duel(*a).quitChallengeButtonGameObject);
    frame();
    ASSERT_TRUE(duel(*a).quitChallengePanel->activeSelf());
    click(*a, *duel(*a).quitChallengePanel->findChild("Panel")->findChild("Yes"));
    ASSERT_GT(framesUntil([&] { return a->lobbyLoads > 0; }, 120), 0);
    ASSERT_GT(framesUntil([&] { return ended(*b); }, 60), 0) << "the walkover comes at once after \"scored\"";
    seconds(3.0);
    EXPECT_EQ(coins(*b), 900 + 2 * fee);
    EXPECT_EQ(coins(*a), 900);
    EXPECT_TRUE(b->logged("Other Player Left The Game, You have won"));
}

TEST_F(DuelMatch, AShortOutageIsRejoinedWithTheScoresAndTheCardAsTheyWere) {
    cards = 5;
    twoMembers();
    ASSERT_TRUE(untilCardUpOnBoth());
    solveAndBuzz(*a);
    ASSERT_TRUE(untilCardUpOnBoth());
    solveAndBuzz(*b);
    ASSERT_TRUE(untilCardUpOnBoth());
    std::string card = cardOnShow(*a);
    a->link.cut();
    frame();
    EXPECT_TRUE(duel(*a).disconnectedPanel->activeSelf());
    seconds(3.0);
    EXPECT_FALSE(ended(*b)) << "the opponent's seat is kept for its time-to-live";
    a->link.restore();
    click(*a, *duel(*a).disconnectedPanel->findChild("Panel")->findChild("Rejoin"));
    ASSERT_GT(framesUntil([&] { return a->client.inRoom(); }, 120), 0);
    frames(10);
    EXPECT_FALSE(duel(*a).disconnectedPanel->activeSelf());
    EXPECT_EQ(duel(*a).localClaims, 1);
    EXPECT_EQ(duel(*a).remoteClaims, 1);
    EXPECT_EQ(cardOnShow(*a), card);
    EXPECT_TRUE(cardUp(*a));
    EXPECT_EQ(duel(*a).totalCards, duel(*b).totalCards);
    seconds(4.0);
    EXPECT_FALSE(ended(*b));
    // The match goes on: A claims the card it came back to.
    solveAndBuzz(*a);
    ASSERT_GT(framesUntil([&] { return duel(*b).remoteClaims == 2; }, 120), 0);
}

TEST_F(DuelMatch, AMemberThatNeverComesBackLosesByWalkoverWithinItsTimeToLive) {
    cards = 4;
    twoMembers();
    ASSERT_TRUE(untilCardUpOnBoth());
    a->link.cut();
    int waited = framesUntil([&] { return ended(*b); }, 60 * 10);
    ASSERT_GT(waited, 0);
    EXPECT_LE(waited, 60 * 6 + 30); // 5 s of time-to-live, the grace and a latency
    seconds(3.0);
    EXPECT_EQ(coins(*b), 900 + 2 * fee);
}

// An opponent whose game died is still the opponent in the score pill: the cards it won stay on
// show while its seat is kept, when it is dropped and through the walkover's results; "waiting for
// another player" is for a duel that has had no opponent yet.
TEST_F(DuelMatch, AnOpponentWhoseGameDiedKeepsItsScoreInThePillUntilTheResults) {
    cards = 4;
    twoMembers();
    ASSERT_TRUE(untilCardUpOnBoth());
    solveAndBuzz(*b);
    ASSERT_GT(framesUntil([&] { return duel(*a).remoteClaims == 1; }, 120), 0);
    b->link.cut();
    bool sawResults = false;
    for (int i = 0; i < 60 * 9 && !sawResults; ++i) {
        frame();
        ASSERT_EQ(duel(*a).remotePlayerCardsGamePlay->text, "1") << "after " << i << " frames";
        sawResults = duel(*a).matchWinLoosePanel->activeSelf();
    }
    EXPECT_TRUE(sawResults);
}

// The results keep the final score on show, from each side's view, once the prize has gone.
TEST_F(DuelMatch, TheResultsShowTheFinalScoreOfEachSide) {
    cards = 1;
    twoMembers();
    ASSERT_TRUE(untilCardUpOnBoth());
    solveAndBuzz(*a);
    ASSERT_GT(framesUntil([&] { return duel(*a).rematchPanelActive && duel(*b).rematchPanelActive; }, 600),
              0);
    frame();
    for (auto [side, expected] : {std::pair{a, "1 \u2013 0"}, std::pair{b, "0 \u2013 1"}}) {
        auto& d = duel(*side);
        platform::GameObject* score = d.matchWinLoosePanel->findChild("Panel")->findChild("FinalScore");
        ASSERT_NE(score, nullptr);
        EXPECT_TRUE(score->activeInHierarchy());
        EXPECT_FALSE(d.rewardCoinsGameObject->activeSelf());
        EXPECT_EQ(score->getComponent<platform::Text>()->text, expected);
    }
}

TEST_F(DuelMatch, TheBotClaimsACardThePlayerLeavesForTenSeconds) {
    cards = 3;
    auto& p = addMember("Ada", 900, true);
    on(p, [&] {
        auto& bot = MultiplayerBotScript::ensure(p.engine);
        bot.botType = 2;
        bot.botID = 4;
        bot.flagId = 76; // "gb-eng"
    });
    startAll();
    ASSERT_GT(framesUntil([&] { return cardUp(p); }, 120), 0);
    seconds(9.5);
    EXPECT_TRUE(cardUp(p));
    ASSERT_GT(framesUntil([&] { return duel(p).buzzerImage->activeSelf(); }, 60), 0);
    EXPECT_EQ(on(p, [] { return MultiplayerBotScript::instance->botScore; }), 1);
    EXPECT_EQ(duel(p).remotePlayerProfile->userName->text,
              on(p, [] { return MultiplayerBotScript::instance->menNames[4]; }));
    // The next card follows the bot's claim without a room write.
    ASSERT_GT(framesUntil([&] { return cardUp(p); }, 120), 0);
    solveAndBuzz(p);
    ASSERT_GT(framesUntil(
                  [&] { return on(p, [] { return MultiplayerBotScript::instance->playerScore; }) == 1; }, 30),
              0);
}

// A rejoin after the seat is gone (the service restarted, or the time-to-live ran out) ends in a
// way out, not under "Connecting...": the panel says the match is over and offers only leaving,
// which the back key reaches. The bot waits while the player is away.
TEST_F(DuelMatch, ARejoinThatFindsNoSeatOffersTheWayOutAndTheBotWaitsMeanwhile) {
    cards = 3;
    auto& p = addMember("Ada", 900, true);
    on(p, [&] { MultiplayerBotScript::ensure(p.engine); });
    startAll();
    ASSERT_GT(framesUntil([&] { return cardUp(p); }, 120), 0);
    auto& d = duel(p);
    p.link.cut();
    seconds(12.0); // past the bot's 10 s and the seat's time-to-live
    EXPECT_EQ(on(p, [] { return MultiplayerBotScript::instance->botScore; }), 0);
    p.link.restore();
    click(p, *d.rejoinButton);
    ASSERT_GT(framesUntil([&] { return p.logged("the room could not be rejoined"); }, 120), 0);
    frame();
    EXPECT_FALSE(d.connectingPanel->activeSelf());
    EXPECT_TRUE(d.disconnectedPanel->activeSelf());
    EXPECT_FALSE(d.rejoinButton->activeSelf());
    EXPECT_EQ(d.disconnectedNote->text, "This match is over: its room is gone.");
    seconds(12.0);
    EXPECT_EQ(on(p, [] { return MultiplayerBotScript::instance->botScore; }), 0);
    on(p, [&] { p.engine.input().pressKey("escape"); });
    frame();
    ASSERT_TRUE(d.endGameMenu->activeSelf());
    click(p, *d.endGameMenu->findChild("Panel")->findChild("Yes"));
    ASSERT_GT(framesUntil([&] { return p.lobbyLoads > 0; }, 120), 0);
}

TEST_F(DuelMatch, AClaimThatReachedTheRoomJustBeforeTheConnectionWentIsScoredOnTheReturn) {
    cards = 3;
    twoMembers();
    ASSERT_TRUE(untilCardUpOnBoth());
    solveAndBuzz(*a);
    frame(); // the press: the claim is on its way
    a->link.cut();
    ASSERT_GT(framesUntil([&] { return duel(*b).remoteClaims == 1; }, 60), 0) << "the room has A's claim";
    seconds(1.0);
    a->link.restore();
    click(*a, *duel(*a).disconnectedPanel->findChild("Panel")->findChild("Rejoin"));
    ASSERT_GT(framesUntil([&] { return duel(*a).localClaims == 1; }, 120), 0);
    // A deals the next card as the winner of the last one, and the match goes on on both.
    ASSERT_TRUE(untilCardUpOnBoth());
    EXPECT_EQ(cardOnShow(*a), cardOnShow(*b));
    EXPECT_EQ(duel(*a).totalCards, duel(*b).totalCards);
    EXPECT_EQ(duel(*b).remoteClaims, 1);
}
