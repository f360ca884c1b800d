// The rematch exchange on both members: one asks and the other accepts, both ask at once, too few
// coins; each pays once, "ReplayGame" is written once and both restart 5 s later at 0 to 0.
#include "DuelFixture.h"

using namespace dueltest;

namespace {

class DuelRematch : public DuelFixture {
  public:
    Side* a = nullptr;
    Side* b = nullptr;
    // A one-card match that A wins, played up to the open rematch panel on both members.
    void playToTheRematchPanel() {
        cards = 1;
        a = &addMember("Ada");
        b = &addMember("Bo");
        startAll();
        ASSERT_GT(framesUntil([&] { return cardUp(*a) && cardUp(*b); }, 600), 0);
        solveAndBuzz(*a);
        ASSERT_GT(
            framesUntil([&] { return duel(*a).rematchPanelActive && duel(*b).rematchPanelActive; }, 600), 0);
        frame();
    }
    void pressRematch(Side& s) { click(s, duel(s).rematchButton->gameObject()); }
    int replayWrites() {
        int n = 0;
        for (Side* s : {a, b})
            for (auto& w : s->link.roomWrites())
                n += zarvello::duel::names(w, zarvello::duel::ReplayGame);
        return n;
    }
    std::string message(Side& s) { return duel(s).rematchMessageText->text; }
};

} // namespace

TEST_F(DuelRematch, OneAsksTheOtherAcceptsEachPaysOnceAndBothRestartFiveSecondsLater) {
    playToTheRematchPanel();
    int coinsA = coins(*a), coinsB = coins(*b);
    pressRematch(*a);
    frame();
    EXPECT_EQ(message(*a), "Waiting for Bo to accept!");
    EXPECT_EQ(coins(*a), coinsA) << "asking pays nothing yet";
    ASSERT_GT(framesUntil([&] { return message(*b) == "Ada wants to play again!"; }, 60), 0);
    pressRematch(*b);
    frame();
    EXPECT_EQ(coins(*b), coinsB - fee);
    EXPECT_EQ(message(*b), "Play again accepted!");
    ASSERT_GT(framesUntil([&] { return coins(*a) == coinsA - fee; }, 60), 0);
    // A chat line during the restart countdown runs the rematch test on A again: no second payment.
    on(*b, [] { MultiplayerChatMessaging::instance->chatButtonClicked(1); });
    seconds(1.0);
    EXPECT_EQ(coins(*a), coinsA - fee);
    EXPECT_EQ(coins(*b), coinsB - fee);
    EXPECT_EQ(replayWrites(), 1);
    for (Side* s : {a, b})
        EXPECT_EQ(pendingStake(*s), fee) << s->name << ": the rematch has not begun";
    int restart = framesUntil([&] { return !duel(*a).isGameEnded && !duel(*b).isGameEnded; }, 60 * 6);
    ASSERT_GT(restart, 0);
    EXPECT_GE(restart, 60 * 3); // 5 s from the agreement, of which about 1 s has passed
    for (Side* s : {a, b}) {
        EXPECT_EQ(duel(*s).localClaims, 0) << s->name;
        EXPECT_EQ(duel(*s).remoteClaims, 0) << s->name;
        EXPECT_FALSE(duel(*s).matchWinLoosePanel->activeSelf()) << s->name;
        // The frame that restarts shows 0 to 0, not the last match's score once more.
        EXPECT_EQ(duel(*s).localPlayerCardsGamePlay->text, "0") << s->name;
        EXPECT_EQ(duel(*s).remotePlayerCardsGamePlay->text, "0") << s->name;
    }
    ASSERT_GT(framesUntil([&] { return cardUp(*a) && cardUp(*b); }, 120), 0);
    EXPECT_EQ(cardOnShow(*a), cardOnShow(*b));
    EXPECT_EQ(duel(*a).totalCards, 0);
    EXPECT_EQ(replayWrites(), 1);
    EXPECT_EQ(savedCoins(*a), coinsA - fee);
    EXPECT_EQ(savedCoins(*b), coinsB - fee);
    // The restart put the stake in play. Only the master's store is looked at: the restart
    // notification is process-wide, so here both members' handlers run in the master's frame.
    EXPECT_EQ(pendingStake(*a), 0);
}

