#pragma once
// The stake choice of the lobby: the stake table (prize, entry fee and cards of each row) and the
// stake buttons built from it when the scene starts. A pressed button hands its row and card count
// to the lobby (MultiplayerLobbyScript::ApplyMatchMakingAndJoiOrCreateRoom), which charges the fee.
//
// The engine has no object copies, so the button template is a function that builds one button
// under a parent (the scene builder supplies it); the inventory fills and names what it returns.

#include <functional>
#include <vector>

#include "platform/engine/Component.h"

namespace platform {
class Text;
}

namespace zarvello {

class MatchSelectionButton final : public platform::Component {
  public:
    platform::Text* prizeValueText = nullptr;
    platform::Text* entryFeeValueText = nullptr;
    platform::Text* totalCardsValueText = nullptr;
    int buttonId = 0;
    int totalCards = 0;

    // The click action: the row and its cards to the lobby. No sound, no check of its own.
    void StartMatchButton();

    const platform::ClassInfo& reflection() const override;
};

// The stake table of the lobby, row i = (prize[i], entryFee[i], cards[i]). A fresh profile holds
// 1,000 coins: it can afford every row, the top one all in; the lowest fee is a tenth of it, so a
// new player has ten tries before the free rewards; a rewarded video (250 coins) pays the second
// row. Higher stakes race over more cards, so a lucky card matters less where more is at stake,
// and the odd counts leave a draw only to two claims of the same card. The prize is twice the fee.
struct StakeRow {
    int prize, entryFee, cards;
};
inline constexpr StakeRow stakeTable[] = {
    {200, 100, 5},
    {500, 250, 7},
    {1000, 500, 9},
    {2000, 1000, 11},
};

class MatchSelectionInventory final : public platform::Component {
  public:
    static MatchSelectionInventory* instance;

    std::vector<int> prize, entryFee, cards;
    // Builds one stake button under the given parent and returns its MatchSelectionButton.
    std::function<MatchSelectionButton&(platform::GameObject& parent)> buttonPrefab;
    platform::GameObject* buttonParent = nullptr;
    int buttonsCount = 27;

    // Fills the three arrays from stakeTable (the lobby scene's table).
    void useStakeTable();

    void onCreate() override;
    void onStart() override;
    void onDestroy() override;

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();
};

} // namespace zarvello
