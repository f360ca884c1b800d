#pragma once
// Who won a card. Both members may press the buzzer on the same card within one round trip; the
// card must go to one of them, and both screens must agree which. The room service puts every
// write into one order that all members see, so the claim is a room write and the first claim of
// a card in that order wins it:
//
//   a deal    room {"CardId": c, "CardNo": n}          (the first deal of a match also writes
//                                                       "ClaimedCard": n − 1)
//   a claim   room {"ClaimedCard": n, "ClaimedBy": actor}, conditional on "CardNo" = n and
//             "ClaimedCard" = n − 1
//
// "CardNo" counts the deals over the room's whole life, so a card index that repeats (20 indexes)
// never makes a late claim of an earlier card look like a claim of the card on show. Each member
// feeds every room notification to a ClaimLedger; the ledger says which claims win, and the
// winner alone then scores and deals the next card.
//
// The service checks the condition in that same order, so the second claim of a card is refused
// outright (the loser is told ConditionFailed) and the table keeps naming the first claimer, which
// is what a member that rejoins reads. The ledger still judges every notification, so a claim that
// slips through anyway (a peer writing without the condition) cannot take a card already won.

#include <cstdint>
#include <optional>
#include <string>

#include "duel/DuelProperties.h"

namespace platform {
class RoomClient;
}

namespace zarvello::duel {

// Room table.
inline constexpr Key<std::int32_t> CardNo{"CardNo"};           // number of the last deal, from 1
inline constexpr Key<std::int32_t> ClaimedCard{"ClaimedCard"}; // "CardNo" of the last card won
inline constexpr Key<std::int32_t> ClaimedBy{"ClaimedBy"};     // actor number of its winner

// A room that runs the duel's rules on the server (duel/rules/duel.lua, docs/room-rules.md) deals
// and judges itself: the members write only these, and read the rest as the rules wrote it.
inline constexpr Key<std::string> Claim{"Claim"};          // room: "DEAL:ARRANGEMENT", judged by the rules
inline constexpr Key<std::int32_t> Ready{"Ready"};         // own table: the cards expected; waits for a deal
inline constexpr Key<std::int32_t> MatchOver{"MatchOver"}; // room: the number of the match that ended
inline constexpr Key<std::int32_t> Winner{"Winner"};       // room: its winner's actor, 0 for a draw
// The claim a ruled room judges: the deal on show and the arrangement the player made.
std::string claimText(std::int32_t cardNo, const std::string& arrangement);

// The write that deals card `cardId` as deal `cardNo`. `opensMatch`: the first deal of a match,
// which also marks every earlier deal as settled.
PropertyWrite dealWrite(std::int32_t cardId, std::int32_t cardNo, bool opensMatch);
// The claim of deal `cardNo` by `actor`, and the condition under which it stands.
PropertyWrite claimWrite(std::int32_t cardNo, std::int32_t actor);
PropertyWrite claimCondition(std::int32_t cardNo);

// Writes `write` into the room table, applied only while the room holds `expected`. Refused, with
// the cause, when the client cannot send it (not in a room, a limit broken).
nexo::Result<void> conditionalRoomWrite(platform::RoomClient& room, const PropertyWrite& write,
                                        const PropertyWrite& expected);

// The claims of one room as this member saw them, in the service's order.
class ClaimLedger {
  public:
    struct Claim {
        std::int32_t cardNo = 0;
        std::int32_t actor = 0;
    };
    enum class Verdict {
        None,      // the notification holds no claim
        Won,       // the first claim of its card: it stands
        Duplicate, // a second claim of a card already won (the loser of a race)
        Stale,     // a claim of a card before the last one settled, or of no card dealt
        Malformed, // "ClaimedCard" without a readable "ClaimedBy", or of the wrong type
    };

    // Reads one room notification. A deal (a "CardId" of the deck with a "CardNo" past the last
    // one) moves the current card on; a match's first deal resets the settled mark; a claim is judged.
    Verdict onRoomChange(const PropertyWrite& changed, Claim* claim = nullptr);
    // Takes the state of a room table (a rejoin, or a scene that starts in a room already dealt).
    void adopt(const PropertyTable& room);

    // The last deal seen, and the last deal won (0: none).
    std::int32_t currentCard() const { return m_current; }
    std::int32_t settledCard() const { return m_settled; }
    // Whether the card on show is still open for a claim.
    bool cardOpen() const { return m_current > m_settled; }

  private:
    std::int32_t m_current = 0;
    std::int32_t m_settled = 0;
};

const char* verdictName(ClaimLedger::Verdict verdict);

} // namespace zarvello::duel