// The restarted match can be left as the first one could: its Quit is back on both members.
TEST_F(DuelRematch, TheRestartedMatchShowsQuitAgain) {
    playToTheRematchPanel();
    for (Side* s : {a, b})
        EXPECT_FALSE(duel(*s).quitChallengeButtonGameObject->activeInHierarchy())
            << s->name << ": gone at the end";
    pressRematch(*a);
    ASSERT_GT(framesUntil([&] { return message(*b) == "Ada wants to play again!"; }, 60), 0);
    pressRematch(*b);
    ASSERT_GT(framesUntil([&] { return !duel(*a).isGameEnded && !duel(*b).isGameEnded; }, 60 * 7), 0);
    frame();
    for (Side* s : {a, b})
        EXPECT_TRUE(duel(*s).quitChallengeButtonGameObject->activeInHierarchy()) << s->name;
}

TEST_F(DuelRematch, BothAskingAtOnceAgreeOnceAndEachPaysOnce) {
    playToTheRematchPanel();
    int coinsA = coins(*a), coinsB = coins(*b);
    pressRematch(*a);
    pressRematch(*b);
    seconds(1.0);
    EXPECT_EQ(coins(*a), coinsA - fee);
    EXPECT_EQ(coins(*b), coinsB - fee);
    EXPECT_EQ(replayWrites(), 1);
    ASSERT_GT(framesUntil([&] { return !duel(*a).isGameEnded && !duel(*b).isGameEnded; }, 60 * 6), 0);
    seconds(1.0);
    EXPECT_EQ(coins(*a), coinsA - fee);
    EXPECT_EQ(coins(*b), coinsB - fee);
}

TEST_F(DuelRematch, TooFewCoinsShowTheMessageAndTheButtonWorksAgainThreeSecondsLater) {
    playToTheRematchPanel();
    on(*b, [&] { PlayerInfo::coins = fee - 1; });
    frame();
    EXPECT_EQ(message(*b), "Not enough coins to play again!");
    EXPECT_FALSE(duel(*b).rematchButton->interactable);
    // Pressed anyway through its operation (the driver can): refused, reset 3 s later.
    on(*b, [] { MultiplayerGameplayScript::instance->OnRematchButtonClick(); });
    EXPECT_TRUE(duel(*b).isRematchButtonClicked);
    seconds(2.5);
    EXPECT_TRUE(duel(*b).isRematchButtonClicked);
    seconds(1.0);
    EXPECT_FALSE(duel(*b).isRematchButtonClicked);
    EXPECT_EQ(coins(*b), fee - 1);
    EXPECT_EQ(replayWrites(), 0);
}

TEST_F(DuelRematch, AnOpponentLeavingWithARematchPendingCreditsTheStake) {
    playToTheRematchPanel();
    int coinsB = coins(*b);
    pressRematch(*a);
    ASSERT_GT(framesUntil([&] { return message(*b) == "Ada wants to play again!"; }, 60), 0);
    pressRematch(*b); // B pays and waits
    frame();
    EXPECT_EQ(coins(*b), coinsB - fee);
    on(*a, [] { MultiplayerGameplayScript::instance->backToNexoMenuButton(); });
    ASSERT_GT(framesUntil([&] { return message(*b) == "Ada has left."; }, 120), 0);
    EXPECT_EQ(coins(*b), coinsB);
    EXPECT_EQ(savedCoins(*b), coinsB);
    EXPECT_EQ(pendingStake(*b), 0) << "given back once: a restart would not pay it again";
}

