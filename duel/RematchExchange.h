#pragma once
// The rematch exchange of one member after a match, apart from its widgets, its wallet and the
// room: what pressing the button does, what the opponent's "Rematch" does, and what the panel
// shows. The controller (MultiplayerGameplayRematch.cpp) holds the state, feeds it here and
// carries out the answers: it pays, writes "Rematch" and sets the widgets. In a room with the
// duel's rules the rules agree the rematch ("ReplayGame") once both asked; without them the master
// writes it.

#include <cstdint>
#include <string>

namespace zarvello::duel {

struct RematchState {
    bool buttonClicked = false;   // the button was pressed in this exchange
    bool localInvites = true;     // nobody asked us yet: our press asks
    bool askedByUs = false;       // we asked and wait for the answer
    bool accepted = false;        // we accepted (and paid)
    bool acceptanceTaken = false; // the opponent's acceptance of our request was paid for
};

// What the situation around the exchange is.
struct RematchContext {
    bool gameEnded = true;
    bool bot = false;      // a duel against the bot
    bool botDone = false;  // the bot has played its last duel
    int members = 2;       // active members of the room (0: no room)
    bool canAfford = true; // the wallet covers the stake
    std::string opponent;  // its name, for the messages
};

enum class ButtonAction {
    Nothing,        // the match is not over
    OpponentGone,   // nobody to play again with
    NotEnoughCoins, // refused: the stake is not covered
    Accept,         // pay the stake and say yes
    Ask,            // ask the opponent (nothing paid yet)
};
ButtonAction onButton(const RematchState& state, const RematchContext& context);

enum class OpponentAction {
    Nothing,
    TheyAccepted, // our request was accepted: pay the stake, the rematch is agreed
    Invited,      // the opponent asks: our press will accept
};
// The opponent's "Rematch" value `rematch` (null: absent) in a human duel of two members.
OpponentAction onOpponentRematch(const RematchState& state, const std::int32_t* rematch, bool canAfford);

struct RematchPanel {
    bool unchanged = true; // leave the panel as it is
    bool buttonOn = false;
    std::string message;
    bool messageShown = false;
    bool backButton = false; // show the way back (the opponent is gone)
};
// The panel while the rematch panel is up after the match.
RematchPanel panelFor(const RematchState& state, const RematchContext& context);

inline constexpr const char* notEnoughCoinsMessage = "Not enough coins to play again!";

} // namespace zarvello::duel
