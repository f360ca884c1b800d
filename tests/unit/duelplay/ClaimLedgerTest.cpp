// The claims of a room judged in the order the service put them: the first claim of a card wins
// it, a second one is the loser of a race, and deals, stale claims and junk move nothing.
#include <gtest/gtest.h>

#include "duel/DuelClaim.h"

using namespace zarvello::duel;
using Verdict = ClaimLedger::Verdict;

namespace {

struct Step {
    const char* what;
    PropertyWrite write;
    Verdict verdict;
    std::int32_t current, settled; // the ledger after the step
};

// One ledger runs through the whole list, so each step starts from the state the earlier steps
// left, and their order matters. The checks don't stop at a failure, so one wrong step can make
// later ones report too.
void run(const std::vector<Step>& steps) {
    ClaimLedger ledger;
    for (const Step& step : steps) {
        EXPECT_EQ(ledger.onRoomChange(step.write), step.verdict) << step.what;
        EXPECT_EQ(ledger.currentCard(), step.current) << step.what;
        EXPECT_EQ(ledger.settledCard(), step.settled) << step.what;
    }
}

} // namespace

TEST(ClaimLedger, TheFirstClaimOfACardWinsItAndASecondOneIsADuplicate) {
    // A deal made with true also carries ClaimedCard one below its own number: the opening deal of
    // card 1 writes 0 and the rematch's deal of card 3 writes 2, so the settled number stays put.
    // A late claim is a Duplicate only for the last settled card; with card 1 settled, a claim of
    // 0 is Stale.
    run({
        {"the match's first deal", dealWrite(7, 1, true), Verdict::None, 1, 0},
        {"A claims card 1", claimWrite(1, 1), Verdict::Won, 1, 1},
        {"B claims card 1 a moment later", claimWrite(1, 2), Verdict::Duplicate, 1, 1},
        {"A deals card 2 (the same index)", dealWrite(7, 2, false), Verdict::None, 2, 1},
        {"B's claim of card 1 arriving after the next deal", claimWrite(1, 2), Verdict::Duplicate, 2, 1},
        {"a claim of a card settled before the last one", claimWrite(0, 2), Verdict::Stale, 2, 1},
        {"B claims card 2", claimWrite(2, 2), Verdict::Won, 2, 2},
        {"a rematch's first deal", dealWrite(3, 3, true), Verdict::None, 3, 2},
        {"A claims card 3", claimWrite(3, 1), Verdict::Won, 3, 3},
    });
}

TEST(ClaimLedger, JunkMovesNothing) {
    // The closing claim still wins card 1, which shows that none of the writes before it settled
    // or replaced the card.
    run({
        {"first deal", dealWrite(0, 1, true), Verdict::None, 1, 0},
        {"a claim of a card never dealt", claimWrite(9, 2), Verdict::Stale, 1, 0},
        {"a claim without its claimer", {ClaimedCard(1)}, Verdict::Malformed, 1, 0},
        {"a claim of the wrong type",
         {{"ClaimedCard", std::string("1")}, ClaimedBy(2)},
         Verdict::Malformed,
         1,
         0},
        {"a deal of a card past the deck", {CardId(cardCount), CardNo(2)}, Verdict::None, 1, 0},
        {"a deal that goes back", dealWrite(4, 0, false), Verdict::None, 1, 0},
        {"a deal without its number", {CardId(4)}, Verdict::None, 1, 0},
        {"the card is still open", claimWrite(1, 1), Verdict::Won, 1, 1},
    });
}

TEST(ClaimLedger, ARejoiningMemberTakesTheRoomAsItStands) {
    ClaimLedger ledger;
    // Card 4 is current and 3 is settled, so card 4 is open: another claim of 3 loses, and the
    // first claim of 4 closes it.
    ledger.adopt({{"CardId", 5}, {"CardNo", 4}, {"ClaimedCard", 3}, {"ClaimedBy", 1}});
    EXPECT_TRUE(ledger.cardOpen());
    EXPECT_EQ(ledger.onRoomChange(claimWrite(3, 2)), Verdict::Duplicate);
    EXPECT_EQ(ledger.onRoomChange(claimWrite(4, 2)), Verdict::Won);
    EXPECT_FALSE(ledger.cardOpen());
}

TEST(ClaimLedger, TheClaimStandsOnlyWhileItsCardIsTheCurrentOneAndUnclaimed) {
    // The condition for card 5 wants ClaimedCard at 4, the very value a first deal of card 5
    // writes below, so that card can be claimed straight after its deal.
    EXPECT_EQ(claimCondition(5), (PropertyWrite{CardNo(5), ClaimedCard(4)}));
    EXPECT_EQ(dealWrite(2, 5, true), (PropertyWrite{CardId(2), CardNo(5), ClaimedCard(4)}));
}
