// The duel's rule set (build/<tree>/data/rules/duel.lua, as nexo-server loads it) against a peer
// that writes what a modified client could: in every case the honest member, who claims each card
// with its arrangement once a human could have solved it, wins the match and is paid the prize of
// the stake it chose.
#include <fstream>
#include <functional>
#include <regex>
#include <set>

#include "duel/DuelSettlement.h"
#include "tests/unit/nexo/RulesFixture.h"

using namespace nexo;
using namespace nexo::server;
using namespace nexo::server::testing;
using namespace std::chrono_literals;

namespace {

// The deck as the rules file lists it ("DECK = {...}"), CardId 0 first.
std::vector<std::string> deckOfRulesFile() {
    std::ifstream in(ZV_DUEL_RULES_FILE);
    std::string line;
    std::vector<std::string> deck;
    while (std::getline(in, line))
        if (line.rfind("DECK = {", 0) == 0) {
            std::regex id("\"([1-5]{5})\"");
            for (std::sregex_iterator it(line.begin(), line.end(), id), end; it != end; ++it)
                deck.push_back((*it)[1]);
        }
    return deck;
}

constexpr std::int32_t stake = 100; // the first stake row: 5 cards
constexpr int cardsPerMatch = 5;
constexpr auto floorTime = 1000ms; // the rules' default claim_floor_ms

class DuelRulesFixture : public RulesFixture {
  public:
    void SetUp() override {
        deck = deckOfRulesFile();
        ASSERT_EQ(deck.size(), 20u);
        loadFile("duel", ZV_DUEL_RULES_FILE);
        makeRoom({{"WinCoins", stake}});
        honest = join("honest");
        peer = join("peer");
        now = t0 + 1s;
        room->setPlayerProperties(honest, actorOf(*honest), {{"Ready", cardsPerMatch}}, now);
        room->setPlayerProperties(peer, actorOf(*peer), {{"Ready", cardsPerMatch}}, now);
    }
    std::int32_t cardNo() const { return *findInt(room->roomProperties(), "CardNo"); }
    const std::string& target() const {
        return deck.at(static_cast<std::size_t>(*findInt(room->roomProperties(), "CardId")));
    }
    std::string claimOf(std::int32_t no, const std::string& arrangement) const {
        return std::to_string(no) + ":" + arrangement;
    }
    void claim(const std::shared_ptr<RecordingPeer>& who, const std::string& text) {
        room->setRoomProperties(who, {{"Claim", text}}, now);
    }
    // The winner the rules named, 0 for none yet.
    std::int32_t winner() const {
        const auto* over = findInt(room->roomProperties(), "MatchOver");
        const auto* w = findInt(room->roomProperties(), "Winner");
        return over && *over > 0 && w ? *w : -1;
    }
    // "score" as the honest member last heard it from the rules, per actor.
    std::map<std::int32_t, std::int32_t> scores() const {
        std::map<std::int32_t, std::int32_t> out;
        for (const auto& e : honest->all<PlayerPropertiesEvent>())
            if (e.writer == 0)
                if (const auto* s = changedValue(e.properties, "score"))
                    out[e.actor] = std::get<std::int32_t>(*s);
        return out;
    }

    std::vector<std::string> deck;
    std::shared_ptr<RecordingPeer> honest, peer;
    Clock::time_point now;
};

} // namespace

TEST_F(DuelRulesFixture, TheDeckIsTheGamesAndEveryDealIsForBothMembersAtOnce) {
    ASSERT_EQ(cardNo(), 1);
    const auto deals = [](const RecordingPeer& p) {
        int n = 0;
        for (const auto& e : p.all<RoomPropertiesEvent>())
            n += e.writer == 0 && changedValue(e.properties, "CardId") ? 1 : 0;
        return n;
    };
    EXPECT_EQ(deals(*honest), 1);
    EXPECT_EQ(deals(*peer), 1);
    EXPECT_NE(findFloat(room->roomProperties(), "DealtAt"), nullptr) << "with the server's time";
    // Cards of one match are never dealt twice.
    std::set<std::int32_t> shown;
    for (int i = 0; i < cardsPerMatch; ++i) {
        EXPECT_TRUE(shown.insert(*findInt(room->roomProperties(), "CardId")).second);
        now += floorTime;
        claim(honest, claimOf(cardNo(), target()));
    }
    EXPECT_EQ(winner(), actorOf(*honest));
}

