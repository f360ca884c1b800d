#pragma once
// The controller of one duel in "MultiPlayerGamePlay": fills both profile cards, deals the cards the
// room names, turns the claims of either side into scores, decides the end of a match, pays the
// prize and runs the results (MultiplayerGameplayScript.cpp); the rematch exchange, leaving, the
// opponent leaving, connection loss and the back key are in MultiplayerGameplayRematch.cpp. One controller
// serves a duel against the other member of the room and one against the bot (PlayerInfo::isBotModeActive).
//
// Who wins a card in a human duel is decided by the order of the room's claim writes (DuelClaim.h);
// the opponent's score is counted from those claims, so a peer cannot raise its own score by
// writing "score". Every value read from the opponent's tables is checked; a bad one is logged and
// dropped.

#include <cstdint>

#include "duel/DuelClaim.h"
#include "duel/RematchExchange.h"
#include "nexo/protocol/RoomModel.h"
#include "platform/engine/Component.h"
#include "platform/engine/Connection.h"

namespace platform {
class Button;
class Text;
class RoomClient;
} // namespace platform

namespace zarvello {

class MultiPlayerProfileScript;

class MultiplayerGameplayScript final : public platform::Component, public nexo::ClientListener {
  public:
    static MultiplayerGameplayScript* instance;

    // --- scene references ----------------------------------------------------------------------
    platform::GameObject* connectingPanel = nullptr;
    platform::GameObject* disconnectedPanel = nullptr;
    // The connection-lost panel's note and its rejoin button: once the room is gone for good (a
    // rejoin refused) the note says so and only leaving is offered.
    platform::Text* disconnectedNote = nullptr;
    platform::GameObject* rejoinButton = nullptr;
    platform::GameObject* gameUiView = nullptr;
    MultiPlayerProfileScript* localPlayerProfile = nullptr;
    MultiPlayerProfileScript* remotePlayerProfile = nullptr;
    MultiPlayerProfileScript* localPlayerProfileGameOver = nullptr;
    MultiPlayerProfileScript* remotePlayerProfileGameOver = nullptr;
    platform::Text* localPlayerCardsGamePlay = nullptr;
    platform::Text* remotePlayerCardsGamePlay = nullptr;
    platform::Text* totalCardsText = nullptr;
    platform::Text* rewardCoinsTextGameOver = nullptr;
    platform::GameObject* controlButtons = nullptr;
    platform::GameObject* buzzerButton = nullptr;
    platform::GameObject* buzzerImage = nullptr;
    platform::GameObject* quitChallengeButtonGameObject = nullptr; // may be absent
    platform::GameObject* quitChallengePanel = nullptr;
    platform::GameObject* endGameMenu = nullptr;
    platform::GameObject* matchWinLoosePanel = nullptr;
    platform::GameObject* matchWinLoosePanelBackButton = nullptr;
    // In the back button's place while the panel hides it (an agreed rematch counting down): it
    // asks whether to leave (endGameButton), so a rematch can always be left.
    platform::GameObject* rematchQuitButton = nullptr;
    platform::GameObject* localPlayerWinnerGameObject = nullptr;
    platform::GameObject* remotePlayerWinnerGameObject = nullptr;
    platform::GameObject* playerDrawGameObject = nullptr;
    platform::GameObject* localCoinsAnimation = nullptr;
    platform::GameObject* remoteCoinsAnimation = nullptr;
    platform::GameObject* drawCoinsAnimation = nullptr;
    platform::GameObject* rewardCoinsGameObject = nullptr;
    platform::GameObject* rematchPanel = nullptr;
    platform::Button* rematchButton = nullptr;
    platform::GameObject* rematchMessageGameObject = nullptr;
    platform::Text* rematchMessageText = nullptr;

    // --- state ---------------------------------------------------------------------------------
    // The local member and the opponent, by actor number (0: none; the opponent of a bot duel).
    std::int32_t localPlayerScript = 0;
    std::int32_t remotePlayerScript = 0;
    bool isGameEnded = false;
    int winnerCoins = 0;
    int localPlayerScore = 0;
    int remotePlayerScore = 0;
    int totalCards = 0;
    bool rematchPanelActive = false;
    bool isRematchButtonClicked = false;
    bool inviteByLocalPlayer = true;
    bool rematchInProgressLocal = false;
    bool rematchInProgressRemote = false;
    // Cards won in this match by each side, as the room's claims decided (a human duel).
    int localClaims = 0;
    int remoteClaims = 0;

    // Timings of a duel.
    static constexpr double dealDelay = 1.0;
    static constexpr double scoreWait = 1.0;
    static constexpr double resultsDelay = 1.0, coinsDelay = 1.5, rematchDelay = 0.5;
    static constexpr double refusalReset = 3.0;
    // How long after the opponent's seat went inactive it counts as gone, beyond the room's
    // player time-to-live (its rejoin may be under way when the time-to-live ends).
    static constexpr double returnGrace = 0.5;

    // --- lifecycle -----------------------------------------------------------------------------
    void onCreate() override;
    void onEnable() override;
    void onStart() override;
    void update() override;
    void onDisable() override;
    void onDestroy() override;

