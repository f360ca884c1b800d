#pragma once
// The controller of "MultiPlayerLobby": connects to the room service (as a guest under the nickname,
// or with the social account's token), charges the chosen stake, finds or creates a two-player room
// for that fee, shows both profile cards, falls back to the bot when nobody joins within 20 s, and
// runs the start countdown; at its end the master client takes the whole room into the duel scene.
// The back button leaves the room with a refund; the menu button disconnects and goes home; the back
// key takes whichever of the two the screen on show offers.
//
// Index: scene references | state | lifecycle | operations | room events | routines.

#include <optional>
#include <string>

#include "nexo/protocol/RoomModel.h"
#include "platform/engine/Component.h"
#include "platform/engine/Connection.h"
#include "platform/engine/PendingCall.h"
#include "platform/social/SocialSdk.h"
#include "platform/ui/Sprite.h"

namespace platform {
class Text;
class RoomClient;
} // namespace platform

namespace zarvello {

class MultiPlayerProfileScript;
class StartCountdownTimer;

class MultiplayerLobbyScript final : public platform::Component, public nexo::ClientListener {
  public:
    static MultiplayerLobbyScript* instance;

    // --- scene references ----------------------------------------------------------------------
    platform::GameObject* gamePanel = nullptr;
    platform::GameObject* gamePanel_matchSelection = nullptr;
    platform::GameObject* gamePanel_playerSelection = nullptr;
    platform::GameObject* connectingPanel = nullptr;
    platform::GameObject* reconnectPanel = nullptr;
    platform::GameObject* playerSelectionBackButton = nullptr;
    MultiPlayerProfileScript* localPlayerProfile = nullptr;
    MultiPlayerProfileScript* remotePlayerProfile = nullptr;
    platform::GameObject* loacalPlayerCoinsGameObject = nullptr;
    platform::GameObject* remotePlayerCoinsGameObject = nullptr;
    platform::GameObject* rewardPlayerCoinsGameObject = nullptr;
    platform::GameObject* matchPlayerCoinsAnimation = nullptr;
    platform::GameObject* randomPlayersAnimation = nullptr;
    platform::Text* localPlayerCoinsText = nullptr;
    platform::Text* remotePlayerCoinsText = nullptr;
    platform::Text* rewardPlayerCoinsText = nullptr;
    platform::Text* localPlayerExperience = nullptr;
    platform::Text* errorMessageLabel = nullptr;
    platform::Text* waitingPlayerText = nullptr;
    // The start countdown whose expiry runs OnCountdownTimerIsExpired.
    StartCountdownTimer* startCountdown = nullptr;

    // --- state ---------------------------------------------------------------------------------
    int matchWiningCoins = 100;
    std::string nickName;
    bool leaveGame = false;
    bool isPlayerInRoom = false;
    bool isTimerCountdownActive = false;
    float timerCountdown = 0;
    // The members last shown on the cards.
    std::optional<nexo::Member> localPlayerScript, remotePlayerScript;

    // --- lifecycle -----------------------------------------------------------------------------
    void onCreate() override;
    void onEnable() override;
    void onStart() override;
    void update() override;
    void onDisable() override;
    void onDestroy() override;

    // --- operations ----------------------------------------------------------------------------
    void ConnectWithNexo();
    void OnFacebookLoggedIn();
    void ApplyMatchMakingAndJoiOrCreateRoom(int buttonID, int totalCards);
    void JoinRandom();
    void CreateRoom();
    void updatePlayerStatus();
    void enableBotPlayer();
    void OnCountdownTimerIsExpired();
    void playerSelectionBackButtonFun();
    void MainMenu();
    void loadRemotePrfilePic(const std::string& fId);
    void ProfilePhotoCallback(const platform::SocialResult& result);

    // --- room events ---------------------------------------------------------------------------
    void onConnectedToMaster() override;
    void onDisconnected(const std::string& cause) override;
    void onJoinedRoom() override;
    void onJoinRandomFailed(nexo::ErrorCode code, const std::string& message) override;
    void onCreateRoomFailed(nexo::ErrorCode code, const std::string& message) override;
    void onLeftRoom() override;
    void onPlayerEntered(const nexo::Member& member) override;
    void onPlayerPropertiesChanged(const nexo::Member& member, const nexo::PropertyList& changed) override;

    // --- routines ------------------------------------------------------------------------------
    platform::Routine adsCoRoutine();
    platform::Routine connectionCoRoutine();
    platform::Routine leaveRoom();
    platform::Routine waitForDisconnect();
    platform::Routine waitForAdAndLoadScene();
    platform::Routine DownloadPicture(std::string url);

    // The opponent's social-network photo once downloaded (the duel scene shows it again); null
    // until then.
    static inline platform::SpritePtr RemotePlayerPhoto;

    // The message of a refused stake.
    static constexpr const char* notEnoughCoinsMessage = "Not enough coins to start the match";
    // The message when the service refused to create the room (the fee is given back).
    // The opponent's name while nobody is known.
    static constexpr const char* searchingName = "Searching...";
    static constexpr const char* roomNotCreatedMessage = "Could not start a match, please try again";

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();

  private:
    platform::RoomClient* room() const;
    void onBackKey();
    void showLocalCard();
    void showRemoteMember(const nexo::Member& member);
    void showPrize();
    void stopBotWait();
    void setCoinTexts(const std::string& local, const std::string& remote);
    // True, once, when `code` says the room service has no duel rules: matchmaking goes on without.
    static bool withoutRulesFrom(nexo::ErrorCode code);

    platform::ScopedConnection m_roomEvents;
    platform::ScopedConnection m_countdownExpired;
    platform::PendingCall m_photoRequest;
    platform::PendingCall m_photoDownload;
    std::optional<platform::SocialPicture> m_photoResponse;
    // The profile keys wait here until a room is joined: the service keeps player tables per room.
    bool m_profilePending = false;
    // The room service answered that it runs no duel rules (for the rest of this run).
    static inline bool s_serviceWithoutRules = false;
};

} // namespace zarvello
