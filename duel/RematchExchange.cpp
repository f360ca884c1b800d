/*
 * Answers three questions about a rematch as pure functions of the state and context passed in:
 * what a press does, what the opponent's value means and what the panel shows. Nothing is stored
 * here, so the caller must update the state between calls.
 */
#include "duel/RematchExchange.h"

#include <utility>

namespace zarvello::duel {

ButtonAction onButton(const RematchState& state, const RematchContext& c) {
    if (!c.gameEnded)
        return ButtonAction::Nothing;
    if (!c.bot && c.members < 2)
        return ButtonAction::OpponentGone;
    // A bot is never asked, so a press accepts at once, whatever the member count.
    if (c.bot || !state.localInvites)
        return c.canAfford ? ButtonAction::Accept : ButtonAction::NotEnoughCoins;
    return c.canAfford ? ButtonAction::Ask : ButtonAction::NotEnoughCoins;
}

OpponentAction onOpponentRematch(const RematchState& state, const std::int32_t* rematch, bool canAfford) {
    if (!rematch)
        return OpponentAction::Nothing;
    // After our own request a 1 means yes, and acceptanceTaken keeps a repeated 1 from being paid
    // for twice. Otherwise the same 1 is an invitation.
    if (state.askedByUs)
        return *rematch == 1 && !state.acceptanceTaken && canAfford ? OpponentAction::TheyAccepted
                                                                    : OpponentAction::Nothing;
    return *rematch == 1 && canAfford ? OpponentAction::Invited : OpponentAction::Nothing;
}

namespace {

RematchPanel gone(const RematchContext& c) {
    return {.unchanged = false,
            .buttonOn = false,
            .message = c.opponent + " has left.",
            .messageShown = true,
            .backButton = true};
}

RematchPanel offer(const RematchContext& c, bool invited) {
    std::string message;
    // An uncovered stake outranks the invitation text and switches the button off.
    if (!c.canAfford)
        message = notEnoughCoinsMessage;
    else if (invited)
        message = c.opponent + " wants to play again!";
    const bool shown = !message.empty();
    return {.unchanged = false,
            .buttonOn = c.canAfford,
            .message = std::move(message),
            .messageShown = shown,
            .backButton = false};
}

} // namespace

RematchPanel panelFor(const RematchState& s, const RematchContext& c) {
    if (c.bot) {
        // The empty braces keep the default unchanged = true, so the panel stays as it is.
        if (s.buttonClicked || s.accepted)
            return {};
        return c.botDone ? gone(c) : offer(c, true);
    }
    if (!s.buttonClicked && s.localInvites && !s.askedByUs)
        return c.members >= 2 ? offer(c, false) : gone(c);
    if (!s.buttonClicked && !s.localInvites && !s.accepted)
        return c.members >= 2 ? offer(c, true) : gone(c);
    return {};
}

} // namespace zarvello::duel
