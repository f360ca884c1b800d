// The rematch exchange as a pure model: the button, the opponent's answer and the panel, for each
// state an exchange passes through.
#include <gtest/gtest.h>

#include "duel/RematchExchange.h"

using namespace zarvello::duel;

namespace {

// The base situation is a finished match against a human who is still in the room, with enough
// coins. Each case then states only what differs: one member means the opponent has left, zero
// means there is no room.
RematchContext human(int members = 2, bool canAfford = true) {
    return {.gameEnded = true,
            .bot = false,
            .botDone = false,
            .members = members,
            .canAfford = canAfford,
            .opponent = "Bo"};
}

} // namespace

// Pins which condition wins when several hold. A running match blocks the button even when asking
// would otherwise be possible, and an absent opponent outranks a pending invitation. A bot is
// accepted with one member in the room, so the member count does not make it gone, but the coins
// still matter.
TEST(RematchExchange, TheButtonAsksAcceptsOrRefuses) {
    const RematchState fresh{};
    RematchState invited;
    // localInvites set to false stands for an invitation from the other side; the default state
    // has none.
    invited.localInvites = false;
    struct Case {
        const char* name;
        RematchState state;
        RematchContext context;
        ButtonAction action;
    };
    RematchContext playing = human();
    playing.gameEnded = false;
    RematchContext bot = human(1);
    bot.bot = true;
    RematchContext poorBot = bot;
    poorBot.canAfford = false;
    const Case cases[] = {
        {"during the match", fresh, playing, ButtonAction::Nothing},
        {"nobody asked yet: ask", fresh, human(), ButtonAction::Ask},
        {"asking without the coins", fresh, human(2, false), ButtonAction::NotEnoughCoins},
        {"invited: accept", invited, human(), ButtonAction::Accept},
        {"invited without the coins", invited, human(2, false), ButtonAction::NotEnoughCoins},
        {"the opponent left", fresh, human(1), ButtonAction::OpponentGone},
        {"no room at all", invited, human(0), ButtonAction::OpponentGone},
        {"the bot, alone in the room", fresh, bot, ButtonAction::Accept},
        {"the bot without the coins", fresh, poorBot, ButtonAction::NotEnoughCoins},
    };
    for (const auto& c : cases)
        EXPECT_EQ(onButton(c.state, c.context), c.action) << c.name;
}

// The same value 1 means two things: an acceptance if we asked, an invitation if we did not.
// acceptanceTaken stops the acceptance from being acted on again while the key still reads 1. In
// both roles, too few coins turn the answer into Nothing.
TEST(RematchExchange, TheOpponentsAnswerIsTakenOncePerRequest) {
    RematchState asked;
    asked.askedByUs = true;
    RematchState taken = asked;
    taken.acceptanceTaken = true;
    // Named variables because the table holds pointers: null is a missing key, which is a
    // different input from a key holding 0.
    const std::int32_t yes = 1, no = 0;
    struct Case {
        const char* name;
        RematchState state;
        const std::int32_t* rematch;
        bool canAfford;
        OpponentAction action;
    };
    const Case cases[] = {
        {"no key", asked, nullptr, true, OpponentAction::Nothing},
        {"our request accepted", asked, &yes, true, OpponentAction::TheyAccepted},
        {"accepted once only", taken, &yes, true, OpponentAction::Nothing},
        {"accepted, but we cannot pay now", asked, &yes, false, OpponentAction::Nothing},
        {"a reset to 0", asked, &no, true, OpponentAction::Nothing},
        {"the opponent asks first", RematchState{}, &yes, true, OpponentAction::Invited},
        {"it asks, we cannot pay", RematchState{}, &yes, false, OpponentAction::Nothing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(onOpponentRematch(c.state, c.rematch, c.canAfford), c.action) << c.name;
}

// A departed opponent overrides an earlier invitation and is the situation that brings up the back
// button. For a bot the text comes from the context alone: the state is the default one, yet the
// panel shows an invitation, or a departure once botDone is set.
TEST(RematchExchange, ThePanelSaysWhatTheExchangeIsAt) {
    RematchState invited;
    invited.localInvites = false;
    RematchState asked;
    asked.buttonClicked = true;
    asked.askedByUs = true;
    struct Case {
        const char* name;
        RematchState state;
        RematchContext context;
        bool unchanged, buttonOn;
        std::string message;
        bool backButton;
    };
    RematchContext bot = human(1);
    bot.bot = true;
    RematchContext botDone = bot;
    botDone.botDone = true;
    const Case cases[] = {
        {"before anyone asks", {}, human(), false, true, "", false},
        {"before, too few coins", {}, human(2, false), false, false, notEnoughCoinsMessage, false},
        {"the opponent asks", invited, human(), false, true, "Bo wants to play again!", false},
        {"the opponent left", invited, human(1), false, false, "Bo has left.", true},
        {"our request is out", asked, human(), true, false, "", false},
        {"the bot offers another", {}, bot, false, true, "Bo wants to play again!", false},
        {"the bot is done", {}, botDone, false, false, "Bo has left.", true},
    };
    for (const auto& c : cases) {
        const RematchPanel p = panelFor(c.state, c.context);
        EXPECT_EQ(p.unchanged, c.unchanged) << c.name;
        // With our request out the panel is to be left as it stands, so its other fields carry no
        // meaning and are not compared.
        if (c.unchanged)
            continue;
        EXPECT_EQ(p.buttonOn, c.buttonOn) << c.name;
        EXPECT_EQ(p.message, c.message) << c.name;
        EXPECT_EQ(p.messageShown, !c.message.empty()) << c.name;
        EXPECT_EQ(p.backButton, c.backButton) << c.name;
    }
}