TEST_F(DuelRematch, AnOpponentLeavingBeforeAnsweringARequestGivesBackNothingThatWasNotPaid) {
    playToTheRematchPanel();
    int coinsA = coins(*a);
    pressRematch(*a);
    frames(3);
    on(*b, [] { MultiplayerGameplayScript::instance->backToNexoMenuButton(); });
    ASSERT_GT(framesUntil([&] { return message(*a) == "Bo has left."; }, 120), 0);
    EXPECT_EQ(coins(*a), coinsA) << "asking cost nothing, so nothing is credited";
    EXPECT_TRUE(duel(*a).matchWinLoosePanelBackButton->activeSelf());
}

TEST_F(DuelRematch, TheBotOffersARematchTwiceAndHasLeftAfterTheThirdDuel) {
    cards = 1;
    auto& p = addMember("Ada", 900, true);
    a = &p;
    on(p, [&] {
        auto& bot = MultiplayerBotScript::ensure(p.engine);
        bot.botType = 0;
        bot.botID = 2;
    });
    startAll();
    std::string botName = on(p, [] { return MultiplayerBotScript::instance->womenNames[2]; });
    for (int duelNo = 1; duelNo <= 3; ++duelNo) {
        ASSERT_GT(framesUntil([&] { return cardUp(p); }, 600), 0) << duelNo;
        solveAndBuzz(p);
        ASSERT_GT(framesUntil([&] { return duel(p).rematchPanelActive; }, 600), 0) << duelNo;
        frame();
        if (duelNo < 3) {
            EXPECT_EQ(message(p), botName + " wants to play again!") << duelNo;
            int before = coins(p);
            click(p, duel(p).rematchButton->gameObject());
            frame();
            EXPECT_EQ(coins(p), before - fee) << duelNo;
            EXPECT_EQ(message(p), "Play again accepted!");
            ASSERT_GT(framesUntil([&] { return !duel(p).isGameEnded; }, 60 * 7), 0) << duelNo;
        }
    }
    EXPECT_EQ(message(p), botName + " has left.");
    EXPECT_FALSE(duel(p).rematchButton->interactable);
    EXPECT_TRUE(duel(p).matchWinLoosePanelBackButton->activeSelf());
    EXPECT_EQ(on(p, [] { return MultiplayerBotScript::instance->totalGamesPlayedByBot; }), 3);
}

// The opponent goes for good during the restart countdown of an agreed rematch: the stake comes
// back and the countdown is called off, so no match starts alone (whose walkover, once the
// leaver's seat runs out, would pay a prize nobody staked).
TEST_F(DuelRematch, AnOpponentLeavingDuringTheRestartCountdownCallsTheRestartOff) {
    playToTheRematchPanel();
    int coinsA = coins(*a), coinsB = coins(*b);
    pressRematch(*a);
    ASSERT_GT(framesUntil([&] { return message(*b) == "Ada wants to play again!"; }, 60), 0);
    pressRematch(*b);
    ASSERT_GT(framesUntil([&] { return coins(*a) == coinsA - fee && replayWrites() == 1; }, 60), 0);
    seconds(0.5);
    on(*a, [] { MultiplayerGameplayScript::instance->backToNexoMenuButton(); });
    ASSERT_GT(framesUntil([&] { return message(*b) == "Ada has left."; }, 120), 0);
    EXPECT_EQ(coins(*b), coinsB);
    seconds(12.0); // past the restart and past the leaver's time-to-live
    EXPECT_TRUE(duel(*b).isGameEnded);
    EXPECT_FALSE(cardUp(*b));
    EXPECT_EQ(coins(*b), coinsB);
    EXPECT_EQ(savedCoins(*b), coinsB);
    EXPECT_TRUE(duel(*b).matchWinLoosePanel->activeSelf()) << "the results stay, with the way back";
    EXPECT_TRUE(duel(*b).matchWinLoosePanelBackButton->activeSelf());
}