    // --- the match (MultiplayerGameplayScript.cpp) ---------------------------------------------
    void updatePlayerStatus();
    void RefreshUIViews();
    void UpdatePlayerTexts();
    void initializeCard(int cardId);
    void AddPlayerCard(int rings);
    // The buzzer with the cups in order, in a human duel: writes the claim of the card on show. It
    // is played and scored when the room has it first (onRoomPropertiesChanged).
    void requestClaim();
    void playBotCard();
    void checkGameOverFun();
    void GameOverFunction(bool isLocalPlayerWon, bool isMatchDraw, int winnerCoins, int cardsCollected);
    void shareOnFacebook();
    void OnCountdownTimerIsBeenExpired();

    platform::Routine waitForInstance(int cardId, std::int32_t cardNo);
    platform::Routine waitForScoreUpdate();
    platform::Routine waitForGameFinish(bool isLocalPlayerWon, bool isMatchDraw, int winnerCoins,
                                        int cardsCollected);
    platform::Routine waitForGameFinish(int isLocalWon, int winnerCoins, int cardsCollected);
    platform::Routine disableRewardComponentAfterAnimation();

    // --- rematch, leaving, connection (MultiplayerGameplayRematch.cpp) -------------------------
    void OnRematchButtonClick();
    void quitChallengeButton();
    void quitChallengeButtonCancel();
    void endGameButton();
    void endGameButtonNo();
    void endGameButtonYes();
    void backToNexoMenuButton();
    void OnClickConnect();
    void OnClickReConnectAndRejoin();
    platform::Routine rematchPopupTimeOut(bool localInvite);
    platform::Routine waitForLeaveRoom();
    platform::Routine waitForOpponentReturn(std::int32_t actor);

    // --- room events ---------------------------------------------------------------------------
    void onRoomPropertiesChanged(const nexo::PropertyList& changed) override;
    void onPlayerPropertiesChanged(const nexo::Member& member, const nexo::PropertyList& changed) override;
    void onPlayerLeft(const nexo::Member& member, bool becameInactive) override;
    void onPlayerEntered(const nexo::Member& member) override;
    void onLeftRoom() override;
    void onDisconnected(const std::string& cause) override;
    void onJoinedRoom() override;
    void onJoinRoomFailed(nexo::ErrorCode code, const std::string& message) override;
    void onError(nexo::ErrorCode code, const std::string& message) override;

    // The stake the player chose and paid (its stake-table row): what a win, a draw or a refund
    // pays from. Never the room's "WinCoins", which a room may hold wrong.
    int stake() const { return m_stake; }
    // Whether the room runs the duel's rules on the service: it deals, judges the claims and
    // decides the match; this member shows and pays what it decided.
    bool ruled() const;
    bool playsLocally() const;
    // What the rematch exchange (duel/RematchExchange.h) is given.
    duel::RematchState rematchState() const;
    duel::RematchContext rematchContext() const;
    // The cards won by each side in the match as this member holds them.
    int localScore() const;
    int remoteScore() const;

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();

  private:
    platform::RoomClient* room() const;
    void onBackKey();
    const nexo::RoomView* roomView() const;
    const nexo::Member* opponent() const;
    const nexo::Member* localMember() const;
    bool humanDuel() const { return !m_botDuel; }
    void showBuzzer(bool on);
    void fillLocalCards();
    void fillRemoteCards(const nexo::Member& member);
    void fillBotCards();
    void dealFirstCard();
    void writeDeal(bool opensMatch);
    void onClaimWon(const duel::ClaimLedger::Claim& claim);
    void showRemoteClaim();
    // The card on show can be worked on and claimed again (a claim that was not sent).
    void reopenCard();
    void refreshRematchPanel();
    void handleOpponentRematch(const nexo::Member& member);
    void acceptRematch();
    // Whether the coins cover the stake of a rematch (exactly the stake is enough).
    bool canAffordStake() const;
    void refuse(const std::string& message);
    void setRematchMessage(const std::string& text, bool shown = true);
    void opponentGone(const nexo::Member& member);
    // Calls off the restart countdown of an agreed rematch (its text too).
    void stopRestartCountdown();
    void adoptRoom();
    std::string opponentName() const;
    void publishEnded();
    // The stake paid for this match: the pending stake, or the stake-table row of the match's cards.
    static int chosenStake();
    // A room whose stake is not the one chosen: left before the match begins, the stake given back.
    bool leaveForWrongStake();
    void sendReady();
    void onMatchDecided();

    platform::ScopedConnection m_room;
    platform::ScopedConnection m_countdown;
    platform::ScopedConnection m_botTurn;
    platform::ScopedConnection m_rings;
    duel::ClaimLedger m_ledger;
    bool m_botDuel = false;
    bool m_claimPending = false;      // our claim of the card on show is on its way
    std::int32_t m_shownCardNo = 0;   // the deal on show (0: none)
    std::int32_t m_pendingDealNo = 0; // the latest deal waiting for its 1 s
    bool m_acceptanceTaken = false;   // the opponent's acceptance of our request was paid for
    bool m_opponentLeaving = false;   // the opponent wrote "scored": its next departure is for good
    int m_returnWait = 0;             // routine waiting for an inactive opponent to come back
    int m_stake = 0;                  // stake(): taken when the scene is made
};

} // namespace zarvello
