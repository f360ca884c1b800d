// The duel in a room that runs the duel's rules on the service (duel/rules/duel.lua, loaded by the
// service in memory as nexo-server loads it): the service deals and judges, the games only say
// Ready, claim with their arrangement and show and pay what the rules decided. A peer that writes
// what a modified client could wins nothing, and the honest member's result and coins are right.
#include "DuelFixture.h"
#include "platform/render/CardArt.h"

#include <set>

using namespace dueltest;

namespace {

class DuelRuled : public DuelFixture {
  public:
    Side* a = nullptr;
    Side* b = nullptr;
    void twoMembers() {
        useRules();
        a = &addMember("Ada");
        b = &addMember("Bo");
        startAll();
    }
    bool untilCardUpOnBoth() {
        return framesUntil([&] { return cardUp(*a) && cardUp(*b); }, 600) > 0;
    }
    bool ended(Side& s) { return duel(s).isGameEnded; }
    // The room table as a member's client holds it.
    const nexo::Table& table(Side& s) { return s.client.currentRoom()->properties; }
    std::int32_t dealNo(Side& s) {
        const auto* no = nexo::findInt(table(s), "CardNo");
        return no ? *no : 0;
    }
    // The target of the card dealt, from the game's deck (what the rules compare a claim with).
    std::string dealtTarget(Side& s) {
        const auto* id = nexo::findInt(table(s), "CardId");
        if (!id)
            return "";
        return platform::defaultDeck(zarvello::duel::cardCount).at(static_cast<std::size_t>(*id)).first;
    }
};

// Keys only the rules write.
bool writesServerKeys(const zvtest::MemoryLink& link) {
    const std::set<std::string> owned{"CardId",    "CardNo", "ClaimedCard", "ClaimedBy",
                                      "MatchOver", "Winner", "ReplayGame"};
    for (const auto& w : link.roomWrites())
        for (const auto& [key, value] : w)
            if (owned.count(key))
                return true;
    return false;
}

} // namespace

TEST_F(DuelRuled, TheServiceDealsAndJudgesAndTheGamesPayWhatItDecided) {
    cards = 4;
    twoMembers();
    ASSERT_TRUE(duel(*a).ruled());
    const char* claimers = "abaa";
    for (int i = 0; i < cards; ++i) {
        ASSERT_TRUE(untilCardUpOnBoth()) << "deal " << i + 1;
        EXPECT_EQ(cardOnShow(*a), cardOnShow(*b)) << "deal " << i + 1;
        EXPECT_EQ(cardOnShow(*a), dealtTarget(*a)) << "the card on show is the one the service dealt";
        Side& claimer = claimers[i] == 'a' ? *a : *b;
        solveAndBuzz(claimer);
        ASSERT_GT(framesUntil([&] { return !cardUp(*a) && !cardUp(*b); }, 120), 0) << "claim " << i + 1;
    }
    ASSERT_GT(framesUntil([&] { return ended(*a) && ended(*b); }, 180), 0);
    EXPECT_EQ(*nexo::findInt(serviceRoom().roomProperties(), "Winner"), a->actor);
    EXPECT_EQ(duel(*a).localPlayerScore, 3);
    EXPECT_EQ(duel(*b).localPlayerScore, 1);
    seconds(3.5);
    EXPECT_EQ(coins(*a), 900 + 2 * fee);
    EXPECT_EQ(savedCoins(*a), 900 + 2 * fee);
    EXPECT_EQ(coins(*b), 900);
    EXPECT_EQ(a->prefs.getInt("playerChallengesWon", -1), 1);
    for (Side* s : {a, b})
        EXPECT_FALSE(writesServerKeys(s->link))
            << s->name << ": a game in a ruled room neither deals nor judges";
}

// Each hostile write goes on every card the moment it is dealt, before the honest member solves
// it; the peer's own game never presses its buzzer.
TEST_F(DuelRuled, APeersHostileWritesWinNothingAndTheHonestMemberIsPaidRight) {
    struct Case {
        const char* name;
        std::function<nexo::PropertyList(DuelRuled&)> write;
    };
    const Case cases[] = {
        {"an instant claim with the right arrangement",
         [](DuelRuled& f) {
             return nexo::PropertyList{{"Claim", std::to_string(f.dealNo(*f.b)) + ":" + f.dealtTarget(*f.b)}};
         }},
        {"a wrong arrangement",
         [](DuelRuled& f) {
             return nexo::PropertyList{{"Claim", std::to_string(f.dealNo(*f.b)) + ":12345"}};
         }},
        {"a claim for the next deal",
         [](DuelRuled& f) {
             return nexo::PropertyList{
                 {"Claim", std::to_string(f.dealNo(*f.b) + 1) + ":" + f.dealtTarget(*f.b)}};
         }},
        {"the card's winner written by the peer",
         [](DuelRuled& f) {
             return nexo::PropertyList{{"ClaimedCard", f.dealNo(*f.b)}, {"ClaimedBy", f.b->actor}};
         }},
        {"a deal of its own",
         [](DuelRuled& f) {
             return nexo::PropertyList{{"CardId", 3}, {"CardNo", f.dealNo(*f.b) + 1}};
         }},
        {"the stake rewritten",
         [](DuelRuled&) {
             return nexo::PropertyList{{"WinCoins", 1'500'000'000}};
         }},
        {"the match's end and its winner",
         [](DuelRuled& f) {
             return nexo::PropertyList{{"MatchOver", 1}, {"Winner", f.b->actor}};
         }},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        cards = 3;
        twoMembers();
        std::int32_t seen = 0;
        for (int i = 0; i < cards; ++i) {
            ASSERT_GT(framesUntil([&] { return dealNo(*b) > seen; }, 600), 0) << c.name << ", deal " << i + 1;
            seen = dealNo(*b);
            ASSERT_TRUE(b->client.setRoomProperties(c.write(*this)).ok()) << c.name;
            ASSERT_TRUE(untilCardUpOnBoth()) << c.name << ", deal " << i + 1;
            solveAndBuzz(*a);
            ASSERT_GT(framesUntil([&] { return !cardUp(*a); }, 120), 0) << c.name << ", claim " << i + 1;
        }
        ASSERT_GT(framesUntil([&] { return ended(*a) && ended(*b); }, 180), 0) << c.name;
        EXPECT_EQ(duel(*a).localPlayerScore, cards) << c.name;
        EXPECT_EQ(duel(*b).localPlayerScore, 0) << c.name;
        seconds(3.5);
        EXPECT_EQ(coins(*a), 900 + 2 * fee) << c.name;
        EXPECT_EQ(savedCoins(*a), 900 + 2 * fee) << c.name;
        EXPECT_EQ(coins(*b), 900) << c.name;
        EXPECT_EQ(*nexo::findInt(serviceRoom().roomProperties(), "WinCoins"), fee) << c.name;
    }
}
