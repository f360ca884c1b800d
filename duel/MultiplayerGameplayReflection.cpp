// MultiplayerGameplayScript's table: the fields the scene fills, the match state, and the
// operations buttons and the driver call by name.
#include "duel/MultiPlayerProfileScript.h"
#include "duel/MultiplayerGameplayScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace zarvello {

// Each entry ties a string to a member pointer. The compiler checks the pointer but not the
// string, so a misspelt or changed string still builds and fails only where something looks the
// name up. Signatures come from the pointers as well: GameOverFunction takes four arguments and
// quitChallengeButton none. Overloading a listed method would make its &S:: entry ambiguous, so a
// second version needs another name or a cast here.
const platform::ClassInfo& MultiplayerGameplayScript::table() {
    using S = MultiplayerGameplayScript;
    // The rematch flags listed here are only part of that state. rematchState() combines
    // isRematchButtonClicked, inviteByLocalPlayer and the two rematchInProgress flags with
    // m_acceptanceTaken, which is not in the table, so setting one flag by name can leave a
    // mixture the exchange would not reach itself. Operations called by name have their full
    // effect: OnRematchButtonClick may pay the stake, and endGameButtonYes forfeits it and leaves
    // the room through backToNexoMenuButton.
    static const platform::ClassInfo info =
        platform::Reflect<S>("MultiplayerGameplayScript")
            .staticField("instance", &S::instance)
            .field("connectingPanel", &S::connectingPanel)
            .field("disconnectedPanel", &S::disconnectedPanel)
            .field("disconnectedNote", &S::disconnectedNote)
            .field("rematchQuitButton", &S::rematchQuitButton)
            .field("rejoinButton", &S::rejoinButton)
            .field("gameUiView", &S::gameUiView)
            .field("localPlayerProfile", &S::localPlayerProfile)
            .field("remotePlayerProfile", &S::remotePlayerProfile)
            .field("localPlayerProfileGameOver", &S::localPlayerProfileGameOver)
            .field("remotePlayerProfileGameOver", &S::remotePlayerProfileGameOver)
            .field("localPlayerCardsGamePlay", &S::localPlayerCardsGamePlay)
            .field("remotePlayerCardsGamePlay", &S::remotePlayerCardsGamePlay)
            .field("totalCardsText", &S::totalCardsText)
            .field("rewardCoinsTextGameOver", &S::rewardCoinsTextGameOver)
            .field("controlButtons", &S::controlButtons)
            .field("buzzerButton", &S::buzzerButton)
            .field("buzzerImage", &S::buzzerImage)
            .field("quitChallengeButtonGameObject", &S::quitChallengeButtonGameObject)
            .field("quitChallengePanel", &S::quitChallengePanel)
            .field("endGameMenu", &S::endGameMenu)
            .field("matchWinLoosePanel", &S::matchWinLoosePanel)
            .field("matchWinLoosePanelBackButton", &S::matchWinLoosePanelBackButton)
            .field("localPlayerWinnerGameObject", &S::localPlayerWinnerGameObject)
            .field("remotePlayerWinnerGameObject", &S::remotePlayerWinnerGameObject)
            .field("playerDrawGameObject", &S::playerDrawGameObject)
            .field("localCoinsAnimation", &S::localCoinsAnimation)
            .field("remoteCoinsAnimation", &S::remoteCoinsAnimation)
            .field("drawCoinsAnimation", &S::drawCoinsAnimation)
            .field("rewardCoinsGameObject", &S::rewardCoinsGameObject)
            .field("rematchPanel", &S::rematchPanel)
            .field("rematchButton", &S::rematchButton)
            .field("rematchMessageGameObject", &S::rematchMessageGameObject)
            .field("rematchMessageText", &S::rematchMessageText)
            .field("localPlayerScript", &S::localPlayerScript)
            .field("remotePlayerScript", &S::remotePlayerScript)
            .field("isGameEnded", &S::isGameEnded)
            .field("winnerCoins", &S::winnerCoins)
            .field("localPlayerScore", &S::localPlayerScore)
            .field("remotePlayerScore", &S::remotePlayerScore)
            .field("totalCards", &S::totalCards)
            .field("rematchPanelActive", &S::rematchPanelActive)
            .field("isRematchButtonClicked", &S::isRematchButtonClicked)
            .field("inviteByLocalPlayer", &S::inviteByLocalPlayer)
            .field("rematchInProgressLocal", &S::rematchInProgressLocal)
            .field("rematchInProgressRemote", &S::rematchInProgressRemote)
            .field("localClaims", &S::localClaims)
            .field("remoteClaims", &S::remoteClaims)
            .op("updatePlayerStatus", &S::updatePlayerStatus)
            .op("RefreshUIViews", &S::RefreshUIViews)
            .op("UpdatePlayerTexts", &S::UpdatePlayerTexts)
            .op("initializeCard", &S::initializeCard)
            .op("AddPlayerCard", &S::AddPlayerCard)
            .op("requestClaim", &S::requestClaim)
            .op("playBotCard", &S::playBotCard)
            .op("checkGameOverFun", &S::checkGameOverFun)
            .op("GameOverFunction", &S::GameOverFunction)
            .op("shareOnFacebook", &S::shareOnFacebook)
            .op("OnCountdownTimerIsBeenExpired", &S::OnCountdownTimerIsBeenExpired)
            .op("OnRematchButtonClick", &S::OnRematchButtonClick)
            .op("quitChallengeButton", &S::quitChallengeButton)
            .op("quitChallengeButtonCancel", &S::quitChallengeButtonCancel)
            .op("endGameButton", &S::endGameButton)
            .op("endGameButtonNo", &S::endGameButtonNo)
            .op("endGameButtonYes", &S::endGameButtonYes)
            .op("backToNexoMenuButton", &S::backToNexoMenuButton)
            .op("OnClickConnect", &S::OnClickConnect)
            .op("OnClickReConnectAndRejoin", &S::OnClickReConnectAndRejoin)
            .op("stake", &S::stake)
            .build();
    // The table is a function-local static: the first call builds it and later calls return the
    // same object, so a caller may keep the reference. It describes members and holds no values of
    // a match, so one table serves each new duel scene's controller. A new field or operation has
    // to be added to the chain above before build(), or it cannot be reached by name.
    return info;
}

} // namespace zarvello
