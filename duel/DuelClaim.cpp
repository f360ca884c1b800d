/*
 * Builds the room writes that deal and claim a card, and judges the notifications that follow. A
 * claim of deal n requires ClaimedCard to be n − 1, so deals settle one after another. ClaimLedger
 * tracks the same two numbers locally and depends on seeing notifications in the service's order.
 */
#include "duel/DuelClaim.h"

#include "platform/room/RoomClient.h"

namespace zarvello::duel {

std::string claimText(std::int32_t cardNo, const std::string& arrangement) {
    return std::to_string(cardNo) + ":" + arrangement;
}

PropertyWrite dealWrite(std::int32_t cardId, std::int32_t cardNo, bool opensMatch) {
    PropertyWrite out{CardId(cardId), CardNo(cardNo)};
    // Opening with deal 5 writes ClaimedCard 4, so claimCondition(5) can hold even if deal 4 was
    // never won.
    if (opensMatch)
        out.push_back(ClaimedCard(cardNo - 1));
    return out;
}

PropertyWrite claimWrite(std::int32_t cardNo, std::int32_t actor) {
    return {ClaimedCard(cardNo), ClaimedBy(actor)};
}

PropertyWrite claimCondition(std::int32_t cardNo) {
    return {CardNo(cardNo), ClaimedCard(cardNo - 1)};
}

nexo::Result<void> conditionalRoomWrite(platform::RoomClient& room, const PropertyWrite& values,
                                        const PropertyWrite& expected) {
    return room.setRoomProperties(values, expected);
}

ClaimLedger::Verdict ClaimLedger::onRoomChange(const PropertyWrite& changed, Claim* claim) {
    // A deal counts only with a card of the deck and a number past the last one.
    bool dealt = false;
    const auto* id = get(changed, CardId);
    const auto* no = get(changed, CardNo);
    // A repeated or older deal number leaves m_current alone, so it cannot reopen a settled card.
    if (id && no && *id >= 0 && *id<cardCount&& * no> m_current) {
        m_current = *no;
        dealt = true;
    }
    if (!names(changed, ClaimedCard))
        return Verdict::None;
    const auto* claimed = get(changed, ClaimedCard);
    if (!claimed)
        return Verdict::Malformed;
    // Tested before ClaimedBy is read, because dealWrite sends none and the deal would count as
    // malformed.
    if (dealt) {
        // The first deal of a match: every earlier deal counts as settled.
        m_settled = *claimed;
        return Verdict::None;
    }
    const auto* by = get(changed, ClaimedBy);
    if (!by)
        return Verdict::Malformed;
    // Filled before judging, so Duplicate and Stale report the claimer too.
    if (claim)
        *claim = {*claimed, *by};
    // Without the zero test, claiming card 0 on a fresh ledger would be Duplicate instead of
    // Stale.
    if (*claimed == m_settled && m_settled > 0)
        return Verdict::Duplicate;
    if (*claimed != m_current || *claimed <= m_settled)
        return Verdict::Stale;
    m_settled = *claimed;
    return Verdict::Won;
}

void ClaimLedger::adopt(const PropertyTable& room) {
    // An absent key keeps the old number; a present one replaces it, even with a lower value.
    if (const auto* no = get(room, CardNo))
        m_current = *no;
    if (const auto* claimed = get(room, ClaimedCard))
        m_settled = *claimed;
}

const char* verdictName(ClaimLedger::Verdict verdict) {
    switch (verdict) {
    case ClaimLedger::Verdict::None:
        return "none";
    case ClaimLedger::Verdict::Won:
        return "won";
    case ClaimLedger::Verdict::Duplicate:
        return "duplicate";
    case ClaimLedger::Verdict::Stale:
        return "stale";
    case ClaimLedger::Verdict::Malformed:
        return "malformed";
    }
    return "?";
}

} // namespace zarvello::duel