// Each hostile move is made on every card, before the honest member's claim.
TEST_F(DuelRulesFixture, HostileWritesWinNothingAndTheHonestMemberIsPaid) {
    struct Case {
        const char* name;
        // The peer's move on the card on show; `self` is the fixture.
        std::function<void(DuelRulesFixture&)> move;
        ErrorCode refusal;
    };
    const Case cases[] = {
        {"an instant claim with the right arrangement",
         [](DuelRulesFixture& f) { f.claim(f.peer, f.claimOf(f.cardNo(), f.target())); },
         ErrorCode::RuleRefused},
        {"a claim just under the floor",
         [](DuelRulesFixture& f) {
             f.now += floorTime - 10ms;
             f.claim(f.peer, f.claimOf(f.cardNo(), f.target()));
         },
         ErrorCode::RuleRefused},
        {"a wrong arrangement", [](DuelRulesFixture& f) { f.claim(f.peer, f.claimOf(f.cardNo(), "12345")); },
         ErrorCode::RuleRefused},
        {"a claim of the next deal",
         [](DuelRulesFixture& f) { f.claim(f.peer, f.claimOf(f.cardNo() + 1, f.target())); },
         ErrorCode::RuleRefused},
        {"a claim of the last deal",
         [](DuelRulesFixture& f) { f.claim(f.peer, f.claimOf(f.cardNo() - 1, f.target())); },
         ErrorCode::RuleRefused},
        {"junk in the claim", [](DuelRulesFixture& f) { f.claim(f.peer, "1:2:3"); }, ErrorCode::RuleRefused},
        {"a claim of 1 KiB",
         [](DuelRulesFixture& f) { f.claim(f.peer, std::string(1000, '1') + ":" + std::string(23, '2')); },
         ErrorCode::RuleRefused},
        {"writing the winner of the card",
         [](DuelRulesFixture& f) {
             f.room->setRoomProperties(
                 f.peer, {{"ClaimedCard", f.cardNo()}, {"ClaimedBy", f.actorOf(*f.peer)}}, f.now);
         },
         ErrorCode::ServerOwned},
        {"writing its own score",
         [](DuelRulesFixture& f) {
             f.room->setPlayerProperties(f.peer, f.actorOf(*f.peer), {{"score", 99}}, f.now);
         },
         ErrorCode::ServerOwned},
        {"writing the match's end and winner",
         [](DuelRulesFixture& f) {
             f.room->setRoomProperties(f.peer, {{"MatchOver", 1}, {"Winner", f.actorOf(*f.peer)}}, f.now);
         },
         ErrorCode::ServerOwned},
        {"rewriting the stake",
         [](DuelRulesFixture& f) {
             f.room->setRoomProperties(f.peer, {{"WinCoins", 1'500'000'000}}, f.now);
         },
         ErrorCode::ServerOwned},
        {"dealing a card itself",
         [](DuelRulesFixture& f) {
             f.room->setRoomProperties(f.peer, {{"CardId", 3}, {"CardNo", f.cardNo() + 1}}, f.now);
         },
         ErrorCode::ServerOwned},
        {"saying the honest member is ready",
         [](DuelRulesFixture& f) {
             f.room->setPlayerProperties(f.peer, f.actorOf(*f.honest), {{"Ready", cardsPerMatch}}, f.now);
         },
         ErrorCode::RuleRefused},
        {"agreeing a rematch for both",
         [](DuelRulesFixture& f) {
             f.room->setRoomProperties(f.peer, {{"ReplayGame", 1.0f}}, f.now);
         },
         ErrorCode::ServerOwned},
    };
    for (const auto& c : cases) {
        SetUp(); // a fresh room for each case
        for (int card = 0; card < cardsPerMatch; ++card) {
            const auto errors = peer->all<ErrorEvent>().size();
            c.move(*this);
            ASSERT_EQ(peer->all<ErrorEvent>().size(), errors + 1) << c.name << ", card " << card;
            EXPECT_EQ(peer->all<ErrorEvent>().back().code, c.refusal) << c.name;
            now += floorTime;
            claim(honest, claimOf(cardNo(), target()));
            EXPECT_TRUE(honest->errors().empty())
                << c.name << ": " << honest->all<ErrorEvent>().back().message;
        }
        EXPECT_EQ(winner(), actorOf(*honest)) << c.name;
        EXPECT_EQ(scores()[actorOf(*honest)], cardsPerMatch) << c.name;
        EXPECT_EQ(scores()[actorOf(*peer)], 0) << c.name;
        EXPECT_EQ(*findInt(room->roomProperties(), "WinCoins"), stake) << c.name;
        const auto paid = zarvello::duel::settle(stake, winner(), actorOf(*honest));
        EXPECT_EQ(paid.result, zarvello::duel::Settlement::Result::Won) << c.name;
        EXPECT_EQ(paid.coins, 200) << c.name;
        EXPECT_EQ(zarvello::duel::settle(stake, winner(), actorOf(*peer)).coins, 0) << c.name;
    }
}

TEST_F(DuelRulesFixture, TheFirstValidClaimWinsAndAFairRaceCountsForTheFaster) {
    now += floorTime;
    claim(peer, claimOf(cardNo(), target()));
    const auto wonBy = findInt(room->roomProperties(), "ClaimedBy");
    ASSERT_NE(wonBy, nullptr);
    EXPECT_EQ(*wonBy, actorOf(*peer)) << "a valid claim after the floor is a fair win, whoever makes it";
    // The same card claimed by the slower one, in the same instant: already won.
    claim(honest, claimOf(cardNo() - 1, deck.front()));
    EXPECT_EQ(honest->errors().back(), ErrorCode::RuleRefused);
    EXPECT_EQ(cardNo(), 2) << "the winner's claim dealt the next card";
}

TEST_F(DuelRulesFixture, AStakeOutsideTheTableOrOwnedKeysAtCreationAreRefused) {
    const PropertyList refused[] = {
        {{"WinCoins", 101}},
        {{"WinCoins", 100.0f}},
        {{"WinCoins", std::string("100")}},
        {},
        {{"WinCoins", 100}, {"Winner", 2}},
    };
    for (const auto& props : refused) {
        makeRoom(props);
        auto c = join("c");
        EXPECT_EQ(c->errors(), std::vector<ErrorCode>{ErrorCode::RuleRefused}) << props.size();
    }
}

TEST_F(DuelRulesFixture, ASeatWhoseTimeToLiveRunsOutIsAWalkover) {
    now += floorTime;
    claim(peer, claimOf(cardNo(), target())); // the peer leads 1–0
    room->connectionLost(peer->peerId(), now);
    EXPECT_EQ(winner(), -1) << "an inactive seat keeps its place while its time-to-live runs";
    room->expire(now + 6s);
    EXPECT_EQ(winner(), actorOf(*honest));
    EXPECT_EQ(zarvello::duel::settle(stake, winner(), actorOf(*honest)).coins, 200);
}

TEST_F(DuelRulesFixture, ARematchIsAgreedByBothAndStartsOnlyThen) {
    for (int i = 0; i < cardsPerMatch; ++i) {
        now += floorTime;
        claim(honest, claimOf(cardNo(), target()));
    }
    ASSERT_EQ(winner(), actorOf(*honest));
    // Ready alone, or a rematch asked by one, starts nothing.
    room->setPlayerProperties(peer, actorOf(*peer), {{"Ready", cardsPerMatch}}, now);
    room->setPlayerProperties(peer, actorOf(*peer), {{"Rematch", 1}}, now);
    EXPECT_EQ(findFloat(room->roomProperties(), "ReplayGame"), nullptr);
    EXPECT_EQ(*findInt(room->roomProperties(), "MatchNo"), 1);
    room->setPlayerProperties(honest, actorOf(*honest), {{"Rematch", 1}}, now);
    EXPECT_NE(findFloat(room->roomProperties(), "ReplayGame"), nullptr) << "agreed by both";
    room->setPlayerProperties(honest, actorOf(*honest), {{"Ready", cardsPerMatch}}, now + 5s);
    room->setPlayerProperties(peer, actorOf(*peer), {{"Ready", cardsPerMatch}}, now + 5s);
    EXPECT_EQ(*findInt(room->roomProperties(), "MatchNo"), 2);
    EXPECT_EQ(*findInt(room->roomProperties(), "MatchOver"), 0);
    EXPECT_EQ(scores()[actorOf(*honest)], 0) << "scores start again";
    // A claim before the match's deal floor is refused in the new match too.
    claim(peer, claimOf(cardNo(), target()));
    EXPECT_EQ(peer->errors().back(), ErrorCode::RuleRefused);
}

TEST_F(DuelRulesFixture, TheMatchIsAsLongAsBothAskedOrAsTheStakeSays) {
    struct Case {
        const char* name;
        std::int32_t honestAsks, peerAsks;
        int cards;
    };
    const Case cases[] = {
        {"both ask three", 3, 3, 3},
        {"the peer asks one", cardsPerMatch, 1, cardsPerMatch},
        {"both ask past the deck", 99, 99, cardsPerMatch},
        {"both ask none", 0, 0, cardsPerMatch},
    };
    for (const auto& c : cases) {
        makeRoom({{"WinCoins", stake}});
        honest = join("honest");
        peer = join("peer");
        room->setPlayerProperties(honest, actorOf(*honest), {{"Ready", c.honestAsks}}, now);
        room->setPlayerProperties(peer, actorOf(*peer), {{"Ready", c.peerAsks}}, now);
        int played = 0;
        while (winner() == -1 && played < 30) {
            now += floorTime;
            claim(honest, claimOf(cardNo(), target()));
            ++played;
        }
        EXPECT_EQ(played, c.cards) << c.name;
    }
}

TEST_F(DuelRulesFixture, OneRoomsRulesStayWellUnderTheMemoryGoal) {
    // The goal is 64 KiB a room; the Lua state is most of what the rules add.
    EXPECT_LT(room->roomRules()->memoryInUse(), 64u * 1024);
}
