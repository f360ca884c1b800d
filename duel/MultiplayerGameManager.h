#pragma once
// The board of the duel scene: the single-player board cut down to the table. It places the
// power-up bar and the tray for the player's hand, shows each card the duel controller deals, sends
// the cups home, checks the cups when the buzzer is pressed, plays the claim of either side, shakes
// the table on a wrong arrangement and carries the power-up effects (PowerUpBoard). In a bot duel it
// makes the bot answer some of the player's claims with a chat line or an emote.
//
// The single-player end-of-level operations have no caller in a duel and are not carried here.
//
// UpdateMultCoinsUI, beside it, shows the balances in the duel scene.

#include <array>
#include <vector>

#include "board/PowerUpBoard.h"
#include "platform/engine/Connection.h"

namespace platform {
class Text;
}

namespace zarvello {

namespace economy {
struct BalancesChanged;
}

class MultiplayerGameManager final : public PowerUpBoard {
  public:
    // --- scene references ----------------------------------------------------------------------
    platform::GameObject* verticalCard = nullptr;             // Image + Animator
    platform::GameObject* horizontalCard = nullptr;           // Image + Animator
    platform::GameObject* CupsOnTheTableVertical = nullptr;   // GridLayoutGroup + Animator
    platform::GameObject* CupsOnTheTableHorizontal = nullptr; // Animator
    std::vector<platform::GameObject*> cardParentSlot;

    // --- state ---------------------------------------------------------------------------------
    static MultiplayerGameManager* instance;
    static bool isVerticalCard;
    static bool isGameStarted;
    int localPLayerCardCount = 0;
    int counter = 0;        // the player's correct claims in a bot duel, in cycles of 10
    bool tempCheck = false; // the bot's next answer: false a chat line, true an emote

    // Seconds the red tint of a wrong arrangement stays; seconds before the bot answers.
    static constexpr double tintSeconds = 1.0;
    static constexpr double botAnswerDelay = 1.5;

    void onCreate() override;
    void onStart() override;
    void update() override;
    void onDestroy() override;

    void BuzzerButton();
    bool checkCardStatus() const;
    void CardAchieved(bool isLocalPlayerCard);
    void invalidCombination();
    void initializeCard(int cardID);
    void resetCards();

    platform::Routine DisableComponent(platform::Ref<platform::GameObject> tint);
    platform::Routine waitToSendChatMessage();
    platform::Routine waitToSendEmote();

    // The counts of a bot's answers: whether the `counter`-th correct claim of a cycle gets one.
    static bool botAnswersAfter(int counter);

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();

  protected:
    bool boardRunning() const override { return isGameStarted; }
    bool boardVertical() const override { return isVerticalCard; }
    platform::GameObject* targetSlots(bool vertical) const override {
        return vertical ? CupsOnTheTableVertical : CupsOnTheTableHorizontal;
    }

  private:
    void setColumnSpacing(platform::Vec2 spacing);
    void playOn(platform::GameObject* object, const char* clip);
};

// The balances in the duel scene: drawn when it starts and again at each change the wallet announces
// (a prize, a rematch's stake, a refund).
class UpdateMultCoinsUI final : public platform::Component {
  public:
    platform::Text* coinsText = nullptr;
    platform::Text* diamondsText = nullptr;
    void onEnable() override;
    void onDisable() override;
    void refresh();
    const platform::ClassInfo& reflection() const override;

  private:
    void onBalancesChanged(const economy::BalancesChanged&) { refresh(); }

    platform::ScopedConnection m_onChanged;
};

} // namespace zarvello
